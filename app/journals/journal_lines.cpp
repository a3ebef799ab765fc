/*
 * Decodes raw journal records into semicolon-separated text lines and splits those lines back into
 * table cells. journalRecordLines first asks journalLayoutProblem, which compares
 * journalRecordSizeNeeded with the device's record size. Only then does it hand the record to the
 * formatter for that journal. The formatters read little-endian integers at fixed offsets and
 * device times of 8 bytes. JournalContext picks the layout: model, soft version, frame type,
 * period, stamp and tariff count.
 */
#include "journals/journal_lines.h"

#include "shell/services/date_texts.h"
#include "shell/services/text.h"

namespace pw {

namespace {

constexpr uint8_t kModel18 = 0x18;
// Added to times the device counts from 2000, to get the seconds since 1970 that xTime1970SysTime
// takes.
constexpr uint32_t kSecondsTo2000 = 946684800;
constexpr size_t kSensorTimeSize = 8;
constexpr size_t kEnergyDateSize = 3;    // year - 2000, month, day
constexpr size_t kEnergyBlockSize = 16;  // four u32 energies
constexpr size_t kFlashRecord = 10, kCrashRecord = 16, kPowerLimitRecord = 16;
// 17 bytes: the two times are at offsets 0 and 9, and byte 8 between them is not read.
constexpr size_t kOnOffRecord = 9 + kSensorTimeSize;  // two SensorTimes, at 0 and at 9
// 20 bytes: a 3-byte date, a tariff byte at offset 3, and four u32 energies from offset 4.
constexpr size_t kOldEnergyRecord = 4 + 4 * 4;        // date, tariff, four energies

// Little-endian readers; u32 is built from two u16 halves, and u24 reads the 3-byte values of
// newer slices.
uint16_t u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u24(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
uint32_t u32(const uint8_t *p) { return uint32_t(u16(p)) | uint32_t(u16(p + 2)) << 16; }

// Copies 8 bytes into a SensorTime and converts it to calendar time.
SysTime sensorTimeAt(const uint8_t *p) {
    SensorTime device{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
    SysTime calendar{};
    xSensorTimeSysTime(&device, &calendar);
    return calendar;
}

SysTime unixTime(int64_t seconds) {
    SysTime t{};
    xTime1970SysTime(&t, seconds, 1);
    return t;
}

// Indices are zero-based but printed one-based and five wide: index 0 becomes "    1; ".
QString indexPrefix(uint32_t index) { return QString::asprintf("%5d; ", int(index + 1)); }

// Newer slice layout: a u32 time, 3-byte values and a status byte. It applies to model 0x18 or to
// any model from soft 10.
bool newerSlices(const JournalContext &c) { return c.model == kModel18 || c.softVersion > 9; }

// Journal 5.
QString flashLine(const uint8_t *r, uint32_t index) {
    // Record: r[0] is the operation code and r[1..8] the time; byte 9 is not read.
    return indexPrefix(index) + flashOperationName(r[0]) + QStringLiteral("; ") + longDateTimeText(sensorTimeAt(r + 1));
}

// Journal 4.
QString crashValueText(const JournalContext &c, uint8_t situation, uint16_t code) {
    // Model 0x18 prints the raw code as a signed 16-bit number with no unit; the other models
    // scale it according to the situation.
    if (c.model == kModel18) return QString::number(int16_t(code));
    QString number, unit;
    // For situations not listed, the number and unit stay empty, so the value text is a lone
    // space.
    switch (situation) {
        case 1:
            number = QString::asprintf("%1.3f", double(datGetTrueCurrent(code)));
            unit = QStringLiteral("A");
            break;
        case 2:
        case 3:
            number = QString::asprintf("%3.1f", double(datGetTrueVoltage(code)));
            unit = QStringLiteral("V");
            break;
        case 4:
            number = QString::asprintf("%3.1f", double(datGetTruePowerActive(int16_t(code))));
            unit = QStringLiteral("W");
            break;
        case 5:
            number = QString::asprintf("%3.1f", double(datGetTruePowerReactive(int16_t(code))));
            unit = QStringLiteral("WAr");
            break;
        case 6:
        case 7:
        case 9:
        case 10:
            // The analog inputs scale by their range, as the measurement
            // display does: the model alone gives 0 on every "-17".
            number = QString::asprintf("%1.2f", double(datGetTrueAnalogCurrent(code, c.model, c.analogType)));
            unit = QStringLiteral("mA");
            break;
        default:
            break;
    }
    return number + QStringLiteral(" ") + unit;
}

QString crashLine(const JournalContext &c, const uint8_t *r, uint32_t index) {
    const bool model18 = c.model == kModel18;
    QString stamp = dateTimeMsText(sensorTimeAt(r + 1));
    // The byte after the time, r[9], is appended in hex only for model 0x18 or for model 0x17 from
    // soft 20.
    if (model18 || (c.model == 0x17 && c.softVersion > 19)) stamp += QString::asprintf(",%02X", r[9]);
    // From soft 10, models other than 0x18 pass 4 instead of their own model to the frequency
    // scaling.
    const uint32_t frequencyModel = !model18 && c.softVersion > 9 ? 4u : c.model;
    // Model 0x18 uses all 8 bits of r[10] and r[11]; other models use the low 4 bits of r[10] and
    // the top 6 bits of r[11].
    const QString outputs = model18 ? bitsLsbFirst(r[10], 8) : bitsLsbFirst(r[10] & 0x0F, 4);
    const QString inputs = model18 ? bitsLsbFirst(r[11], 8) : bitsLsbFirst(r[11] >> 2, 6);
    // Layout: situation at 0, time at 1..8, extra byte at 9, outputs at 10, inputs at 11, value
    // word at 12 and frequency word at 14, which fills the 16 bytes.
    return indexPrefix(index) + situationName(r[0], model18) + QStringLiteral("; ") + stamp + QStringLiteral("   ; ") +
           crashValueText(c, r[0], u16(r + 12)) + QStringLiteral(";") +
           QString::asprintf("%2.3f", double(datGetTrueFreq(u16(r + 14), frequencyModel))) + QStringLiteral(";") +
           QStringLiteral("TУ:%1 TC:%2").arg(outputs, inputs);
}

// Journals 9 to 12.
QString energyDateText(uint8_t journal, const uint8_t *date) {
    // date[0] is the year minus 2000, date[1] the month and date[2] the day. Journal 9 prints the
    // full date, journal 10 the month and year, and journals 11 and 12 the year only.
    const int year = 2000 + date[0];
    switch (journal) {
        case 9:
            return QString::asprintf(" %.2d ", date[2]) + monthGenitive(date[1]) +
                   QString::asprintf(" %d года; ", year);
        case 10:
            return QStringLiteral(" ") + monthNominative(date[1]) + QString::asprintf(" %d года; ", year);
        default:
            return QString::asprintf(" %d год; ", year);
    }
}

// Four u32 counts in tenths, left-aligned ten wide: 12345 prints as "1234.5".
QString energiesText(const uint8_t *block) {
    return QString::asprintf("%-10.1f;%-10.1f;%-10.1f;%-10.1f", u32(block) * 0.1, u32(block + 4) * 0.1,
                             u32(block + 8) * 0.1, u32(block + 12) * 0.1);
}

QStringList energyLines(const JournalContext &c, const uint8_t *r, size_t size, uint32_t index) {
    // Old layout, one line: the tariff byte r[3] is printed except for journal 12, then the date,
    // then the energies from offset 4.
    if (!journalNeedsTariffCount(c)) {
        QString line = indexPrefix(index);
        if (c.journal != 12) line += QString::asprintf(" %.2d;", r[3]);
        return {line + energyDateText(c.journal, r) + energiesText(r + 4)};
    }
    QStringList lines;
    // New layout: a 3-byte date, then one 16-byte block per tariff. A record of 67 bytes holds 4
    // blocks, and with T = 6 only 4 lines are made. An unread T of -1 gives no lines.
    const size_t blocks = (size - kEnergyDateSize) / kEnergyBlockSize;
    const size_t tariffs = c.tariffs < 0 ? 0 : std::min<size_t>(size_t(c.tariffs), blocks);
    for (size_t t = 1; t <= tariffs; ++t)
        lines << indexPrefix(index) + QString::asprintf(" %.2d;", int(t)) + energyDateText(c.journal, r) +
                     energiesText(r + kEnergyDateSize + (t - 1) * kEnergyBlockSize);
    return lines;
}

// Journal 13.
QString minuteText(const uint8_t *p) {
    // The five bytes are year minus 2000, month, day, hour and minute.
    return QString::asprintf(" %.2d ", p[2]) + monthGenitive(p[1]) +
           QString::asprintf(" %d года, %.2d:%.2d; ", 2000 + p[0], p[3], p[4]);
}

// Record: start minute at 0, end minute at 5, r[11] under "Тр", r[10] under "Зона", and the power
// as a u32 at 12.
QString powerLimitLine(const uint8_t *r, uint32_t index) {
    return indexPrefix(index) + QString::number(r[11]) + QStringLiteral("; ") + QString::number(r[10]) +
           QStringLiteral("; ") + minuteText(r) + minuteText(r + 5) +
           QString::asprintf("%3.1f", double(datGetTrueMagazinePower(u32(r + 12)))) + QStringLiteral(" W");
}

// Journal 1.
QString sliceLine(const JournalContext &c, const uint8_t *r, uint32_t index) {
    // The value count is 1, 2 or 4 here, because journalLayoutProblem rejects frame types giving
    // 0.
    const int values = sliceValueCount(c.frameType);
    QStringList texts;
    bool on = false, tc = false;
    QString time;
    if (newerSlices(c)) {
        // Seconds since 2000 at 0, values of 3 bytes from offset 4, and a status byte after them
        // (bit 1 on, bit 0 TC). Frame type 3 thus needs 4 + 12 + 1 = 17 bytes.
        time = QStringLiteral(" ") + dateTimeText(unixTime(int64_t(u32(r)) + kSecondsTo2000)) + QStringLiteral(";");
        for (int v = 0; v < values; ++v) {
            const uint32_t code = u24(r + 4 + 3 * v);
            // A kpp1 of 0 prints the raw code; otherwise code 5000 with kpp1 10 gives 5000 / 10 *
            // 0.1 = 50.000.
            const double value = c.kpp1 == 0 ? double(code) : double(code) / c.kpp1 * 0.1;
            texts << QString::asprintf("%3.3f", value);
        }
        const uint8_t status = r[4 + 3 * values];
        on = status & 0x02;
        tc = status & 0x01;
    } else {
        const uint8_t *codes = r;
        // Older slices: from soft 4 a u32 time precedes the u16 values; before soft 4 the values
        // start at offset 0.
        if (c.softVersion >= 4) {
            time = QStringLiteral(" ") + dateTimeText(unixTime(int64_t(u32(r)) + kSecondsTo2000)) + QStringLiteral(";");
            codes += 4;
        } else {
            // No time in the record: record 0 is the newest and ends at the
            // journal's time stamp, each older one a period before.
            const int64_t seconds = int64_t(c.stampSeconds) - int64_t(index) * c.periodMinutes * 60;
            time = QStringLiteral(" ") + dateTimeMsText(unixTime(seconds)) + QStringLiteral(";");
        }
        for (int v = 0; v < values; ++v) {
            uint16_t code = u16(codes + 2 * v);
            // Bits 15 and 14 of the first value are the on and TC flags and are masked off before
            // scaling: 0xC123 sets both flags and scales 0x0123.
            if (v == 0) {
                on = code & 0x8000;
                tc = code & 0x4000;
                code &= 0x3FFF;
            }
            texts << QString::asprintf("%3.1f", double(datGetTrueMagazinePower(code)));
        }
    }
    // For example "    1; OK; <time>; v1; v2"; the status text brings its own ';'.
    return indexPrefix(index) + sliceStatusText(on, tc) + time + QStringLiteral(" ") + texts.join(QStringLiteral("; "));
}

}  // namespace

// The frame type, period, stamp and tariffs keep their defaults; the caller fills them after
// reading the device.
JournalContext journalContext(uint8_t journal, const SensorType &type) {
    JournalContext c;
    c.journal = journal;
    c.model = type.ModelNumber;
    c.softVersion = type.SoftVersion;
    c.kpp1 = ipcGetKpp1(&type);
    c.analogType = type.AnalogCurrent;
    return c;
}

bool journalViewable(uint8_t journal) {
    return journal == 1 || journal == 4 || journal == 5 || (journal >= 9 && journal <= 15);
}

bool journalNeedsTariffCount(const JournalContext &c) {
    return c.journal >= 9 && c.journal <= 12 && c.softVersion >= 10;
}

std::array<QString, 6> journalCaptions(uint8_t journal) {
    switch (journal) {
        case 1:
            return {"FB", "Дата", "Потребленная", "Возвращенная", "Индуктивная", "Емкостная"};
        case 4:
            return {"Аварийная ситуация", "Дата фиксации", "Данные", "Hz", "TC и ТУ", ""};
        case 5:
            return {"Зафиксированная операция", "Дата фиксации", "", "", "", ""};
        case 9:
        case 10:
        case 11:
        case 12:
            return {"Тр", "Дата", "Потребленная", "Возвращенная", "Индуктивная", "Емкостная"};
        case 13:
            return {"Тр", "Зона", "Начало", "Конец", "Мощность", ""};
        case 14:
            return {"Выключение", "Включение", "", "", "", ""};
        case 15:
            return {"До корректировки", "После корректировки", "", "", "", ""};
        default:
            return {};
    }
}

std::array<bool, 6> journalColumnsShown(const JournalContext &c) {
    std::array<bool, 6> shown{true, true, true, true, true, true};
    // Value columns 2..5 beyond the count are hidden: frame type 1 leaves only column 2 shown, and
    // an unknown frame type hides all four.
    if (c.journal == 1)
        for (int v = std::max(sliceValueCount(c.frameType), 0); v < 4; ++v) shown[2 + v] = false;
    return shown;
}

int sliceValueCount(uint8_t frameType) {
    switch (frameType) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return 4;
        default:
            return 0;
    }
}

size_t journalRecordSizeNeeded(const JournalContext &c) {
    switch (c.journal) {
        case 1: {
            const size_t values = size_t(sliceValueCount(c.frameType));
            // Newer layout needs 4 + 3n + 1 bytes (n = 2 gives 11); older needs 2n, plus 4 from
            // soft 4.
            if (newerSlices(c)) return 4 + 3 * values + 1;
            return (c.softVersion >= 4 ? 4 : 0) + 2 * values;
        }
        case 4:
            return kCrashRecord;
        case 5:
            return kFlashRecord;
        case 9:
        case 10:
        case 11:
        case 12:
            // From soft 10 one block (19 bytes) is the minimum; how many blocks are used depends
            // on T and the actual size.
            return journalNeedsTariffCount(c) ? kEnergyDateSize + kEnergyBlockSize : kOldEnergyRecord;
        case 13:
            return kPowerLimitRecord;
        case 14:
        case 15:
            return kOnOffRecord;
        default:
            return 0;
    }
}

QString journalLayoutProblem(const JournalContext &c, size_t recordSize) {
    // The frame check comes first, so an unknown frame type reports the frame message rather than
    // the size message.
    if (c.journal == 1 && sliceValueCount(c.frameType) == 0) return frameConfigMessage();
    const size_t needed = journalRecordSizeNeeded(c);
    // A journal with no layout (needed 0) and a record that is too short give the same
    // configuration message.
    if (needed == 0 || recordSize < needed) return journalReadStatusMessage(JOURNAL_READ_NOTHING);
    return QString();
}

QStringList journalRecordLines(const JournalContext &c, const uint8_t *record, size_t size, uint32_t index) {
    // A null record or any layout problem gives no lines, so no formatter reads past `size`.
    if (!record || !journalLayoutProblem(c, size).isEmpty()) return {};
    switch (c.journal) {
        case 1:
            return {sliceLine(c, record, index)};
        case 4:
            return {crashLine(c, record, index)};
        case 5:
            return {flashLine(record, index)};
        case 9:
        case 10:
        case 11:
        case 12:
            return energyLines(c, record, size, index);
        case 13:
            return {powerLimitLine(record, index)};
        case 14:
            // Journals 14 and 15 hold two times at offsets 0 and 9; journal 15 prints them with
            // milliseconds.
            return {indexPrefix(index) + longDateTimeText(sensorTimeAt(record)) + QStringLiteral("; ") +
                    longDateTimeText(sensorTimeAt(record + 9))};
        case 15:
            return {indexPrefix(index) + longDateTimeMsText(sensorTimeAt(record)) + QStringLiteral("; ") +
                    longDateTimeMsText(sensorTimeAt(record + 9))};
        default:
            return {};
    }
}

QStringList journalLineCells(const JournalContext &c, const QString &line) {
    // The index prefix "    1; " becomes the cell "1"; a line with more than seven fields keeps
    // all of them.
    QStringList cells = line.split(QLatin1Char(';'));
    for (QString &cell : cells) cell = cell.trimmed();
    // Old journal 12 lines have no tariff field, so an empty cell at position 1 moves the date
    // under "Дата".
    if (c.journal == 12 && !journalNeedsTariffCount(c) && !cells.isEmpty()) cells.insert(1, QString());
    while (cells.size() < 7) cells << QString();
    return cells;
}

QString journalReadStatusMessage(uint32_t readStatus) {
    switch (readStatus) {
        case JOURNAL_READ_NOTHING:
            return QStringLiteral("Ошибка чтения конфигурации журнала");
        case JOURNAL_READ_PIECE_FAILED:
            return QStringLiteral("Ошибка чтения данных журнала");
        default:
            return QStringLiteral("Ошибка чтения журнала");
    }
}

QString frameConfigMessage() { return QStringLiteral("Ошибка чтения конфигурации временных срезов"); }
QString tariffCountMessage() { return QStringLiteral("Ошибка чтения колличества тарифов"); }

// Codes 0..11 are named from the table and 12..15 are unknown. Codes 16..31 are clears of journal
// code - 15 (16 is journal 1), and codes from 32 are writes of journal code - 31 (32 is journal
// 1).
QString flashOperationName(uint8_t operation) {
    static const char *const kNames[12] = {
        "Пустая запись",
        "Установка текущего времени",
        "Установка скорости передачи",
        "Установка сезонов (зима/лето)",
        "Установка адреса датчика",
        "Неизвестная операция",
        "Изменение уставок",
        "Модификация тарифных зон",
        "Сброс счетчиков импульсов",
        "Сброс счетчиков энергии",
        "Смена пароля для сброса счетчиков",
        "Смена пароля для записи уставок",
    };
    if (operation < 12) return QString::fromUtf8(kNames[operation]);
    if (operation < 16) return QStringLiteral("Неизвестная операция");
    // The journal of a clear is the code - 15, of a write the code - 31.
    if (operation < 32) return QStringLiteral("Стирание журнала:") + journalName(operation - 15u);
    return QStringLiteral("Запись журнала:") + journalName(operation - 31u);
}

// For model 0x18, situations 1..16 name a setpoint by its number, and 17..19 name the TC and TУ
// cases.
QString situationName(uint8_t situation, bool model18) {
    if (model18) {
        if (situation == 0) return QStringLiteral("Нет аварийной ситуации");
        if (situation <= 16) return QStringLiteral("Сработала уставка %1").arg(situation);
        if (situation == 17) return QStringLiteral("Сработал ТС");
        if (situation == 18) return QStringLiteral("Сработал ТУ");
        if (situation == 19) return QStringLiteral("Сработал ТУ и ТС");
        return QStringLiteral("Неизвестная ситуация");
    }
    static const char *const kNames[14] = {
        "Нет аварийной ситуации",
        "Уставка макс/тока",
        "Уставка макс/напряжения",
        "Уставка мин/напряжения",
        "Уставка активной мощности",
        "Уставка реактивной мощности",
        "Уставка макс/тока ан/входа N1",
        "Уставка мин/тока ан/входа N1",
        "Резерв",
        "Уставка макс/тока ан/входа N2",
        "Уставка мин/тока ан/входа N2",
        "Вход TC изменил состояние",
        "Выход TУ изменил состояние",
        "Одновременное срабатывание ТУ-ТС",
    };
    // Other models: codes 0..13 come from the table, and anything higher is unknown.
    if (situation < 14) return QString::fromUtf8(kNames[situation]);
    return QStringLiteral("Неизвестная ситуация");
}

QString sliceStatusText(bool on, bool tc) {
    // On and TC together give "OT;", which is checked before either flag alone.
    if (on && tc) return QStringLiteral("OT;");
    if (on) return QStringLiteral("ON;");
    if (tc) return QStringLiteral("TC;");
    return QStringLiteral("OK;");
}

}  // namespace pw
