// The simulated transducer's own models: plausible live values for every
// input range and model, and its clock form.
#include <gtest/gtest.h>

#include "devsim/transducer.h"
#include "devsim/transducer_clock.h"
#include "devsim/transducer_measurement.h"

#include <cmath>

using namespace devsim;

namespace {

// Turns a frequency code into hertz: model 0x18 reports thousandths of a hertz, so 50000 gives 50,
// while the other models report a count that divides 2457600, so 49152 gives 50.
double hertzOf(uint16_t code, uint8_t model) { return model == 0x18 ? code / 1000.0 : 2457600.0 / code; }

}  // namespace

TEST(TransducerMeasurement, PlausibleForEveryRangeAndModel) {
    struct Range {
        uint8_t version;
        int phases;
        double volts, amperes;
    };
    // Each entry pairs a version byte with the phase count, volts and amperes checked for it;
    // version 6, for instance, is single-phase 220 V 20 A, so phases 1 and 2 must read zero.
    const Range ranges[] = {{1, 3, 60, 1},  {2, 2, 100, 1}, {3, 3, 60, 5},
                            {4, 2, 100, 5}, {5, 3, 220, 5}, {6, 1, 220, 20}};
    for (uint8_t model : {0x03, 0x04, 0x17, 0x18}) {
        for (const Range &r : ranges) {
            TransducerConfig id;
            id.model = model;
            id.version = r.version;
            const TransducerMeasurement m(id);
            for (double t = 0; t < 600; t += 7.3) {
                SCOPED_TRACE(testing::Message()
                             << "model " << int(model) << " version " << int(r.version) << " t " << t);
                for (int phase = 0; phase < 3; ++phase) {
                    const PhaseCodes p = m.phase(phase, t);
                    if (phase >= r.phases) {
                        EXPECT_EQ(p.voltage, 0);
                        EXPECT_EQ(p.current, 0);
                        continue;
                    }
                    // Voltage codes are tenths of a volt and current codes thousandths of an
                    // ampere: at 220 V the code must lie within 2156 to 2244, and at 20 A the
                    // current code within 8000 to 12000, around half the nominal current.
                    EXPECT_NEAR(p.voltage / 10.0, r.volts, r.volts * 0.02);
                    EXPECT_NEAR(p.current / 1000.0, r.amperes / 2, r.amperes * 0.1);
                    EXPECT_GT(p.active, 0);
                    EXPECT_GT(p.reactive, 0);
                    EXPECT_LT(p.reactive, p.active);
                    const PhaseCodes averaged = m.integratedPhase(phase, t);
                    EXPECT_NEAR(averaged.voltage, p.voltage, p.voltage * 0.02);
                }
                EXPECT_NEAR(hertzOf(m.frequencyCode(t), model), 50, 0.05);
            }
        }
    }
}

// Asking twice for the same moment gives the same voltage, while moments 13 s apart give different
// currents and 10 s apart different frequency codes.
TEST(TransducerMeasurement, ValuesDriftButRepeatForTheSameMoment) {
    const TransducerMeasurement m(TransducerConfig{});
    EXPECT_EQ(m.phase(0, 12.5).voltage, m.phase(0, 12.5).voltage);
    EXPECT_NE(m.phase(0, 0).current, m.phase(0, 13).current);
    EXPECT_NE(m.frequencyCode(0), m.frequencyCode(10));
}

TEST(TransducerClock, FormRoundTripAndDayOfWeek) {
    struct Case {
        SensorTimeBytes bytes;  // with the fraction and the day of week it gets back
    };
    // Byte 0 is the year after 2000, then month, day, hour, minute, second, a fraction byte and
    // the day of week, with Thursday 4, Saturday 6 and Sunday 7; the round trip must give back all
    // eight bytes.
    const Case cases[] = {
        {{0, 1, 1, 0, 0, 0, 0, 6}},         // 2000-01-01 was a Saturday
        {{24, 2, 29, 23, 59, 59, 128, 4}},  // leap day, a Thursday
        {{24, 3, 31, 2, 30, 0, 0, 7}},      // a Sunday
        {{99, 12, 31, 12, 0, 0, 255, 4}},
    };
    for (const Case &c : cases) {
        const auto seconds = secondsOfSensorTime(c.bytes.data());
        ASSERT_TRUE(seconds) << int(c.bytes[0]) << "-" << int(c.bytes[1]) << "-" << int(c.bytes[2]);
        EXPECT_EQ(sensorTimeOf(*seconds), c.bytes);
    }
    // A six-byte initializer leaves the last two bytes zero; one second past 2000-01-01 00:00:00
    // decodes to 1.0, which puts the zero of the scale at that moment.
    EXPECT_EQ(secondsOfSensorTime(SensorTimeBytes{0, 1, 1, 0, 0, 1}.data()), 1.0);
}

TEST(TransducerClock, InvalidFormsAreRefused) {
    // In order: 29 February in the non-leap 2023, month 0, month 13, 31 April, day 0, hour 24,
    // minute 60 and second 60.
    const SensorTimeBytes invalid[] =
        {
            {23, 2, 29, 0, 0, 0}, {24, 0, 1, 0, 0, 0},  {24, 13, 1, 0, 0, 0},
            {24, 4, 31, 0, 0, 0}, {24, 1, 0, 0, 0, 0},  {24, 1, 1, 24, 0, 0},
            {24, 1, 1, 0, 60, 0}, {24, 1, 1, 0, 0, 60}, {0x3C, 0xC3, 1, 0, 0, 0},  // the inside-data prefix
        };
    for (const auto &bytes : invalid)
        EXPECT_FALSE(secondsOfSensorTime(bytes.data()))
            << int(bytes[0]) << "-" << int(bytes[1]) << "-" << int(bytes[2]) << " " << int(bytes[3]);
}

TEST(TransducerClock, ATimeBeyondTheRegisterWraps) {
    // Year 2250 is more seconds since 2000 than 32 bits hold: the device's
    // register wraps instead of the simulator overflowing.
    Transducer device(1, 9600, TransducerConfig{});
    Request set;
    set.address = 1;
    set.command = 23;
    set.params = {250, 1, 1, 0, 0, 0, 0, 0, 0};
    device.handle(set);
    Request read;
    read.address = 1;
    read.command = 7;
    read.params = {0x00, 0x04};  // the device time group
    const auto reply = device.handle(read);
    ASSERT_TRUE(reply);
    ASSERT_GE(reply->data.size(), 4u);
    // The four data bytes form a little-endian count; the top byte is widened to uint32_t before
    // its shift because a byte promoted to int and shifted by 24 overflows int when its high bit
    // is set.
    const uint32_t seconds =
        reply->data[0] | reply->data[1] << 8 | reply->data[2] << 16 | uint32_t(reply->data[3]) << 24;
    const double full = *secondsOfSensorTime(SensorTimeBytes{250, 1, 1, 0, 0, 0}.data());
    // 4294967296 is 2 to the 32nd, so the expected register value is the full count modulo 32
    // bits; 5 s covers the time between setting and reading.
    EXPECT_NEAR(seconds, std::fmod(full, 4294967296.0), 5.0);
}
