// What the discrete input module's windows show, without a widget: the
// inputs and counters of a reading, the bounce times, the test state text,
// the module time texts of the journal, clock and fixed data, the journal
// records and the clock write's frame time. Also the version rule of the
// functions that came with program version 242.
//
// Any thread (pure functions and constants).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "io5309.h"

namespace pw::di {

inline constexpr uint16_t TypeCode = 0x7302;
QString typeName();  // "Дискретный ввод:8 каналов,4 счетчика"

// Bounce times come from program version 15; the clock, journal, fixed
// data and the 17-byte bounce reply from 242.
constexpr bool supportsBounceTimes(uint8_t softVersion) { return softVersion > 14; }
constexpr bool isVersion242(uint8_t softVersion) { return softVersion > 241; }
QString versionTooOld();  // "Поддерживается для програмной версии USO >= 242"

// One reading (vx7302GetData).
struct Reading {
    uint8_t inputs = 0;
    uint8_t changes = 0;
    uint8_t method = 0;
    uint8_t status = 0;
    std::array<uint32_t, 4> counters{};
};
Reading readingOf(const DiscreteInputData &data);
QString methodText(uint8_t method);  // "Дребезг" when not 0, else "Прямой"

// Bounce times of inputs 1 to 8 and, in the 17-byte reply, the stability bits.
struct BounceTimes {
    std::array<uint16_t, 8> times{};
    std::optional<uint8_t> stability;
};
BounceTimes bounceTimesOf(const uint8_t *reply, bool withStability);

// The test state: bits 8 down to 1, ",", bits 16 down to 9 (0x0102 ->
// "00000010,00000001").
QString testStateText(uint16_t state);

// A module time (seconds since 2000-01-01 UTC) in the computer's local
// time: "1 Январь 2000 : 3.0.0". 64-bit, so times after 2038 keep their
// date; nothing when the date cannot be built.
std::optional<QString> moduleTimeText(uint32_t seconds);
// With the fraction in 1/256 s: ":" and the milliseconds (0 to 996).
std::optional<QString> moduleTimeText(uint32_t seconds, uint8_t fraction);
int fractionMilliseconds(uint8_t fraction);
// The computer's local time: "16 Декабрь 2026 : 19.3.5:250".
QString computerTimeText(const QDateTime &local);
QString timeFormatError();  // "Ошибка формата времени"

// A journal record: the inputs after the change and its time.
struct JournalRecord {
    uint8_t inputs = 0;
    uint32_t seconds = 0;
    uint8_t fraction = 0;
};
JournalRecord journalRecordOf(const uint8_t *bytes);  // 6 bytes
// The grid row of record k: k + 1, the eight inputs "1"/"0", the time.
std::optional<std::array<QString, 10>> journalRow(int k, const JournalRecord &r);
QStringList journalHeader();
// "12 из 12"
QString journalSizeText(uint8_t size, uint8_t emergency);
// The journal as a CSV file for Windows computers: the header row, then a
// row a record (fields separated by ';'), Windows-1251, CR LF. A record
// whose time cannot be written keeps an empty time field.
QByteArray journalCsv(const std::vector<JournalRecord> &records);

// The time a request frame (18 bytes of 10 bits) takes at a line speed;
// 0 counts as 9600 baud.
double frameTimeMs(uint32_t speed);

// The labels of counters 1 to 4: the inputs that feed them.
inline constexpr std::array<const char *, 4> CounterInputs = {"8", "7", "6", "5"};

}  // namespace pw::di
