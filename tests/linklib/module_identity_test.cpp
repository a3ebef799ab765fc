// Identity, address and status reset of any device on the simulated line.
#include <gtest/gtest.h>

#include <cstring>

#include "devsim/device.h"
#include "io5309_protocol.h"
#include "sim_fixture.h"

namespace {

// Address of the foreign device, apart from every address in the parsed profile.
constexpr uint8_t kForeign = 0x40;

// A device of another maker: type code 0x1234.
class ForeignDevice : public devsim::Device {
public:
    ForeignDevice() : Device(kForeign, 9600) {
        // Answers the identity request with ten bytes whose first two, 0x12 0x34, are the type
        // code that no known kind matches.
        on(IO5309_CMD_GET_IDENTITY, [](const devsim::Request &) {
            return std::optional<devsim::Reply>(devsim::Reply{0, {0x12, 0x34, 7, 7, 7, 7, 7, 7, 7, 7}});
        });
    }
};

// The line holds a transducer at 0x01, a vx7302 at 0x31 and a vx7310 at 0x13 from the profile
// text, plus the foreign device. h_ holds the handle opened in SetUp.
class DeviceIdentity : public pwtest::SimLineTest {
protected:
    devsim::LineProfile profile() override {
        return *devsim::parseProfile(
            "transducer 01 9600 model=0x17 serial=1701\n"
            "vx7302 31 9600 hard=1 soft=245 serial=12345\n"
            "vx7310 13 9600\n");
    }
    // The base SetUp runs first so the line exists before the foreign device is added. The line is
    // opened after that so all four devices are present.
    void SetUp() override {
        SimLineTest::SetUp();
        line().addDevice(std::make_unique<ForeignDevice>());
        h_ = openLine();
        ASSERT_NE(h_, IO5309_INVALID_HANDLE);
    }
    PortHandle h_ = IO5309_INVALID_HANDLE;
};

// Module types give 0x7300, the transducer gives 0x5309 and an unknown type code gives 0xFFFF. In
// every case, TypeCode keeps the raw first two reply bytes.
TEST_F(DeviceIdentity, GetInfoClassifiesTheTypeCodeAndKeepsTheRawReply) {
    struct Case {
        uint16_t address;
        uint32_t kind;
        uint8_t first, second;
    };
    for (const Case &c :
         {Case{0x31, 0x7300, 0x73, 0x02}, Case{0x01, 0x5309, 0x53, 0x09}, Case{kForeign, 0xFFFF, 0x12, 0x34}}) {
        DeviceInfo info;
        // The 0xEE fill shows which bytes the call writes.
        std::memset(&info, 0xEE, sizeof info);
        EXPECT_EQ(kvGetInfo(h_, c.address, &info), c.kind) << c.address;
        EXPECT_EQ(info.TypeCode[0], c.first);
        EXPECT_EQ(info.TypeCode[1], c.second);
    }
}

// With no device at 0x77, both calls return 0 and both records end all zero instead of keeping the
// 0xEE fill.
TEST_F(DeviceIdentity, FailedGetInfoLeavesTheRecordCleared) {
    quickTimeouts(h_);
    DeviceInfo info;
    std::memset(&info, 0xEE, sizeof info);
    SensorType type;
    std::memset(&type, 0xEE, sizeof type);
    EXPECT_EQ(kvGetInfo(h_, 0x77, &info), 0u);
    EXPECT_EQ(kvGetType(h_, 0x77, &type), 0u);
    const DeviceInfo clearedInfo{};
    const SensorType clearedType{};
    EXPECT_EQ(std::memcmp(&info, &clearedInfo, sizeof info), 0);
    EXPECT_EQ(std::memcmp(&type, &clearedType, sizeof type), 0);
}

TEST_F(DeviceIdentity, GetTypeDecodesAModule) {
    SensorType type;
    std::memset(&type, 0xEE, sizeof type);
    // Expected layout: model and serial as native 16-bit words at offsets 0 and 4, then the
    // profile's hard=1 and soft=245 at 2 and 3, then channel and port counts. All other bytes are
    // zero.
    ASSERT_EQ(kvGetType(h_, 0x31, &type), 0x7300u);
    uint8_t expected[32] = {};
    const uint16_t model = 0x7302, serial = 12345;
    std::memcpy(expected, &model, 2);
    expected[2] = 1;
    expected[3] = 245;
    std::memcpy(expected + 4, &serial, 2);
    expected[6] = 8;   // discrete inputs
    expected[10] = 4;  // pulse counters
    expected[11] = 1;  // one RS232 port
    expected[12] = 1;  // one RS485 port
    EXPECT_EQ(std::memcmp(&type, expected, sizeof expected), 0);
}

TEST_F(DeviceIdentity, GetTypeOfATransducerAndOfAForeignDevice) {
    SensorType type;
    ASSERT_EQ(kvGetType(h_, 1, &type), 0x5309u);
    // Unary plus promotes the field to int, so gtest prints a failing value as a number.
    EXPECT_EQ(+type.Model, 0x5309);
    EXPECT_EQ(+type.ModelNumber, 0x17);
    EXPECT_EQ(+type.SerialNumber, 1701);

    // The foreign device's record holds only its type code. Every other byte is zero.
    ASSERT_EQ(kvGetType(h_, kForeign, &type), 0xFFFFu);
    const uint16_t foreign = 0x1234;
    uint8_t expected[32] = {};
    std::memcpy(expected, &foreign, 2);
    EXPECT_EQ(std::memcmp(&type, expected, sizeof expected), 0);
}

// Four frames go out: a read of the address, an access opening, a set frame carrying the old and
// new addresses as 16-bit little-endian words, and a read at the new address. After that, the
// device exists only at 0x21.
TEST_F(DeviceIdentity, ChangeAddressOfATransducer) {
    ASSERT_EQ(kvChangeAddress(h_, 1, 0x21), 1);
    const auto journal = line().journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0].command, IO5309_CMD_GET_ADDRESS);
    EXPECT_EQ(journal[1].command, IO5309_CMD_ACCESS);
    EXPECT_EQ(journal[2].command, IO5309_CMD_SET_ADDRESS);
    EXPECT_EQ(journal[2].address, 1);
    EXPECT_EQ(journal[2].params, (std::array<uint8_t, 9>{1, 0, 0x21, 0}));
    EXPECT_EQ(journal[3].command, IO5309_CMD_GET_ADDRESS);
    EXPECT_EQ(journal[3].address, 0x21);
    EXPECT_NE(line().device(0x21), nullptr);
    EXPECT_EQ(line().device(1), nullptr);
}

