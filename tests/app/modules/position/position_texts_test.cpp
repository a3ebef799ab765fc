// The position indicator's reply and the adjustment kinds' texts.
#include <gtest/gtest.h>

#include "modules/position/position_texts.h"

using namespace pw;

// Bytes 0 to 3 of the reply land in actual, count, absolute and code in that order, as the values
// 5, 12, 17 and 9 show. With count 12 and absolute 17, the gauge maximum is 17, so a position
// beyond the count still fits on the gauge.
TEST(PositionReply, FieldsGaugeAndStatus) {
    const uint8_t reply[10] = {5, 12, 17, 9, 0, 0, 0, 0, 0, 0x40};
    const pir::Reading r = pir::readingOf(reply);
    EXPECT_EQ(r.actual, 5);
    EXPECT_EQ(r.count, 12);
    EXPECT_EQ(r.absolute, 17);
    EXPECT_EQ(r.code, 9);
    EXPECT_EQ(pir::gaugeMaximum(r), 17);  // the larger of bytes 1 and 2
    // The reply's one remaining nonzero byte is 0x40, which has only bit 6 set. So index 6 alone
    // comes out as Fault.
    const auto looks = statusLooks(r.status, pir::kStatus);
    EXPECT_EQ(looks[6], Look::Fault);  // "Ошибка положения"
    // Indices 0 to 5 must stay Off. The streamed n names the index that failed.
    for (size_t n = 0; n < 6; ++n) EXPECT_EQ(looks[n], Look::Off) << n;
    // A bare 0x01 lights index 0 with the Reset look rather than Fault, so kStatus gives each bit
    // its own look.
    EXPECT_EQ(statusLooks(0x01, pir::kStatus)[0], Look::Reset);
}

// Each row gives a kind, an eight-byte reply and the four texts viewOf must produce. Byte 0 picks
// the range and byte 3 the state. The data field shows the trailing bytes little-endian in hex:
// two bytes for Voltage (0x34, 0x12 give "1234"), four for Current, none for Frequency.
TEST(AdjustmentKinds, ValueRangeAndStateTexts) {
    struct Case {
        adj::Kind kind;
        std::array<uint8_t, 8> reply;
        const char *value, *range, *state, *data;
    };
    // Rows with shorter initialisers are zero-filled by std::array. That is why the Voltage row
    // without data bytes shows "0000".
    const Case cases[] = {
        {adj::Kind::Frequency, {0, 0xF4, 0x01, 1}, "50.000", "47.5-52.5 Hz", "Конец", ""},
        {adj::Kind::Frequency, {1, 0xF4, 0x01, 0}, "50.000", "45.0-55.0 Hz", "Начало", ""},
        // A range byte it does not know: no value.
        {adj::Kind::Frequency, {2, 0xF4, 0x01, 2}, "", "Не понял!", "Не понял!", ""},
        {adj::Kind::Voltage, {1, 0xD4, 0x03, 0, 0x34, 0x12}, "125.000", "75-125V", "Начало", "1234"},
        {adj::Kind::Voltage, {0, 0xD4, 0x03, 7}, "125.000", "0-125V", "Не понял!", "0000"},
        {adj::Kind::Current,
         {0, 0xD4, 0x03, 2, 0x78, 0x56, 0x34, 0x12},
         "1.000",
         "Ток 0-1А",
         "Установка 0",
         "12345678"},
        {adj::Kind::Current, {1, 0xD4, 0x03, 1}, "1.000", "", "Конец", "00000000"},
    };
    // The five-ampere choice is state shared by every viewOf and dataLabel call. It is set off
    // here so the Current rows do not depend on an earlier test.
    adj::setFiveAmpRange(false);
    for (const Case &c : cases) {
        const adj::View v = adj::viewOf(c.kind, c.reply.data());
        // Several rows share a kind, so the failure message also prints byte 0.
        EXPECT_EQ(v.value.toStdString(), c.value) << int(c.kind) << " " << int(c.reply[0]);
        EXPECT_EQ(v.range.toStdString(), c.range) << int(c.kind);
        EXPECT_EQ(v.state.toStdString(), c.state) << int(c.kind);
        EXPECT_EQ(v.data.toStdString(), c.data) << int(c.kind);
    }
}

// The same reply {0, 0xD4, 0x03, 2} that reads "1.000" under the one-ampere range reads "5.000"
// once setFiveAmpRange(true) is called. Both the range text and the data label follow the choice.
TEST(AdjustmentKinds, CurrentRangeIsOneChoiceForTheRun) {
    const uint8_t reply[8] = {0, 0xD4, 0x03, 2};
    adj::setFiveAmpRange(false);
    EXPECT_EQ(adj::dataLabel(adj::Kind::Current).toStdString(), "Ток 0-1А");
    adj::setFiveAmpRange(true);
    const adj::View v = adj::viewOf(adj::Kind::Current, reply);
    EXPECT_EQ(v.value.toStdString(), "5.000");
    EXPECT_EQ(v.range.toStdString(), "Ток 0-5А");
    EXPECT_EQ(adj::dataLabel(adj::Kind::Current).toStdString(), "Ток 0-5А");
    // The other kinds do not follow it.
    EXPECT_EQ(adj::dataLabel(adj::Kind::Voltage).toStdString(), "Напряжение V");
    // The choice is process-wide, so it is turned off again to keep it from leaking into later
    // tests.
    adj::setFiveAmpRange(false);
}

// Current and Voltage map to the same module type, and Frequency to a different one. modelOf and
// captionOf give the texts the window shows.
TEST(AdjustmentKinds, ModulesAndCaptions) {
    EXPECT_EQ(adj::typeOf(adj::Kind::Frequency), 0x7354);
    EXPECT_EQ(adj::typeOf(adj::Kind::Current), 0x7355);
    EXPECT_EQ(adj::typeOf(adj::Kind::Voltage), 0x7355);
    EXPECT_EQ(adj::modelOf(adj::Kind::Frequency).toStdString(), "VX7354");
    EXPECT_EQ(adj::captionOf(adj::Kind::Voltage).toStdString(), "Подстройка датчика напряжения");
}
