// The transducer's clock offset from its profile, the broadcast minute
// synchronisation (command 27 with an all-zero block, no access opening)
// and the wall-clock arrival time of each received frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "devsim/transducer.h"
#include "devsim/transducer_clock.h"
#include "io5309_protocol.h"
#include "running_line.h"

using namespace devsim;
using devsim_test::Bytes;
using devsim_test::RunningLine;

namespace {

// Builds a device from a one-line profile through the simulator's own parser, using the first
// device listed; at(0) throws if the line lists none, and std::get throws std::bad_variant_access
// if that device is not a transducer.
Transducer makeTransducer(const std::string &line) {
    std::string error;
    const auto profile = parseProfile(line, &error);
    EXPECT_TRUE(profile) << error;
    const DeviceConfig &c = profile->devices.at(0);
    return Transducer(c.address, c.baud, std::get<TransducerConfig>(c.settings));
}

// Reads the device clock in seconds by sending the get-time command straight to the transducer and
// decoding the reply's data with secondsOfSensorTime; both the reply and the decoded value are
// dereferenced, so both must exist.
double clockOf(Transducer &t) {
    ParameterBlock params{};  // byte 0: the current time
    const auto reply = t.handle(Request{t.address(), IO5309_CMD_GET_TIME, params});
    EXPECT_TRUE(reply);
    return *secondsOfSensorTime(reply->data.data());
}

// Seconds past the nearest minute, -30 to 30.
double offMinute(double seconds) { return seconds - std::round(seconds / 60.0) * 60.0; }

}  // namespace

TEST(TransducerClockOffset, ProfileKeyAndDemoLine) {
    Transducer ahead = makeTransducer("transducer 02 9600 model=0x18 clock=+83.4");
    // The clock is read first and local time second, so the difference also holds the time between
    // the two calls; the 0.05 s tolerance absorbs it.
    EXPECT_NEAR(clockOf(ahead) - localSecondsSince2000Now(), 83.4, 0.05);
    Transducer behind = makeTransducer("transducer 01 9600 clock=-1.5");
    EXPECT_NEAR(clockOf(behind) - localSecondsSince2000Now(), -1.5, 0.05);

    std::string error;
    EXPECT_FALSE(parseProfile("transducer 01 9600 clock=soon", &error));
    EXPECT_NE(error.find("clock=soon"), std::string::npos);
    // A sign with no number after it is refused just as a word is.
    EXPECT_FALSE(parseProfile("transducer 01 9600 clock=+", &error));

    const LineProfile demo = demoProfile();
    EXPECT_DOUBLE_EQ(std::get<TransducerConfig>(demo.devices.at(1).settings).clockOffset, 83.4);
    EXPECT_DOUBLE_EQ(std::get<TransducerConfig>(demo.devices.at(0).settings).clockOffset, 0);
}

TEST(TransducerMinuteSync, BroadcastRoundsTheClockToTheNearestMinute) {
    struct Case {
        const char *line;
        uint16_t address;
        uint8_t firstByte;
        bool rounds;
    };
    // Rounding is expected for model 0x18 at software version 0 and for model 0x17 at version 10;
    // version 9, a device address instead of broadcast, or a nonzero first byte leaves the clock
    // alone.
    const Case cases[] = {
        {"transducer 02 9600 model=0x18 soft=0 clock=+20.4", IO5309_BROADCAST, 0, true},
        {"transducer 01 9600 model=0x17 soft=10 clock=+20.4", IO5309_BROADCAST, 0, true},
        {"transducer 01 9600 model=0x17 soft=9 clock=+20.4", IO5309_BROADCAST, 0, false},
        {"transducer 01 9600 model=0x17 soft=10 clock=+20.4", 1, 0, false},                 // not broadcast
        {"transducer 01 9600 model=0x17 soft=10 clock=+20.4", IO5309_BROADCAST, 1, false},  // a value
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Transducer t = makeTransducer(c.line);
        const double before = clockOf(t);
        ParameterBlock params{};
        params[0] = c.firstByte;
        // No case produces a reply, the one sent to address 1 included.
        EXPECT_FALSE(t.handle(Request{c.address, IO5309_CMD_SET_TARIFF_ZONE, params}));
        const double after = clockOf(t);
        // With rounding, a clock reading such as 10:15:20.4 lands on 10:15:00; without it the two
        // reads differ only by the time between them.
        if (c.rounds)
            EXPECT_NEAR(offMinute(after), 0, 0.05);
        else
            EXPECT_NEAR(after - before, 0, 0.05);
    }
}

TEST(TransducerMinuteSync, BehindTheAccessOpeningItIsStillATariffValue) {
    RunningLine running;
    ParameterBlock open{};
    open[0] = IO5309_ACCESS_CODE;
    running.tell(1, IO5309_CMD_ACCESS, open);
    ParameterBlock value{};
    value[0] = 3;
    value[1] = 42;
    running.tell(1, IO5309_CMD_SET_TARIFF_ZONE, value);
    const Bytes reply = running.ask(1, IO5309_CMD_GET_TARIFF_ZONES);
    ASSERT_GE(reply.size(), 18u);
    // Data starts at byte 6 of the reply and a tariff takes two bytes, so tariff 3 begins at data
    // byte (3 - 1) * 2 = 4; the size check keeps index 10 inside the reply.
    EXPECT_EQ(reply[6 + 4], 42);  // tariff 3: data bytes 4-5
}

TEST(LineJournal, FramesKeepTheirWallClockArrival) {
    RunningLine running;
    const auto before = std::chrono::system_clock::now();
    running.tell(IO5309_BROADCAST, IO5309_CMD_SET_TARIFF_ZONE);
    const auto after = std::chrono::system_clock::now();
    const auto journal = running.line.journal();
    // Only the request frame is journalled, and its wall-clock stamp must fall between the two
    // readings taken around the send.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_GE(journal[0].wallAt, before);
    EXPECT_LE(journal[0].wallAt, after);
}
