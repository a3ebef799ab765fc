// Module kinds in line profiles, and the demo line's modules.
#include <gtest/gtest.h>

#include <set>

#include "devsim/device.h"
#include "devsim/modules/module.h"
#include "devsim/profile.h"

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
            if (module->type == 0x7304) EXPECT_EQ(device.address, 0x00);
            if (module->type == 0x7351) EXPECT_EQ(device.address, 0x80);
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

}  // namespace
}  // namespace devsim
