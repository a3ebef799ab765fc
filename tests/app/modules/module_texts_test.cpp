// The module windows' texts without a display: the status looks, the
// analog input's value and mode lines, the discrete input's test state,
// module times under a time zone and the clock frame time.
#include <gtest/gtest.h>

#include <QString>
#include <cstdlib>
#include <ctime>

#include "modules/analog_input/analog_input_texts.h"
#include "modules/discrete_input/discrete_input_logic.h"
#include "modules/engine/status_looks.h"
#include "shell/services/cp1251.h"

using namespace pw;

namespace {
// toStdString yields UTF-8, so the results compare directly with this file's Cyrillic string
// literals.
std::string utf8(const QString &s) { return s.toStdString(); }

// Sets TZ for the scope.
class Zone {
public:
    // Saves whether TZ was set, and its value, before overriding it. tzset makes the C library
    // reread TZ, so local-time conversions use the test zone.
    explicit Zone(const char *tz) {
        const char *old = std::getenv("TZ");
        if (old) old_ = old;
        // had_ lets the destructor unset TZ when it was absent, instead of setting it to a
        // leftover value.
        had_ = old != nullptr;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~Zone() {
        // Restores or removes TZ, then calls tzset again so later tests do not keep the test zone.
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};
}  // namespace

TEST(StatusLooks, DiscreteInputStatusAndInputs) {
    // 0x81: the power reset shows the reset look, the processor reset a fault.
    const auto looks = statusLooks(0x81, kModuleStatus);
    EXPECT_EQ(looks[0], Look::Reset);
    EXPECT_EQ(looks[7], Look::Fault);
    for (int n = 1; n < 7; ++n) EXPECT_EQ(looks[static_cast<size_t>(n)], Look::Off);
    // 0x05 sets bits 0 and 2, which show Active; the clear bit 1 shows Off.
    const auto inputs = bitLooks(0x05);
    EXPECT_EQ(inputs[0], Look::Active);
    EXPECT_EQ(inputs[1], Look::Off);
    EXPECT_EQ(inputs[2], Look::Active);
}

TEST(StatusLooks, AnalogInputMakersTableLitWhileClear) {
    // Bit 4 shows Active while clear: 0x00 lights it and 0x10 puts it out. 0xC1 sets bits 0, 6 and
    // 7.
    EXPECT_EQ(statusLooks(0x00, kAnalogStatus2)[4], Look::Active);
    EXPECT_EQ(statusLooks(0x10, kAnalogStatus2)[4], Look::Off);
    const auto looks = statusLooks(0xC1, kAnalogStatus2);
    EXPECT_EQ(looks[0], Look::Fault);
    EXPECT_EQ(looks[6], Look::Active);
    EXPECT_EQ(looks[7], Look::Active);
}

TEST(AnalogInputTexts, ValueAndModeLines) {
    const struct {
        uint8_t mode, status1;
        int32_t value;
        const char *data, *mode_line;
        bool red;
    } cases[] = {
        {33, 0x00, 253, "Температура:      +25.3 C", "Режим Т (С)", false},
        {5, 0x80, 150000, "Напряжение:    150.000 mV", "Режим 640 mV  - превышен", true},
        {9, 0x00, 1, "ERROR", "Режим Err", false},
        {1, 0x00, -2500000, "Напряжение:     -2.500 V", "Режим 10 V", false},
        {16, 0x00, 12345, "Ток:     12.345 mA", "Режим 20 mA", false},
    };
    for (const auto &c : cases) {
        ai::Reading r;
        r.mode = c.mode;
        r.status1 = c.status1;
        r.value = c.value;
        const auto t = ai::readingTexts(r);
        EXPECT_EQ(utf8(t.data), c.data);
        EXPECT_EQ(utf8(t.mode), c.mode_line);
        EXPECT_EQ(t.exceeded, c.red);
    }
    EXPECT_EQ(ai::modeOf(9), nullptr);
    // Bytes 3 to 6 hold the value little-endian: 0x000249F0 = 131072 + 18688 + 240 = 150000. Byte
    // 2 is status2.
    const uint8_t reply[7] = {5, 0x80, 0x10, 0xF0, 0x49, 0x02, 0x00};
    const ai::Reading r = ai::readingOf(reply);
    EXPECT_EQ(r.value, 150000);
    EXPECT_EQ(r.status2, 0x10);
    // The type 0x7310 prints as its hex digits after VX, and version 1.5 is built from 1 and 5.
    EXPECT_EQ(utf8(ai::openedCaption(0x7310, 1, 5, 345)), "Аналоговый ввод VX7310, Версия 1.5, Серийный номер 345");
}

TEST(AnalogInputTexts, TableCsv) {
    std::array<int32_t, 256> values;
    values.fill(32767);
    values[0] = -100;
    values[1] = 41821;
    // Values of 32767 leave the value cell empty, as in row 2. Temperatures start at -10 and rise
    // by 5, so row 255 is -10 + 255 × 5 = 1265. The 257 line ends are the header plus 256 rows.
    const QByteArray csv = ai::tableCsv(-10, 5, values);
    EXPECT_TRUE(
        csv.startsWith(pw::toCp1251(QStringLiteral("N;Температура;мкВ\r\n0;-10;-100\r\n1;-5;41821\r\n2;0;\r\n"))));
    EXPECT_TRUE(csv.endsWith("255;1265;\r\n"));
    EXPECT_EQ(csv.count("\r\n"), 257);
}

TEST(DiscreteInputTexts, TestStateAndReading) {
    // The low byte comes first: 0x0102 prints 0x02, then 0x01.
    EXPECT_EQ(utf8(di::testStateText(0x0102)), "00000010,00000001");
    EXPECT_EQ(utf8(di::testStateText(0)), "00000000,00000000");
    DiscreteInputData d{};
    d.Inputs[0] = 0x05;
    d.Inputs[1] = 0x01;
    d.Inputs[9] = 0x81;
    d.Counters[4] = 0x10;
    d.Counters[7] = 0x01;
    const di::Reading r = di::readingOf(d);
    // Counters[4..7] form counters[1] little-endian: 0x10 at byte 4 and 0x01 at byte 7 give
    // 0x01000010.
    EXPECT_EQ(r.counters[1], 0x01000010u);
    EXPECT_EQ(utf8(di::methodText(r.method)), "Прямой");
    EXPECT_EQ(utf8(di::methodText(1)), "Дребезг");
    // Times are 16-bit little-endian pairs ({5,0} is 5, {0,1} is 256). The last byte counts as
    // stability only when the flag is true.
    const uint8_t bounce[17] = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81};
    const auto b = di::bounceTimesOf(bounce, true);
    EXPECT_EQ(b.times[0], 5);
    EXPECT_EQ(b.times[1], 256);
    EXPECT_EQ(b.stability, 0x81);
    EXPECT_FALSE(di::bounceTimesOf(bounce, false).stability);
}

TEST(DiscreteInputTexts, ModuleTimesInTheLocalZone) {
    Zone zone("UTC-3");  // three hours ahead of UTC
    // Second 0 is 2000-01-01 00:00 UTC, shown as 3.0.0 under UTC-3. The fraction is in 1/256 s, so
    // 128 is 500 ms and 255 is 996 ms (996.09 truncated).
    EXPECT_EQ(utf8(*di::moduleTimeText(0, 128)), "1 Январь 2000 : 3.0.0:500");
    EXPECT_EQ(di::fractionMilliseconds(255), 996);
    EXPECT_EQ(utf8(*di::moduleTimeText(0, 255)), "1 Январь 2000 : 3.0.0:996");
    // Past 2038: 2100-03-01 00:00:00 UTC is 3160857600 s after 2000.
    EXPECT_EQ(utf8(*di::moduleTimeText(3160857600u)), "1 Март 2100 : 3.0.0");
    EXPECT_EQ(utf8(*di::moduleTimeText(0xFFFFFFFFu)), "7 Февраль 2136 : 9.28.15");
    // The record is the input byte, four seconds bytes, then the fraction. Columns 1 to 8 are the
    // input bits (0x05 gives 1, 0, 1) and column 9 is the time.
    const auto row = di::journalRow(0, di::journalRecordOf(std::array<uint8_t, 6>{0x05, 0, 0, 0, 0, 128}.data()));
    ASSERT_TRUE(row);
    EXPECT_EQ(utf8((*row)[0]), "1");
    EXPECT_EQ(utf8((*row)[1]), "1");
    EXPECT_EQ(utf8((*row)[2]), "0");
    EXPECT_EQ(utf8((*row)[3]), "1");
    EXPECT_EQ(utf8((*row)[9]), "1 Январь 2000 : 3.0.0:500");
    EXPECT_EQ(utf8(di::journalSizeText(0, 12)), "0 из 12");
}

TEST(DiscreteInputTexts, JournalCsv) {
    Zone zone("UTC-3");
    // Each record is inputs, seconds, fraction. 60 s shows as 3.1.0, and 0x80 lights input 8.
    const std::vector<di::JournalRecord> records = {{0x05, 0, 128}, {0x80, 60, 0}};
    const QByteArray csv = di::journalCsv(records);
    const QByteArray expected =
        pw::toCp1251(QStringLiteral("N;Вход 1;Вход 2;Вход 3;Вход 4;Вход 5;Вход 6;Вход 7;Вход 8;Таймерная метка\r\n"
                                    "1;1;0;1;0;0;0;0;0;1 Январь 2000 : 3.0.0:500\r\n"
                                    "2;0;0;0;0;0;0;0;1;1 Январь 2000 : 3.1.0:0\r\n"));
    EXPECT_EQ(csv, expected);
    // The byte after "N;" is the first letter of the header, checked to confirm Windows-1251
    // rather than UTF-8.
    EXPECT_EQ(static_cast<uint8_t>(csv[2]), 0xC2);  // "В" in Windows-1251
}

TEST(DiscreteInputTexts, FrameTime) {
    // Doubling the speed halves the time. Zero gives the same 18.75 ms as 9600.
    EXPECT_DOUBLE_EQ(di::frameTimeMs(19200), 9.375);
    EXPECT_DOUBLE_EQ(di::frameTimeMs(0), 18.75);
    EXPECT_DOUBLE_EQ(di::frameTimeMs(9600), 18.75);
}
