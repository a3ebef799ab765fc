/*
 * Turns raw curve bytes into scaled per-phase series and prepares them for display and export. The
 * raw data is a run of 12-byte samples, each holding six little-endian int16 codes. scaleSamples
 * converts them with the device library's voltage and current scaling, first correcting voltage A
 * in place when asked. valueRange and visiblePoints work only on the scaled series, and the two
 * file writers format those series row by row. Sample counts are tied to 20-sample blocks
 * throughout.
 */
#include "journals/curve_samples.h"

#include <algorithm>

namespace pw::curve {

namespace {

constexpr int kBlocksInMemory = 2184;
constexpr int kHighlightedPoints = 4;

// Builds a little-endian signed code from the bytes at at and at+1; the caller keeps at+1 inside
// raw.
int16_t codeAt(const QByteArray &raw, int at) { return int16_t(uint8_t(raw[at]) | uint8_t(raw[at + 1]) << 8); }

}  // namespace

// Divides before multiplying: 4 buffers give 2184 / 4 = 546 blocks, so 10920 samples; 5 buffers
// give 436 blocks, so 8720. A count of 0 returns kMostSamples instead of dividing by zero.
int largestSampleCount(uint8_t bufferCount) {
    if (bufferCount == 0) return kMostSamples;
    return kBlocksInMemory / bufferCount * kBlockSamples;
}

// Negative requests become 0; 95 gives 80.
int wholeBlockSamples(int requested) { return std::max(requested, 0) / kBlockSamples * kBlockSamples; }

bool correctsVoltageA(const SensorType &type) { return Is5309Model17Ver10(&type, 10) != 0; }

Samples scaleSamples(QByteArray &raw, const SensorType &type, bool correct) {
    Samples s;
    // The integer division drops the trailing bytes of a partial sample.
    const int n = int(raw.size() / kSampleBytes);
    for (QVector<float> *v : {&s.ia, &s.ib, &s.ic, &s.ua, &s.ub, &s.uc}) v->reserve(n);
    s.highlighted.reserve(n);
    int highlightLeft = 0;
    for (int i = 0; i < n; ++i) {
        const int at = i * kSampleBytes;
        // Only the high byte of the UA code is tested; its bit 6 is bit 14 of the code. High byte
        // 0x40 has bit 6 set and bit 7 clear, so it becomes 0x00. Each correction restarts the
        // count at 4, which marks this sample and the next three.
        if (correct) {
            const uint8_t high = uint8_t(raw[at + 1]);
            if ((high >> 6 & 1) != (high >> 7 & 1)) {
                raw[at + 1] = char(high ^ 0x40);
                highlightLeft = kHighlightedPoints;
            }
        }
        s.highlighted.append(highlightLeft > 0);
        if (highlightLeft > 0) --highlightLeft;
        // Offsets follow the stored order UA, IA, UB, IB, UC, IC, two bytes each. They are read
        // after the correction, so the scaled UA uses the corrected code.
        s.ua.append(datGetTrueVoltageForCurve(codeAt(raw, at), &type));
        s.ia.append(datGetTrueCurrentForCurve(codeAt(raw, at + 2), &type));
        s.ub.append(datGetTrueVoltageForCurve(codeAt(raw, at + 4), &type));
        s.ib.append(datGetTrueCurrentForCurve(codeAt(raw, at + 6), &type));
        s.uc.append(datGetTrueVoltageForCurve(codeAt(raw, at + 8), &type));
        s.ic.append(datGetTrueCurrentForCurve(codeAt(raw, at + 10), &type));
    }
    return s;
}

std::pair<double, double> valueRange(const QVector<float> &a, const QVector<float> &b, const QVector<float> &c) {
    // The starting bounds are sentinels that values inside them replace. With no values low stays
    // above high and the range becomes -1..1; if every value is 5 the range is 4..6.
    double low = 100000, high = -100000;
    for (const QVector<float> *v : {&a, &b, &c})
        for (float x : *v) {
            low = std::min(low, double(x));
            high = std::max(high, double(x));
        }
    if (low >= high) {
        if (low > high) low = high = 0;  // no values
        return {low - 1, high + 1};
    }
    return {low, high};
}

// first and last are clamped to the series, and columns to at least 1. Example: 100 samples over
// 30 columns is more than 60, so each column covers 3 or 4 samples (column 0 is 0-2, column 2 is
// 6-9). Each column gives its minimum and maximum in index order, or one point when they coincide.
// The 64-bit product keeps count * col from overflowing.
QVector<QPointF> visiblePoints(const QVector<float> &series, int first, int last, int columns) {
    QVector<QPointF> points;
    first = std::max(first, 0);
    last = std::min(last, int(series.size()) - 1);
    if (last < first) return points;
    const int count = last - first + 1;
    columns = std::max(columns, 1);
    if (count <= 2 * columns) {
        points.reserve(count);
        for (int i = first; i <= last; ++i) points.append(QPointF(i, series[i]));
        return points;
    }
    points.reserve(2 * columns);
    for (int col = 0; col < columns; ++col) {
        const int from = first + int(int64_t(count) * col / columns);
        const int to = first + int(int64_t(count) * (col + 1) / columns) - 1;
        if (to < from) continue;
        int lowAt = from, highAt = from;
        for (int i = from; i <= to; ++i) {
            if (series[i] < series[lowAt]) lowAt = i;
            if (series[i] > series[highAt]) highAt = i;
        }
        const int a = std::min(lowAt, highAt), b = std::max(lowAt, highAt);
        points.append(QPointF(a, series[a]));
        if (b != a) points.append(QPointF(b, series[b]));
    }
    return points;
}

// Columns are IA, IB, IC, UA, UB, UC, which differs from the stored order. Each value is %f with
// six decimals, converted to Latin-1.
QByteArray curveTextFile(const Samples &s) {
    QByteArray out;
    for (int i = 0; i < s.size(); ++i)
        out += QString::asprintf("%f\t%f\t%f\t%f\t%f\t%f\r\n", double(s.ia[i]), double(s.ib[i]), double(s.ic[i]),
                                 double(s.ua[i]), double(s.ub[i]), double(s.uc[i]))
                   .toLatin1();
    return out;
}

// Same rows as curveTextFile, separated by semicolons, with a header line and a 0-based index in
// front.
QByteArray curveCsvFile(const Samples &s) {
    QByteArray out("N;IA;IB;IC;UA;UB;UC\r\n");
    for (int i = 0; i < s.size(); ++i)
        out += QString::asprintf("%d;%f;%f;%f;%f;%f;%f\r\n", i, double(s.ia[i]), double(s.ib[i]), double(s.ic[i]),
                                 double(s.ua[i]), double(s.ub[i]), double(s.uc[i]))
                   .toLatin1();
    return out;
}

}  // namespace pw::curve
