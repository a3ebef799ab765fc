// The records of the setpoint, TU and measurement configuration windows:
// conversions by model and range, the delay snap, trigger and mask bits,
// the kind list, the TU commands, and the configuration view's round trip.
#include <gtest/gtest.h>

#include <string>

#include "config/records/sensor_config.h"
#include "config/records/setpoint_block.h"
#include "config/records/tu_settings.h"

namespace {

using namespace pw;

// Builds a SensorType with Model 0x5309 and the fields the tests vary; every other field is left
// zero.
SensorType identity(uint8_t model, uint8_t analogRange, uint8_t countTU, uint8_t countAI, uint8_t statusType) {
    SensorType t{};
    t.Model = 0x5309;
    t.ModelNumber = model;
    t.AnalogCurrent = analogRange;
    t.CountTU = countTU;
    t.CountAI = countAI;
    t.StatusType = statusType;
    return t;
}

// Every field: the code shown and taken back; the analog input of model 3
// shows why an untouched edit must keep its code (1001 -> "5.448" -> 1000).
TEST(SetpointBlock, CodesThroughTheirTexts) {
    // Each case gives a code, the text it should show, and the code expected after that text is
    // parsed back.
    struct Case {
        setpoints::Field field;
        SensorType type;
        uint16_t code;
        std::string text;
        uint16_t back;
    };
    // m3 is model 3 with range 5, 3 TUs, 1 analog input and status type 1. m17 is model 0x17 with
    // range 20, 4 TUs, 2 inputs and status type 3.
    const SensorType m3 = identity(3, 5, 3, 1, 1), m17 = identity(0x17, 20, 4, 2, 3);
    const Case cases[] = {
        {setpoints::MaxCurrent, m17, 6000, "6.000", 6000},
        {setpoints::MaxVoltage, m17, 1150, "115.0", 1150},
        {setpoints::MinVoltage, m17, 850, "85.0", 850},
        {setpoints::PowerActive, m17, 0xFFFF, "6553.5", 0xFFFF},  // power codes are unsigned
        {setpoints::PowerReactive, m17, 40000, "4000.0", 40000},
        {setpoints::MaxAnalog1, m3, 1001, "5.448", 1000},
        {setpoints::MinAnalog2, m3, 0, "0.000", 0},
    };
    // Runs each case through code to text, text to number, and number back to code. Only
    // MaxAnalog1 of m3 fails to come back unchanged: 1001 shows as 5.448, which converts to 1000.
    for (const Case &c : cases) {
        EXPECT_EQ(setpoints::displayText(c.field, c.code, c.type), c.text) << c.field;
        const auto value = setpoints::parseNumber(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(setpoints::fromUnits(c.field, *value, c.type), c.back) << c.field;
    }
}

TEST(SetpointBlock, ValuesOutsideTheCodeRangeAreRefusedNotWrapped) {
    const SensorType t = identity(0x17, 20, 4, 2, 3);
    // MaxCurrent scales by 1000, so 65.535 is the largest value accepted and one thousandth more
    // is refused. MaxVoltage scales by 10, so 6553.6 would need code 65536.
    EXPECT_EQ(setpoints::fromUnits(setpoints::MaxCurrent, 65.535, t), 65535);
    EXPECT_FALSE(setpoints::fromUnits(setpoints::MaxCurrent, 65.536, t));
    EXPECT_FALSE(setpoints::fromUnits(setpoints::MaxVoltage, 6553.6, t));
    EXPECT_FALSE(setpoints::fromUnits(setpoints::PowerActive, 1e12, t));
    EXPECT_FALSE(setpoints::fromUnits(setpoints::MaxVoltage, -1, t));
    // Only a point is accepted as the decimal separator, and an empty text is refused.
    EXPECT_FALSE(setpoints::parseNumber("1,5"));
    EXPECT_FALSE(setpoints::parseNumber(""));
    EXPECT_EQ(setpoints::parseNumber("1.5"), 1.5);
}

TEST(SetpointBlock, DelaysSnapToAnEighthAndStayWithinAByte) {
    // Delays snap to an eighth of a second. 1.3 snaps to 1.25, which is code 10 (1.25 × 8), and
    // 31.875 × 8 = 255 fills the byte.
    EXPECT_EQ(setpoints::snapDelay(1.3), 1.25);
    EXPECT_EQ(setpoints::delayCode(1.3), 10);
    EXPECT_EQ(setpoints::delayCode(31.875), 255);
    EXPECT_EQ(setpoints::delayCode(0), 0);
    EXPECT_FALSE(setpoints::delayCode(40));  // stored as a byte it would be 64: 8 s
    // Values above 31.875 are refused even when they lie close to it.
    EXPECT_FALSE(setpoints::delayCode(31.9));
    EXPECT_FALSE(setpoints::delayCode(-0.125));
    EXPECT_EQ(setpoints::delaySeconds(255), 31.875);
    // The delays sit at bytes 30 to 34, then at bytes 40 to 45.
    const int bytes[setpoints::kDelays] = {30, 31, 32, 33, 34, 40, 41, 42, 43, 44, 45};
    for (int i = 0; i < setpoints::kDelays; ++i) EXPECT_EQ(setpoints::delayByte(i), size_t(bytes[i]));
}

// Each TU owns three bytes from byte 18: two trigger mask bytes and a hold byte, so TU 2's hold
// byte is 23. Rows 0 to 6 use bits 0 to 6 of the first mask byte, and rows 7 to 14 use the second.
TEST(SetpointBlock, TriggerRowsSkipBitSevenOfTheFirstByte) {
    setpoints::Block b{};
    b[18] = 0x80;  // bit 7 of TU 1's first mask byte: no row
    for (int r = 0; r < setpoints::kTriggerRows; ++r) setpoints::setTrigger(b, 0, r, true);
    EXPECT_EQ(b[18], 0xFF);
    EXPECT_EQ(b[19], 0xFF);
    for (int r = 0; r < setpoints::kTriggerRows; ++r) setpoints::setTrigger(b, 0, r, false);
    // Clearing every row leaves the preset bit 7 untouched, because it belongs to no row.
    EXPECT_EQ(b[18], 0x80);
    EXPECT_EQ(b[19], 0x00);
    setpoints::setTrigger(b, 3, 7, true);  // TU 4, analog input 2 maximum: byte 1 bit 0
    EXPECT_EQ(b[28], 0x01);
    setpoints::setTrigger(b, 2, 14, true);  // TU 3, TC6: byte 1 bit 7
    EXPECT_EQ(b[25], 0x80);
    setpoints::setHoldTime(b, 1, 255);
    EXPECT_EQ(b[23], 255);
}

TEST(SetpointBlock, CapabilitiesByIdentity) {
    struct Case {
        SensorType type;
        bool fourth, analog1, analog2, delays;
    };
    // m3 gets one analog input and no fourth output or delays. Model 0x17 with range 20 and 2
    // inputs gets everything. With range 5 and no inputs it keeps the fourth output and the delays
    // but loses both analog inputs.
    const Case cases[] = {
        {identity(3, 5, 3, 1, 1), false, true, false, false},
        {identity(0x17, 20, 4, 2, 3), true, true, true, true},
        {identity(0x17, 5, 4, 0, 3), true, false, false, true},
    };
    for (const Case &c : cases) {
        const setpoints::Capabilities caps = setpoints::capabilities(c.type);
        EXPECT_EQ(caps.fourthOutput, c.fourth);
        EXPECT_EQ(caps.analog1, c.analog1);
        EXPECT_EQ(caps.analog2, c.analog2);
        EXPECT_EQ(caps.delays, c.delays);
        // A fourth-column analog box needs both conditions.
        EXPECT_EQ(setpoints::triggerEnabled(3, setpoints::MaxAnalog2, caps), c.fourth && c.analog2);
        // Row 9 is enabled for every identity.
        EXPECT_EQ(setpoints::triggerEnabled(0, 9, caps), true);  // TC1
    }
}

TEST(TuSettings, KindListKeepsItsMixedLetters) {
    EXPECT_STREQ(tu::kindEntry(0).text, "Нет Уставки");
    EXPECT_STREQ(tu::kindEntry(1).text, "Max ток");                    // Latin "Max"
    EXPECT_EQ(std::string(tu::kindEntry(10).text).substr(0, 1), "M");  // "Mин Частота": Latin M
    EXPECT_EQ(std::string(tu::kindEntry(10).text).substr(1, 2), "\u0438");
    EXPECT_EQ(std::string(tu::kindEntry(13).text), "\u0422S3");  // Cyrillic Т, Latin S
    // Entries 11 onward all map to kind 14, one entry per telesignal starting with TS1.
    const uint8_t kinds[tu::kEntries] = {0, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 14, 14, 14, 14, 14, 14, 14, 14};
    for (int e = 0; e < tu::kEntries; ++e) EXPECT_EQ(tu::kindEntry(e).kind, kinds[e]) << e;
}

TEST(TuSettings, ChoosingAndShowingSlots) {
    tu::Record slot{};
    slot[1] = 0x34;
    slot[2] = 0x12;
    // Byte 0 becomes kind 14 in the high nibble and slot index 4 in the low nibble, giving 0xE4.
    // Byte 1 becomes the telesignal index 2 (TS3), replacing the value's old low byte.
    tu::choose(slot, 4, 13);  // "ТS3" on slot 5
    EXPECT_EQ(slot[0], 0xE4);
    EXPECT_EQ(slot[1], 2);
    EXPECT_FALSE(tu::valueEnabled(slot));
    EXPECT_EQ(tu::entryOf(slot), 13);

    // Kind 7 has no list entry, and TS10 would be entry 20, past the list, so both show entry 0.
    // Kind 13 (0xD3) is entry 10.
    const tu::Record kind7 = {0x75, 1, 2, 3, 4, 1, 6, 7, 8};
    EXPECT_EQ(tu::entryOf(kind7), 0);  // no entry: "Нет Уставки"
    const tu::Record ts10 = {0xE0, 9, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(tu::entryOf(ts10), 0);
    const tu::Record minFrequency = {0xD3, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(tu::entryOf(minFrequency), 10);
    EXPECT_TRUE(tu::valueEnabled(minFrequency));
}

TEST(TuSettings, MaskBitsAndHold) {
    tu::Record logic{};
    // The Not mask uses bytes 1-2, And uses 3-4 and Or uses 5-6, each low byte first, so bit 15 of
    // Not is byte 2 bit 7. The hold time goes in byte 7.
    tu::setMaskBit(logic, tu::Mask::Not, 15, true);
    EXPECT_EQ(logic[2], 0x80);
    tu::setMaskBit(logic, tu::Mask::And, 0, true);
    EXPECT_EQ(logic[3], 0x01);
    tu::setMaskBit(logic, tu::Mask::Or, 8, true);
    EXPECT_EQ(logic[6], 0x01);
    EXPECT_TRUE(tu::maskBit(logic, tu::Mask::Or, 8));
    tu::setMaskBit(logic, tu::Mask::Not, 15, false);
    EXPECT_EQ(logic[2], 0);
    tu::setHoldTime(logic, tu::clampByte(300));
    EXPECT_EQ(logic[7], 255);
    // clampWord limits values to the range 0 to 65535.
    EXPECT_EQ(tu::clampWord(70000), 65535);
    EXPECT_EQ(tu::clampWord(-3), 0);
}

TEST(TuSettings, ClearAllKeepsTheBytesKeptAsRead) {
    tu::Slots slots{};
    tu::Logic logic{};
    for (auto &r : slots) r.fill(0xAB);
    for (auto &r : logic) r.fill(0xCD);
    // Slot records become their index with kind 0 in byte 0, with bytes 1-5 zeroed and 6-8 kept.
    // Logic records become 0xF0 plus their index, with bytes 1-7 zeroed and byte 8 kept.
    tu::clearAll(slots, logic);
    EXPECT_EQ(slots[3], (tu::Record{0x03, 0, 0, 0, 0, 0, 0xAB, 0xAB, 0xAB}));
    EXPECT_EQ(logic[2], (tu::Record{0xF2, 0, 0, 0, 0, 0, 0, 0, 0xCD}));
}

TEST(TuSettings, Commands) {
    // The flags become bits 0 to 3 (0x0D here), and values are clamped to a byte: 300 becomes 255
    // and -1 becomes 0. The first argument of tu18Command ends up in its last byte.
    EXPECT_EQ(tu::tuCommand({true, false, true, true}, {2, 300, -1, 5}), (tu::TuCommand{0x0D, 2, 255, 0, 5}));
    EXPECT_EQ(tu::tu18Command(1, {true, true, true, true}, {4, 5, 4, 5}), (tu::Tu18Command{0x0F, 4, 5, 4, 5, 0, 0, 1}));
}

TEST(SensorConfig, QuantityLayoutKeepsBitSevenOfByteOne) {
    // Byte 1 is 0x85 (bits 0, 2 and 7) and byte 2 is 0x41 (bits 0 and 6), which select quantities
    // 0, 2, 7 and 13. Bit 7 of byte 1 is no quantity and survives collect. The interval is read
    // low byte first: 0x012C is 300. Frame kind 2 is power entry 1.
    sensorcfg::ConfigBlock config = {0, 0x85, 0x41, 15, 30, 0x22, 0x33, 0x44, 0x55};
    sensorcfg::Frames frames = {2, 0x2C, 0x01};  // interval 300
    sensorcfg::View v = sensorcfg::view(config, frames, false);
    EXPECT_TRUE(v.quantities[0]);
    EXPECT_TRUE(v.quantities[2]);
    EXPECT_TRUE(v.quantities[7]);   // analog 2 maximum: byte 2 bit 0
    EXPECT_TRUE(v.quantities[13]);  // TC5: byte 2 bit 6
    EXPECT_EQ(v.powerEntry, 1);
    EXPECT_EQ(v.interval, 300);
    v.quantities.fill(false);
    v.fixPeriod = 255;
    sensorcfg::collect(v, config, frames);
    EXPECT_EQ(config, (sensorcfg::ConfigBlock{0, 0x80, 0x00, 255, 30, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(frames, (sensorcfg::Frames{2, 0x2C, 0x01}));  // the interval as read
}

TEST(SensorConfig, SlotLayoutUsesBytesOneTwoAndSix) {
    // The slot layout reads sets 0 to 15 from bytes 1 and 2, and telesignals from byte 6. Kind 9
    // has no power entry, so powerEntry is -1.
    sensorcfg::ConfigBlock config = {0, 0x01, 0x80, 0, 0, 0, 0x81, 0, 0};
    sensorcfg::Frames frames = {9, 0, 0};  // no entry for kind 9
    sensorcfg::View v = sensorcfg::view(config, frames, true);
    EXPECT_TRUE(v.sets[0]);
    EXPECT_TRUE(v.sets[15]);
    EXPECT_TRUE(v.telesignals[0]);
    EXPECT_TRUE(v.telesignals[7]);
    EXPECT_EQ(v.powerEntry, -1);
    v.sets[15] = false;
    v.telesignals[1] = true;
    sensorcfg::collect(v, config, frames);
    EXPECT_EQ(config[2], 0x00);
    EXPECT_EQ(config[6], 0x83);
    EXPECT_EQ(frames[0], 9);  // kept: the window asks for a kind before writing
}

TEST(SensorConfig, VerificationIgnoresTheSelectorByte) {
    const sensorcfg::ConfigBlock written = {7, 1, 2, 3, 4, 5, 6, 7, 8};
    sensorcfg::ConfigBlock read = written;
    read[0] = 0;
    // Byte 0 may differ between the two blocks, but any other byte must match.
    EXPECT_TRUE(sensorcfg::sameConfig(written, read));
    read[3] = 4;
    EXPECT_FALSE(sensorcfg::sameConfig(written, read));
}

}  // namespace
