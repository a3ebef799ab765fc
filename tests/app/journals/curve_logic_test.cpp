// The curve window's and the stop configuration's rules without a device:
// counts, the voltage A correction, ranges, thinning, the files, the stop
// mask by model and the memory division.
#include <gtest/gtest.h>

#include "journals/curve_samples.h"
#include "journals/stop_curve_map.h"

namespace {

namespace curve = pw::curve;
namespace stop = pw::stopcurve;

// Model 0x5309 number 0x17 at 60 V and 5 A, with the given software version; the other fields are
// zero.
SensorType model17(uint8_t soft) {
    SensorType t{};
    t.Model = 0x5309;
    t.ModelNumber = 0x17;
    t.SoftVersion = soft;
    t.InputVoltage = 60;
    t.InputCurrent = 5;
    return t;
}

// Writes each value low byte first, 12 bytes per sample, so sample i starts at byte 12i: 0x4064
// becomes 0x64, 0x40.
QByteArray samplesOf(const std::vector<std::array<int16_t, 6>> &samples) {
    QByteArray raw;
    for (const auto &s : samples)
        for (int16_t v : s) {
            raw.append(char(uint16_t(v) & 0xFF));
            raw.append(char(uint16_t(v) >> 8));
        }
    return raw;
}

// The counts agree with recordsPerBuffer rounded down to whole 20-sample blocks: 43690 becomes
// 43680 and 5461 becomes 5460. A buffer count of 0 gives the same count as 1.
TEST(CurveCounts, LargestReadAndWholeBlocks) {
    EXPECT_EQ(curve::largestSampleCount(0), 43680);
    EXPECT_EQ(curve::largestSampleCount(1), 43680);
    EXPECT_EQ(curve::largestSampleCount(4), 10920);
    EXPECT_EQ(curve::largestSampleCount(8), 5460);
    EXPECT_EQ(curve::wholeBlockSamples(90), 80);
    EXPECT_EQ(curve::wholeBlockSamples(100), 100);
    EXPECT_EQ(curve::wholeBlockSamples(19), 0);
}

TEST(CurveSamples, VoltageACorrectionInvertsBit14AndHighlightsFourPoints) {
    // Sample 1's voltage A has bit 14 set and bit 15 clear (0x4000 | 100).
    QByteArray raw = samplesOf({{100, 1, 2, 3, 4, 5},
                                {0x4000 | 100, 1, 2, 3, 4, 5},
                                {100, 1, 2, 3, 4, 5},
                                {100, 1, 2, 3, 4, 5},
                                {100, 1, 2, 3, 4, 5},
                                {-100, 1, 2, 3, 4, 5}});
    // Software version 10 gets the correction; version 9, checked below, does not.
    const SensorType t = model17(10);
    ASSERT_TRUE(curve::correctsVoltageA(t));
    const curve::Samples s = curve::scaleSamples(raw, t, true);
    ASSERT_EQ(s.size(), 6);
    // Byte 13 is the high byte of sample 1's first value: 0x40 is cleared in raw itself, not only
    // in the result.
    EXPECT_EQ(uint8_t(raw[12 + 1]), 0x00);  // stored corrected
    EXPECT_FLOAT_EQ(s.ua[1], s.ua[0]);
    // The corrected sample and the three after it are marked.
    EXPECT_EQ(s.highlighted, (QVector<bool>{false, true, true, true, true, false}));
    // -100 is 0xFF9C, with bits 14 and 15 both set.
    EXPECT_FLOAT_EQ(s.ua[5], -s.ua[0]);  // bits 14 and 15 both set: left alone
    // Currents and voltages are sorted out of the wire order.
    EXPECT_FLOAT_EQ(s.ia[0], datGetTrueCurrentForCurve(1, &t));
    EXPECT_FLOAT_EQ(s.uc[0], datGetTrueVoltageForCurve(4, &t));

    QByteArray untouched = samplesOf({{0x4000 | 100, 1, 2, 3, 4, 5}});
    EXPECT_FALSE(curve::correctsVoltageA(model17(9)));
    const curve::Samples old = curve::scaleSamples(untouched, model17(9), false);
    // Without the correction, the byte stays 0x40 and nothing is marked.
    EXPECT_EQ(uint8_t(untouched[1]), 0x40);
    EXPECT_EQ(old.highlighted, QVector<bool>{false});
}

TEST(CurveSamples, RangesThinningAndFiles) {
    // The range is the minimum and maximum over all three series; a single value v widens to
    // v-1..v+1, and no values give -1..1.
    EXPECT_EQ(curve::valueRange({1, 2}, {-3}, {0}), std::make_pair(-3.0, 2.0));
    EXPECT_EQ(curve::valueRange({2}, {2}, {2}), std::make_pair(1.0, 3.0));
    EXPECT_EQ(curve::valueRange({}, {}, {}), std::make_pair(-1.0, 1.0));

    QVector<float> series;
    for (int i = 0; i < 1000; ++i) series.append(float(i % 10 == 3 ? 100 : (i % 10 == 7 ? -100 : 0)));
    // 80 points fit in 200 columns, so they are returned unthinned.
    EXPECT_EQ(curve::visiblePoints(series, 0, 79, 200).size(), 80);
    // 1000 points in 100 columns give 10 per column, each reduced to its extremes in x order:
    // index 3's 100 comes before index 7's -100.
    const QVector<QPointF> thin = curve::visiblePoints(series, 0, 999, 100);
    EXPECT_EQ(thin.size(), 200);  // a minimum and a maximum a column
    for (int i = 1; i < thin.size(); ++i) EXPECT_LT(thin[i - 1].x(), thin[i].x());
    EXPECT_EQ(thin[0].y(), 100);
    EXPECT_EQ(thin[1].y(), -100);
    // The end is clipped to index 999, which leaves 10 points, fewer than the columns, so none are
    // thinned.
    EXPECT_TRUE(curve::visiblePoints(series, 990, 2000, 100).size() == 10);

    // The "-18" sends units: the codes are the values.
    QByteArray raw = samplesOf({{512, 16384, 0, 0, -256, -32768}, {1, 2, 3, 4, 5, 6}});
    SensorType t = model17(10);
    t.ModelNumber = 0x18;
    const curve::Samples s = curve::scaleSamples(raw, t, false);
    // One row per sample in the order IA IB IC UA UB UC, tab-separated, with CRLF endings; the CSV
    // adds a header and the sample index.
    EXPECT_EQ(curve::curveTextFile(s),
              QByteArray("16384.000000\t0.000000\t-32768.000000\t512.000000\t0.000000\t-256.000000\r\n"
                         "2.000000\t4.000000\t6.000000\t1.000000\t3.000000\t5.000000\r\n"));
    EXPECT_EQ(curve::curveCsvFile(s),
              QByteArray("N;IA;IB;IC;UA;UB;UC\r\n"
                         "0;16384.000000;0.000000;-32768.000000;512.000000;0.000000;-256.000000\r\n"
                         "1;2.000000;4.000000;6.000000;1.000000;3.000000;5.000000\r\n"));
}

TEST(StopCurveMap, BothMapsAndTheKeptBit) {
    const auto others = stop::boxesFor(false);
    EXPECT_EQ(others[0].label, "Превышение максимального тока");
    EXPECT_EQ(others[7].label, "Превышение макc/тока ан/входа N2");  // a Latin c in "макc"
    EXPECT_EQ(others[9].label, "Активизация входа  TC1");
    // Boxes from index 7 on sit one bit higher, skipping bit 7; box 15 is unused and reports bit
    // 0.
    EXPECT_EQ(others[7].bit, 8);
    EXPECT_EQ(others[14].bit, 15);
    EXPECT_FALSE(others[15].bit);
    EXPECT_EQ(others[15].label, "Не используется");
    // Byte 0 bit 7 has no box: written back as read.
    std::array<bool, stop::kBoxes> none{};
    // Bit 7 is copied from the old mask; every other bit comes from the checks, so an
    // all-unchecked 0xFFFF becomes 0x0080.
    EXPECT_EQ(stop::maskFromChecks(false, none, 0x0080), 0x0080);
    EXPECT_EQ(stop::maskFromChecks(false, none, 0xFFFF), 0x0080);
    std::array<bool, stop::kBoxes> all;
    all.fill(true);
    EXPECT_EQ(stop::maskFromChecks(false, all, 0), 0xFF7F);
    EXPECT_EQ(stop::checksFromMask(false, 0x0100)[7], true);

    // For the "-18", box i is bit i, so all 16 bits come from the checks and none is kept.
    const auto m18 = stop::boxesFor(true);
    for (int i = 0; i < stop::kBoxes; ++i) {
        EXPECT_EQ(m18[i].bit, i);
        EXPECT_EQ(m18[i].label, QString("Уставка %1").arg(i + 1));
    }
    EXPECT_EQ(stop::maskFromChecks(true, all, 0), 0xFFFF);
    EXPECT_EQ(stop::maskFromChecks(true, none, 0xFFFF), 0);
    EXPECT_EQ(stop::checksFromMask(true, 0x8001),
              (std::array<bool, 16>{true, false, false, false, false, false, false, false, false, false, false, false,
                                    false, false, false, true}));
}

TEST(StopCurveMap, MemoryDivision) {
    // 43690 divided by the buffer count, rounded down: 43690 / 8 = 5461.25 gives 5461.
    EXPECT_EQ(stop::recordsPerBuffer(8), 5461u);
    EXPECT_EQ(stop::recordsPerBuffer(1), 43690u);
    EXPECT_EQ(stop::checkDivision(8, 5461), stop::DivisionCheck::Ok);
    EXPECT_EQ(stop::checkDivision(8, 5462), stop::DivisionCheck::TooManyRecords);
    EXPECT_EQ(stop::checkDivision(1, 43690), stop::DivisionCheck::Ok);
    EXPECT_EQ(stop::checkDivision(1, 43691), stop::DivisionCheck::TooManyRecords);
    // Only the buffer counts 1 and 8 are accepted here; 3, 5, 6 and 7 are refused.
    for (uint32_t n : {3u, 5u, 6u, 7u}) EXPECT_EQ(stop::checkDivision(n, 1), stop::DivisionCheck::BadBufferCount);
}

}  // namespace
