// The temperature controller's list lines in both formats, the entries
// that must not wrap, and the periodic task's texts.
#include <gtest/gtest.h>

#include <QDateTime>

#include "modules/temperature/temperature_texts.h"

using namespace pw;

// Each record is ten bytes. Bytes 0 to 1 hold the temperature in sixteenths of a degree,
// little-endian, so 0x0190 = 400 gives 25.0. Bytes 2 to 8 print as hex. Byte 9 gives OK for 1 and
// ERR for 0. The line number is the record's position plus one.
TEST(TemperatureLines, AddressedRecords) {
    const uint8_t records[20] = {0x90, 0x01, 0x28, 0xFF, 0x4C, 0x60, 0x91, 0x16, 0x04, 1,
                                 0xF8, 0xFF, 0x28, 0x01, 0x02, 0x03, 0x04, 0x05, 0x0A, 0};
    const QStringList lines = t7318::addressedLines(records, 2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(), "01;28FF4C60911604;25.0000;OK");
    // A negative temperature (-0.5) and a bad checksum.
    EXPECT_EQ(lines[1].toStdString(), "02;2801020304050A;-0.5000;ERR");
}

// Three two-byte temperatures are followed by one byte of checksum bits. 0x0188 = 392 gives 24.5.
// The final 0x05 sets bits 0 and 2, so sensors 1 and 3 are OK and sensor 2 is ERR. The address
// field is a single space.
TEST(TemperatureLines, CompactRecordsTakeTheChecksumBits) {
    const uint8_t bytes[7] = {0x90, 0x01, 0x88, 0x01, 0x00, 0x00, 0x05};
    const QStringList lines = t7318::compactLines(bytes, 3);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].toStdString(), "01; ;25.0000;OK");
    EXPECT_EQ(lines[1].toStdString(), "02; ;24.5000;ERR");
    EXPECT_EQ(lines[2].toStdString(), "03; ;0.0000;OK");
}

// Counts above eight are capped at eight, and smaller counts pass unchanged.
TEST(TemperatureLines, AtMostEightSensorsAreRead) {
    EXPECT_EQ(t7318::sensorsToRead(0), 0u);
    EXPECT_EQ(t7318::sensorsToRead(3), 3u);
    EXPECT_EQ(t7318::sensorsToRead(8), 8u);
    EXPECT_EQ(t7318::sensorsToRead(10), 8u);
    EXPECT_EQ(t7318::sensorsToRead(255), 8u);
}

// The code is sixteenths of a degree. 21.5 gives 344, -10.25 gives -164 and 2047.9375 gives 32767.
// 2048 would need 32768 and gives nullopt. 21.53 gives 344.48, which comes back as 344.
TEST(TemperatureEntries, ReferenceStaysWithinSigned16Bits) {
    struct Case {
        double celsius;
        std::optional<int16_t> code;
    };
    const Case cases[] = {{21.5, 344},          {-10.25, -164},          {2047.9375, 32767}, {-2048, -32768},
                          {2048, std::nullopt}, {-2048.1, std::nullopt}, {21.53, 344}};
    for (const Case &c : cases) EXPECT_EQ(t7318::referenceCode(c.celsius), c.code) << c.celsius;
}

// Values clamp to 0..1000 and fractions drop, so 999.9 gives 999.
TEST(TemperatureEntries, HeaterLevelIsClampedNotWrapped) {
    const std::pair<double, uint16_t> cases[] = {{1500, 1000}, {1000, 1000}, {999.9, 999}, {0, 0}, {-5, 0}};
    for (const auto &[value, level] : cases) EXPECT_EQ(t7318::heaterLevel(value), level) << value;
}

// Running time wraps at a day: 86461 seconds shows as 00:01:01. The expected creator text is
// \\bench\ivan once the C escapes are undone. A 40-character host is cut to 31, giving 2 + 31 + 1
// + 1 = 35 characters.
TEST(TaskTexts, CreationAndRunningTime) {
    EXPECT_EQ(task::creationText(QDateTime(QDate(2004, 3, 5), QTime(9, 7, 3))).toStdString(), "05/03/2004 09:07:03");
    const std::pair<int64_t, const char *> running[] = {
        {0, "00:00:00"}, {3725, "01:02:05"}, {86399, "23:59:59"}, {86400 + 61, "00:01:01"}};
    for (const auto &[seconds, text] : running) EXPECT_EQ(task::runningText(seconds).toStdString(), text) << seconds;
    EXPECT_EQ(task::creatorText(QStringLiteral("bench"), QStringLiteral("ivan")).toStdString(), "\\\\bench\\ivan");
    EXPECT_EQ(task::creatorText(QString(40, u'h'), QStringLiteral("u")).size(), 2 + 31 + 1 + 1);
}