// kvGetAddress and vxGetAddress read the same address through different command codes, 0x03 and
// 0x02 in the command table.
TEST_F(DeviceIdentity, AddressQueriesOfAModuleOnBothCodes) {
    uint16_t address = 0;
    ASSERT_EQ(kvGetAddress(h_, 0x31, &address), 1);
    EXPECT_EQ(address, 0x31);
    address = 0;
    ASSERT_EQ(vxGetAddress(h_, 0x31, &address), 1);
    EXPECT_EQ(address, 0x31);
    // The module's own setting command moves it without an access opening.
    ASSERT_EQ(vxSetAddress(h_, 0x31, 0x32), 1);
    ASSERT_EQ(vxGetAddress(h_, 0x32, &address), 1);
    EXPECT_EQ(address, 0x32);
}

// The status written out is the byte from before the reset. The first call therefore sees the
// power-on reset bit, and the second sees it cleared.
TEST_F(DeviceIdentity, ResetStatusReturnsTheStatusByteBeforeTheReset) {
    // Both modules came up from a power-on: the restart bit is set.
    for (const auto &[address, type] : {std::pair<uint16_t, uint32_t>{0x31, 0x7302}, {0x13, 0x7310}}) {
        uint8_t status = 0;
        ASSERT_EQ(usoResetStatus(h_, address, type, &status), 1) << type;
        EXPECT_EQ(status & IO5309_MODULE_STATUS_RESET, IO5309_MODULE_STATUS_RESET) << type;
        ASSERT_EQ(usoResetStatus(h_, address, type, &status), 1) << type;
        EXPECT_EQ(status & IO5309_MODULE_STATUS_RESET, 0) << type;
    }
}

// One module alone on the line: the broadcast finds it.
class LoneModule : public pwtest::SimLineTest {
protected:
    // A single vx7301 at 0x2a, so a broadcast address query gets exactly one answer.
    devsim::LineProfile profile() override { return *devsim::parseProfile("vx7301 2a 9600\n"); }
};

// The query to 255 returns 0x2a, and the set frame goes to that address with 0x2a as the old
// address.
TEST_F(LoneModule, ChangeAddressFromBroadcast) {
    const PortHandle h = openLine();
    ASSERT_EQ(kvChangeAddress(h, 255, 0x10), 1);
    const auto journal = line().journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0].address, 255);
    EXPECT_EQ(journal[0].command, IO5309_CMD_GET_ADDRESS);
    EXPECT_EQ(journal[1].command, IO5309_CMD_ACCESS);
    EXPECT_EQ(journal[2].address, 0x2a);
    EXPECT_EQ(journal[2].command, IO5309_CMD_SET_ADDRESS);
    EXPECT_EQ(journal[2].params, (std::array<uint8_t, 9>{0x2a, 0, 0x10, 0}));
    EXPECT_EQ(journal[3].address, 0x10);
    EXPECT_EQ(journal[3].command, IO5309_CMD_GET_ADDRESS);
    EXPECT_NE(line().device(0x10), nullptr);
}

// With no device at 0x55, the first read fails and nothing more is sent, so the module stays at
// 0x2a.
TEST_F(LoneModule, ChangeAddressStopsAtTheFirstFailure) {
    const PortHandle h = openLine();
    quickTimeouts(h);
    EXPECT_EQ(kvChangeAddress(h, 0x55, 0x10), 0);
    EXPECT_EQ(line().journalSize(), 1u);
    EXPECT_NE(line().device(0x2a), nullptr);
}

}  // namespace
