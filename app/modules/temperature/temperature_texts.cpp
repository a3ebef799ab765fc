/*
 * Turns raw reading bytes into semicolon-separated list lines and clamps the user's reference and
 * heater entries to values the controller takes. It also formats the periodic task's creation
 * date, running time and creator texts.
 */
#include "modules/temperature/temperature_texts.h"

#include <cmath>
#include <limits>

namespace pw::t7318 {

namespace {
// Two bytes, low byte first, read as signed 16 bits in steps of 1/16 degree: 0x90 0x01 is 400, so
// 25.0 degrees, and 0xF0 0xFF is -16, so -1.0.
double celsiusOf(const uint8_t *bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8) * 0.0625; }
QString checkText(bool good) { return good ? QStringLiteral("OK") : QStringLiteral("ERR"); }
}  // namespace

size_t sensorsToRead(uint8_t count) { return count < MaxSensors ? count : MaxSensors; }

QStringList addressedLines(const uint8_t *bytes, size_t sensors) {
    QStringList lines;
    for (size_t i = 0; i < sensors; ++i) {
        // Each 10-byte record holds the temperature in bytes 0 and 1, the sensor address in bytes
        // 2 to 8 printed as hex, and a check byte 9 where any non-zero value reads OK.
        const uint8_t *r = bytes + i * RecordSize;
        lines << QString::asprintf("%.2d;%.2X%.2X%.2X%.2X%.2X%.2X%.2X;%3.4f;", static_cast<int>(i + 1), r[2], r[3],
                                   r[4], r[5], r[6], r[7], r[8], celsiusOf(r)) +
                     checkText(r[9] != 0);
    }
    return lines;
}

QStringList compactLines(const uint8_t *bytes, size_t sensors) {
    QStringList lines;
    // Compact layout: n pairs of temperature bytes, then one byte of check bits right after them,
    // so n is at most eight for each sensor to have a bit.
    const uint8_t bits = bytes[2 * sensors];
    for (size_t i = 0; i < sensors; ++i)
        lines << QString::asprintf("%.2d; ;%3.4f;", static_cast<int>(i + 1), celsiusOf(bytes + 2 * i)) +
                     checkText((bits >> i) & 1);
    return lines;
}

std::optional<int16_t> referenceCode(double celsius) {
    // Truncated, not rounded: 25.03 gives 400.48 and so 400. NaN and infinities fail isfinite and
    // give nothing.
    const double code = std::trunc(celsius * 16);
    if (!std::isfinite(code) || code < std::numeric_limits<int16_t>::min() ||
        code > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(code);
}

uint16_t heaterLevel(double value) {
    // Written as !(value > 0) so that NaN also gives 0.
    if (!(value > 0)) return 0;
    if (value >= MaxHeaterLevel) return MaxHeaterLevel;
    return static_cast<uint16_t>(value);
}

QByteArray listCsv(const QStringList &lines) {
    // Each line becomes Latin-1 bytes followed by CRLF.
    QByteArray out = "N;Address;T;CRC\r\n";
    for (const QString &line : lines) out += line.toLatin1() + "\r\n";
    return out;
}

}  // namespace pw::t7318

namespace pw::task {

QString creationText(const QDateTime &created) {
    const QDate d = created.date();
    const QTime t = created.time();
    return QString::asprintf("%.2d/%.2d/%.d %.2d:%.2d:%.2d", d.day(), d.month(), d.year(), t.hour(), t.minute(),
                             t.second());
}

QString runningText(int64_t seconds) {
    // Negative elapsed time shows as 00:00:00. 90061 s gives 25 hours, which wraps to 01, so the
    // text is 01:01:01.
    if (seconds < 0) seconds = 0;
    return QString::asprintf("%.2d:%.2d:%.2d", static_cast<int>(seconds / 3600 % 24),
                             static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

QString creatorText(const QString &host, const QString &user) {
    return QStringLiteral("\\\\") + host.left(31) + u'\\' + user.left(31);
}

}  // namespace pw::task
