// The request's address field on the wire: the exports take a 16-bit
// address, and the frame carries its low byte with a zero high byte, so an
// address above 255 still reaches the device its low byte names.
#include <gtest/gtest.h>

#include <functional>

#include "frame.h"
#include "io5309_protocol.h"
#include "transducer_fixture.h"

namespace {

// buildRequest fills an 18-byte frame with the address's low byte at byte 4 and a zero at byte 5,
// and the check value over bytes 2 to 17 must still match after that.
TEST(AddressField, BuilderKeepsTheLowByteAndZeroesTheHighByte) {
    struct Case {
        uint16_t address;
        uint8_t wire;
    };
    // 0xFF01 and 0x0001 both go out as 0x01, and 0x0100 goes out as 0x00.
    const Case cases[] = {{0x0001, 0x01}, {0x0105, 0x05}, {0xFF01, 0x01}, {0x01FF, 0xFF}, {0x0100, 0x00}};
    for (const Case &c : cases) {
        uint8_t frame[18];
        io5309::buildRequest(frame, c.address, IO5309_CMD_GET_IDENTITY, nullptr);
        EXPECT_EQ(frame[4], c.wire) << std::hex << c.address;
        EXPECT_EQ(frame[5], 0) << std::hex << c.address;
        EXPECT_TRUE(io5309::crcMatches(frame + 2, 16)) << std::hex << c.address;
    }
}

constexpr uint8_t kTransducer = 0x05;
constexpr uint8_t kModule = 0x06;

// One export under test: the name doubles as the test's name, the address is passed to the call,
// the command is the one the last journalled frame must carry, and the call returns 1 on success.
struct Row {
    const char *name;
    uint16_t address;
    uint8_t command;
    std::function<int(PortHandle, uint16_t)> call;
};

// One export of each family, each called with an address whose high byte
// is set.
const Row kRows[] = {
    {"ipcCmdRun", 0x0105, IO5309_CMD_GET_IDENTITY,
     [](PortHandle h, uint16_t a) {
         uint8_t params[9] = {};
         uint8_t reply[10];
         return ipcCmdRun(h, a, IO5309_CMD_GET_IDENTITY, params, reply, sizeof reply, 0, 0);
     }},
    {"ipcGetType", 0x0105, IO5309_CMD_GET_IDENTITY,
     [](PortHandle h, uint16_t a) {
         SensorType type{};
         return ipcGetType(h, a, &type);
     }},
    {"ipcGetAddress", 0xFF05, IO5309_CMD_GET_ADDRESS,
     [](PortHandle h, uint16_t a) {
         uint16_t out = 0;
         // Asked at 0xFF05, the transducer must answer and report its own address 5.
         return ipcGetAddress(h, a, &out) == 1 && out == kTransducer ? 1 : 0;
     }},
    {"ipcMGetInfo2", 0x0105, IO5309_CMD_JOURNAL_INFO,
     [](PortHandle h, uint16_t a) {
         JournalInfo info{};
         return ipcMGetInfo2(h, a, 1, &info);
     }},
    {"ipcGetTaxZone", 0x0105, IO5309_CMD_GET_TARIFF_ZONES,
     [](PortHandle h, uint16_t a) {
         uint16_t values[IO5309_TARIFF_COUNT_MAX];
         return ipcGetTaxZone(h, a, values);
     }},
    {"kvGetInfo", 0x0106, IO5309_CMD_GET_IDENTITY,
     [](PortHandle h, uint16_t a) {
         DeviceInfo info{};
         // kvGetInfo signals success here with the value 0x7300, mapped to 1 for the common check.
         return kvGetInfo(h, a, &info) == 0x7300 ? 1 : 0;
     }},
    {"vxGetStatus", 0x0106, IO5309_MOD_GET_STATUS,
     [](PortHandle h, uint16_t a) {
         uint8_t status[10];
         return vxGetStatus(h, a, status);
     }},
};

// ctest names carry the printed parameter: the name, never its bytes.
void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

// Puts a model 0x17 transducer at address 5 and a vx7301 module at 6 on one 9600 baud line.
class AddressFieldOnLine : public pwtest::TransducerLine, public ::testing::WithParamInterface<Row> {
protected:
    std::string devices() override { return "transducer 05 9600 model=0x17\nvx7301 06 9600\n"; }
};

TEST_P(AddressFieldOnLine, LowByteThenZeroReachesTheDevice) {
    const Row &row = GetParam();
    // After the call the last frame on the line has to carry the row's command, the low byte at
    // byte 4 and zero at byte 5, and the port's LastAddress statistic holds only the low byte, so
    // 0xFF05 reads as 5.
    EXPECT_EQ(row.call(canal(), row.address), 1) << "the device at the low byte answers";
    const auto frames = line().journal();
    ASSERT_FALSE(frames.empty());
    const auto &last = frames.back();
    EXPECT_EQ(last.command, row.command);
    EXPECT_EQ(last.bytes[4], row.address & 0xFF);
    EXPECT_EQ(last.bytes[5], 0);
    EXPECT_EQ(pwtest::stat(canal(), &PortStatistics::LastAddress), row.address & 0xFFu);
}

INSTANTIATE_TEST_SUITE_P(Exports, AddressFieldOnLine, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

// The address change names the addressed device in its parameters too; it
// must be the device the frame reaches, or the device refuses the change.
class AddressChangeOnLine : public pwtest::TransducerLine {
protected:
    std::string devices() override { return "transducer 05 9600 model=0x17\nvx7301 06 9600\n"; }
};

// The cases depend on their order: the first two move the transducer to 0x25 and the module to
// 0x26, and the last two address those devices as 0x0125 and 0x0126 to move them on to 0x35 and
// 0x36.
TEST_F(AddressChangeOnLine, OwnAddressInTheParametersIsTheLowByteToo) {
    struct Case {
        const char *name;
        uint16_t address;
        uint8_t to;
        std::function<int(PortHandle, uint16_t, uint16_t)> change;
    };
    const Case cases[] = {
        {"ipcSetAddress", 0x0105, 0x25, ipcSetAddress},
        {"kvSetAddress", 0x0106, 0x26, kvSetAddress},
        {"ipcChangeAddress", 0x0125, 0x35, ipcChangeAddress},
        {"kvChangeAddress", 0x0126, 0x36, kvChangeAddress},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the journal limits the inspection to this case's frames.
        line().clearJournal();
        ASSERT_EQ(c.change(canal(), c.address, c.to), 1);
        bool sawChange = false;
        for (const auto &frame : framesSent(c.to)) {
            if (frame.command != IO5309_CMD_SET_ADDRESS) continue;
            sawChange = true;
            EXPECT_EQ(frame.bytes[5], 0);
            // The set-address parameters name the old address by its low byte with a zero high
            // byte, so 0x0125 appears as 0x25, 0.
            EXPECT_EQ(frame.params[0], c.address & 0xFF);
            EXPECT_EQ(frame.params[1], 0);
        }
        EXPECT_TRUE(sawChange);
        uint16_t now = 0;
        // Reading the address at the new value confirms the change took effect.
        EXPECT_EQ(kvGetAddress(canal(), c.to, &now), 1);
        EXPECT_EQ(now, c.to);
    }
}

}  // namespace
