// Module kinds in line profiles, and the demo line's modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <vector>

#include "devsim/device.h"
#include "devsim/modules/analog_input.h"
#include "devsim/modules/discrete_input.h"
#include "devsim/modules/position_indicator.h"
#include "devsim/modules/module.h"
#include "devsim/profile.h"
#include "io5309_protocol.h"

namespace devsim {
namespace {

TEST(ModuleProfile, ModuleKindsParseWithTheirIdentity) {
    std::string error;
    const auto profile = parseProfile("vx7302 1f 19200 hard=2 soft=245 serial=0x3039\n", &error);
    ASSERT_TRUE(profile) << error;
    const DeviceConfig &device = profile->devices.at(0);
    EXPECT_EQ(device.address, 0x1f);
    EXPECT_EQ(device.baud, 19200u);
    const auto &module = std::get<ModuleConfig>(device.settings);
    EXPECT_EQ(module.type, 0x7302);
    EXPECT_EQ(module.hardware, 2);
    EXPECT_EQ(module.program, 245);
    EXPECT_EQ(module.serial, 12345);

    EXPECT_FALSE(parseProfile("vx7302 10 9600 model=3\n", &error));
    EXPECT_NE(error.find("unknown setting"), std::string::npos) << error;
    EXPECT_FALSE(parseProfile("vx7399 10 9600\n", &error));
}

TEST(ModuleProfile, DemoLineHoldsEveryModuleTypeAtItsOwnAddress) {
    const LineProfile demo = demoProfile();
    std::set<uint16_t> types;
    std::set<uint8_t> addresses;
    for (const DeviceConfig &device : demo.devices) {
        EXPECT_TRUE(addresses.insert(device.address).second) << int(device.address);
        if (const auto *module = std::get_if<ModuleConfig>(&device.settings)) {
            types.insert(module->type);
            if (module->type == 0x7304) {
                EXPECT_EQ(device.address, 0x00);
                // Not fronting: speed and canal tests on the demo line must
                // be able to reach the devices at every speed.
                EXPECT_FALSE(module->front);
            }
            if (module->type == 0x7351) {
                EXPECT_EQ(device.address, 0x80);
            }
        }
        EXPECT_NE(makeDevice(device), nullptr);
    }
    const std::set<uint16_t> all = {0x7301, 0x7302, 0x7304, 0x7307, 0x7310, 0x7311,
                                    0x7318, 0x7320, 0x7351, 0x7354, 0x7355};
    EXPECT_EQ(types, all);
    EXPECT_EQ(demo.devices.at(0).address, 1);
    EXPECT_EQ(demo.devices.at(1).address, 2);
    EXPECT_EQ(demo.devices.at(2).address, 3);
    const auto &third = std::get<TransducerConfig>(demo.devices.at(2).settings);
    EXPECT_EQ(third.model, 0x17);
    EXPECT_EQ(third.soft, 8);
    EXPECT_EQ(third.analog, 1);
}

TEST(ModuleProfile, AModuleAnswersTheAddressQueryOnBothCodesAndMovesOnEither) {
    auto device = makeDevice(*parseProfile("vx7320 16 9600\n")->devices.begin());
    for (uint8_t command : {0x02, 0x03}) {
        const auto reply = device->handle(Request{0x16, command, {}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->word, 0x16);
    }
    // Another module's address in bytes 0-1: not for this one.
    EXPECT_FALSE(device->handle(Request{0xFF, 0x02, {0x17, 0, 0x20, 0}}));
    EXPECT_EQ(device->address(), 0x16);
    EXPECT_FALSE(device->handle(Request{0xFF, 0x03, {0x16, 0, 0x20, 0}}));
    EXPECT_EQ(device->address(), 0x20);
}

// live=1: the discrete inputs follow the module clock, request by request:
// input 5 toggles at 2 Hz, and every rising edge between two requests is
// counted (counter 4 is fed by input 5, counter 1 by input 8 at 0.2 Hz).
TEST(ModuleProfile, LiveDiscreteInputsFollowTheModuleClock) {
    using namespace std::chrono_literals;
    const auto profile = parseProfile("vx7302 11 9600 soft=245 live=1\n");
    ASSERT_TRUE(profile);
    ASSERT_TRUE(std::get<ModuleConfig>(profile->devices[0].settings).live);
    auto device = makeModule(0x11, 9600, std::get<ModuleConfig>(profile->devices[0].settings));
    auto &m = dynamic_cast<DiscreteInputModule &>(*device);
    const Request inputs{0x11, IO5309_7302_GET_INPUTS, {}};
    m.elapse(260ms);
    ASSERT_TRUE(m.handle(inputs));
    EXPECT_EQ(m.inputs() & 0x10, 0x10);  // input 5 high after a quarter second
    EXPECT_EQ(m.inputs() & 0x20, 0);     // input 6 (1 Hz) still low
    m.elapse(10s);
    const auto reply = m.handle(inputs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(m.counter(4), 21u);  // rises at 0.25, 0.75, ... 10.25 s
    EXPECT_EQ(m.counter(1), 2u);   // rises at 2.5 and 7.5 s
    EXPECT_NE(reply->data[1], 0);  // the change register saw it
    // Without live=1 nothing moves.
    auto still = makeModule(0x12, 9600, ModuleConfig{0x7302, 1, 245, 1, false});
    auto &s = dynamic_cast<DiscreteInputModule &>(*still);
    s.elapse(10s);
    ASSERT_TRUE(s.handle({0x12, IO5309_7302_GET_INPUTS, {}}));
    EXPECT_EQ(s.inputs(), 0);
    EXPECT_EQ(s.counter(4), 0u);
}

// live=1: the analog input drifts, within 60 % of the mode's scale.
TEST(ModuleProfile, LiveAnalogInputDriftsWithinItsScale) {
    using namespace std::chrono_literals;
    auto device = makeModule(0x13, 9600, ModuleConfig{0x7310, 1, 5, 1, true});
    auto &m = dynamic_cast<AnalogInputModule &>(*device);
    const Request data{0x13, IO5309_7310_GET_DATA, {}};
    int32_t low = 0, high = 0;
    for (int k = 0; k < 40; ++k) {
        m.elapse(1s);
        const auto reply = m.handle(data);
        ASSERT_TRUE(reply);
        const auto v = static_cast<int32_t>(static_cast<uint32_t>(reply->data[3]) | reply->data[4] << 8 |
                                            reply->data[5] << 16 | static_cast<uint32_t>(reply->data[6]) << 24);
        EXPECT_LE(std::abs(v), 6'000'000);  // mode 1: 10 V
        EXPECT_EQ(reply->data[1] & 0x80, 0);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GT(high - low, 5'000'000);
}

// live=1: the tap steps every 5 s from 1 up to the number of positions.
TEST(ModuleProfile, LivePositionStepsThroughItsCount) {
    using namespace std::chrono_literals;
    auto device = makeModule(0x16, 9600, ModuleConfig{0x7320, 1, 2, 1, true});
    auto &m = dynamic_cast<PositionIndicator &>(*device);
    const Request data{0x16, IO5309_7320_GET_DATA, {}};
    std::vector<int> seen;
    for (int k = 0; k < 13; ++k) {
        const auto reply = m.handle(data);
        ASSERT_TRUE(reply);
        seen.push_back(reply->data[2]);
        EXPECT_EQ(reply->data[9] & 0x40, 0);  // always a valid position
        m.elapse(5s);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1}));
}

// live=1: the temperatures drift by at most 0.3 degrees; the adjustment
// reading by at most 20 counts.
TEST(ModuleProfile, LiveTemperaturesAndAdjustmentReadingsDrift) {
    using namespace std::chrono_literals;
    auto tDevice = makeModule(0x15, 9600, ModuleConfig{0x7318, 1, 3, 1, true});
    auto aDevice = makeModule(0x17, 9600, ModuleConfig{0x7354, 1, 1, 1, true});
    auto *t = dynamic_cast<Module *>(tDevice.get());
    auto *a = dynamic_cast<Module *>(aDevice.get());
    ASSERT_TRUE(t && a);
    int tLow = 1 << 20, tHigh = -(1 << 20), aLow = 1 << 20, aHigh = 0;
    for (int k = 0; k < 40; ++k) {
        t->elapse(1s);
        a->elapse(1s);
        const auto temperatures = t->handle({0x15, IO5309_7318_GET_TEMPERATURES, {1}});
        const auto reading = a->handle({0x17, IO5309_7354_GET_DATA, {}});
        ASSERT_TRUE(temperatures && reading);
        const int first = static_cast<int16_t>(temperatures->data[0] | temperatures->data[1] << 8);
        tLow = std::min(tLow, first);
        tHigh = std::max(tHigh, first);
        const int raw = reading->data[1] | reading->data[2] << 8;
        aLow = std::min(aLow, raw);
        aHigh = std::max(aHigh, raw);
    }
    EXPECT_GE(tLow, 25 * 16 - 5);  // 0.3 degrees are 4.8 sixteenths
    EXPECT_LE(tHigh, 25 * 16 + 5);
    EXPECT_GT(tHigh - tLow, 4);
    EXPECT_GE(aLow, 480);
    EXPECT_LE(aHigh, 520);
    EXPECT_GT(aHigh - aLow, 20);
}

// sensors=10: the count reply reports ten, a reading carries eight.
TEST(ModuleProfile, TemperatureControllerWithTenSensors) {
    std::string error;
    const auto profile = parseProfile("vx7318 15 9600 sensors=10\n", &error);
    ASSERT_TRUE(profile) << error;
    EXPECT_FALSE(parseProfile("vx7318 15 9600 sensors=11\n", &error));
    auto device = makeDevice(profile->devices.at(0));
    const auto count = device->handle({0x15, IO5309_7318_GET_COUNT, {}});
    ASSERT_TRUE(count);
    EXPECT_EQ(count->data.at(0), 10);
    const auto addressed = device->handle({0x15, IO5309_7318_GET_TEMPERATURES, {0}});
    ASSERT_TRUE(addressed);
    EXPECT_EQ(addressed->data.size(), 80u);
    const auto compact = device->handle({0x15, IO5309_7318_GET_TEMPERATURES, {1}});
    ASSERT_TRUE(compact);
    EXPECT_EQ(compact->data.size(), 17u);
    EXPECT_EQ(compact->data.back(), 0xFF);
}

}  // namespace
}  // namespace devsim
