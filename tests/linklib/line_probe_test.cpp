// Line probes: presence, speed search, single device and its address.
#include <gtest/gtest.h>

#include "devsim/profile.h"
#include "sim_fixture.h"

namespace {

// Builds a transducer device at the given address and speed with default transducer settings.
// FastLine places one at 0x21 that answers only at 115200.
devsim::DeviceConfig transducer(uint8_t address, uint32_t baud) {
    devsim::DeviceConfig d;
    d.address = address;
    d.baud = baud;
    d.settings = devsim::TransducerConfig{};
    return d;
}

// The line's only device answers at 115200, so any probe sent at the opening speed of 9600 goes
// unanswered.
class FastLine : public pwtest::SimLineTest {
protected:
    devsim::LineProfile profile() override {
        devsim::LineProfile p;
        p.devices.push_back(transducer(0x21, 115200));
        return p;
    }
};

TEST_F(FastLine, SpeedSearchFindsTheDeviceAndRestoresTheLine) {
    const PortHandle h = openLine(9600);
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    // A short constant timeout keeps each unanswered probe in the speed search brief.
    comSetTimeOutConstant(h, 60);
    EXPECT_EQ(comCheckDevice(h), 0) << "nobody at 9600";
    uint32_t speed = 1;
    // Clearing the journal here leaves only the speed search's own frames for the count below.
    line().clearJournal();
    ASSERT_EQ(comCheckDeviceAllSpeed(h, &speed), 1);
    EXPECT_EQ(speed, 115200u);
    EXPECT_EQ(comGetSpeed(h), 9600u);
    const auto journal = line().journal();
    // The two last entries show the order the search tries speeds in: 57600 unanswered, then
    // 115200, sent to the broadcast address 0xFF.
    ASSERT_EQ(journal.size(), 8u) << "seven unanswered probes, then the answer";
    EXPECT_EQ(journal[6].baud, 57600u);
    EXPECT_EQ(journal[7].baud, 115200u);
    EXPECT_EQ(journal[7].address, 0xFF);

    // The third argument decides whether the probed speed stays on the line. With 0 the line goes
    // back to 9600, and with 1 it keeps 115200.
    EXPECT_EQ(comCheckDeviceSpeed(h, 115200, 0), 1);
    EXPECT_EQ(comGetSpeed(h), 9600u) << "not kept";
    EXPECT_EQ(comCheckDeviceSpeed(h, 115200, 1), 1);
    EXPECT_EQ(comGetSpeed(h), 115200u) << "kept";
    EXPECT_EQ(comCheckDeviceSpeed(h, 4800, 1), 0);
    EXPECT_EQ(comGetSpeed(h), 115200u) << "a failed probe restores the speed";
}

TEST_F(FastLine, SingleDeviceTellsItsAddress) {
    const PortHandle h = openLine(9600);
    comSetTimeOutConstant(h, 60);
    // single and address start at values the call must overwrite, so the checks show they were
    // really written.
    uint32_t speed = 0, single = 7;
    uint16_t address = 0;
    ASSERT_EQ(comCheckDeviceAllSpeedSingle(h, &speed, &single, &address), 1);
    EXPECT_EQ(speed, 115200u);
    EXPECT_EQ(single, 1u);
    EXPECT_EQ(address, 0x21);
    EXPECT_EQ(comGetSpeed(h), 9600u);
}

TEST_F(FastLine, TwoDevicesAnsweringAreNotSingle) {
    const PortHandle h = openLine(9600);
    comSetTimeOutConstant(h, 60);
    uint32_t speed = 0, single = 7;
    uint16_t address = 0;
    // With two devices answering, the speed is still found but single comes back 0.
    line().injectFault({devsim::Fault::TwoDevices, 100});
    ASSERT_EQ(comCheckDeviceAllSpeedSingle(h, &speed, &single, &address), 1);
    EXPECT_EQ(single, 0u);
}

class EmptyLine : public pwtest::SimLineTest {
protected:
    devsim::LineProfile profile() override { return {}; }
};

TEST_F(EmptyLine, NothingFound) {
    const PortHandle h = openLine(9600);
    comSetTimeOutConstant(h, 30);
    // Nonzero starting values show that a search finding nothing writes 0 to speed and leaves the
    // line at its opening speed.
    uint32_t speed = 5, single = 5;
    uint16_t address = 5;
    EXPECT_EQ(comCheckDeviceAllSpeedSingle(h, &speed, &single, &address), 0);
    EXPECT_EQ(speed, 0u);
    EXPECT_EQ(comGetSpeed(h), 9600u);
    // An echoing converter on an empty line: the probe hears bytes.
    line().injectFault({devsim::Fault::Echo});
    // No device is present, yet the presence probe counts any bytes it hears as an answer and
    // reports 1.
    EXPECT_EQ(comCheckDevice(h), 1);
}

}  // namespace
