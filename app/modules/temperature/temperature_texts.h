// The temperature controller's texts and entries without a window: the
// list lines of both reading formats, the reference and heater entries
// (which never wrap), and the periodic task's time texts.
//
// Any thread (pure functions and constants).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace pw::t7318 {

inline constexpr uint16_t TypeCode = 0x7318;
// The module has room for eight sensors; a larger count is read as eight.
inline constexpr size_t MaxSensors = 8;
inline constexpr size_t RecordSize = 10;  // addressed format, per sensor
inline constexpr uint32_t ReadTimeoutMs = 3000;
inline constexpr uint16_t MaxHeaterLevel = 1000;

// Sensors a reading asks for: the count, at most MaxSensors.
size_t sensorsToRead(uint8_t count);

// "01;28FF4C60911604;25.0000;OK": one line per record of 10 bytes.
QStringList addressedLines(const uint8_t *bytes, size_t sensors);
// "01; ;25.0000;OK": n temperatures, then the checksum bits (bit i = sensor i + 1).
QStringList compactLines(const uint8_t *bytes, size_t sensors);

// The reference code: trunc(celsius x 16); nothing when it leaves signed 16 bits.
std::optional<int16_t> referenceCode(double celsius);
// The heater level: trunc(value), 0 to 1000 (a larger value is 1000, a negative one 0).
uint16_t heaterLevel(double value);

// The sensor list's CSV: a heading, then the lines as they stand.
QByteArray listCsv(const QStringList &lines);

}  // namespace pw::t7318

namespace pw::task {

// "05/03/2004 09:07:03"
QString creationText(const QDateTime &created);
// "01:02:05" for 3725 s; the hours wrap at 24.
QString runningText(int64_t seconds);
// "\\host\user", each name cut to 31 characters.
QString creatorText(const QString &host, const QString &user);

}  // namespace pw::task
