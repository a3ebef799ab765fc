// The curve window's samples: counts (buffer count -> largest read, whole
// blocks), the stored sample codes with the voltage A correction, their
// scaled values, the vertical range of a chart, the points of a visible
// range thinned to the chart's width, and the "Curve.txt" and CSV files.
// No widget.
//
// Any thread (pure functions and a value type).
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QVector>
#include <cstdint>
#include <utility>

#include "io5309.h"

namespace pw::curve {

inline constexpr int kBlockSamples = 20;      // samples of one read (240 bytes)
inline constexpr int kSampleBytes = 12;       // six i16: UA, IA, UB, IB, UC, IC
inline constexpr int kVisibleSamples = 80;    // the charts' width in samples
inline constexpr int kMostSamples = 43680;    // 2184 blocks
inline constexpr int kBufferCountReply = 10;  // command 34's reply

// The largest number of samples one buffer holds: 2184 / B x 20, and 43680
// when B is 0.
int largestSampleCount(uint8_t bufferCount);
// A requested count lowered to whole blocks (only whole blocks are read).
int wholeBlockSamples(int requested);

// "-17" from software version 10: voltage A codes whose bit 14 differs from
// bit 15 are corrected.
bool correctsVoltageA(const SensorType &type);

// The samples of one read, scaled: currents in A, voltages in V.
struct Samples {
    QVector<float> ia, ib, ic, ua, ub, uc;
    // Voltage A points drawn in the highlight colour: the corrected sample
    // and the three after it.
    QVector<bool> highlighted;
    int size() const { return int(ia.size()); }
};

// Scales `raw` (whole samples; a partial one at the end is left out). With
// the correction on, bit 14 of a voltage A code that differs from bit 15
// is inverted in `raw` itself, so the stored sample is the corrected one.
Samples scaleSamples(QByteArray &raw, const SensorType &type, bool correct);

// The vertical range of a chart of three series: their minimum and maximum,
// widened by 1 on each side when they are equal (or there are no values).
std::pair<double, double> valueRange(const QVector<float> &a, const QVector<float> &b, const QVector<float> &c);

// The points of samples first..last (inclusive) of a series: all of them
// when there are at most two per column of a chart `columns` wide, else the
// minimum and the maximum of each column, in the order they come.
QVector<QPointF> visiblePoints(const QVector<float> &series, int first, int last, int columns);

// "Curve.txt": "%f\t%f\t%f\t%f\t%f\t%f" of IA, IB, IC, UA, UB, UC, one line
// a sample, CR LF.
QByteArray curveTextFile(const Samples &s);
// "N;IA;IB;IC;UA;UB;UC", then "N;%f;..." a sample (N from 0), CR LF.
QByteArray curveCsvFile(const Samples &s);

}  // namespace pw::curve
