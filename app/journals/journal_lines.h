// The journal viewer's decoder: what the records of each journal hold and
// the text line (or lines) each record becomes, the six column captions,
// the checks of a journal's layout against the record size the device
// reports, and the table cells of a line. No widget: the viewer shows what
// this builds, and the golden-line tests and the fuzz target drive it
// directly. Never reads past the record it is given.
//
// Any thread (pure functions).
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>

#include "io5309.h"

namespace pw {

// What a journal's lines depend on besides the records.
struct JournalContext {
    uint8_t journal = 0;
    uint8_t model = 0;  // ModelNumber of the SensorType
    uint8_t softVersion = 0;
    uint16_t kpp1 = 1;           // ipcGetKpp1
    uint8_t analogType = 0;      // AnalogCurrent of the SensorType (emergency analog inputs)
    uint8_t frameType = 0;       // journal 1: 1..3
    uint16_t periodMinutes = 0;  // journal 1: the slice period
    uint32_t stampSeconds = 0;   // the journal's time stamp, seconds since 1970 (older slices)
    int tariffs = -1;            // journals 9..12 from soft 10: T, as read once per journal read
};

// The context of a device, without the journal 1 configuration, T and the stamp.
JournalContext journalContext(uint8_t journal, const SensorType &type);

// Journals the viewer shows: 1, 4, 5 and 9 to 15.
bool journalViewable(uint8_t journal);
// Journals 9 to 12 of a device from soft 10: their records hold T tariff blocks.
bool journalNeedsTariffCount(const JournalContext &c);

// The six column captions, and which of them are shown (journal 1 hides
// the value columns beyond its frame type's value count).
std::array<QString, 6> journalCaptions(uint8_t journal);
std::array<bool, 6> journalColumnsShown(const JournalContext &c);

// Values per slice of a frame type: 1 -> 1, 2 -> 2, 3 -> 4; 0 for others.
int sliceValueCount(uint8_t frameType);

// The bytes a record of the journal needs (0: no layout).
size_t journalRecordSizeNeeded(const JournalContext &c);

// The layout of a journal against the device's record size: the message
// to show, empty when the lines can be made. A frame type outside 1..3 ->
// "Ошибка чтения конфигурации временных срезов"; a record shorter than the
// layout -> "Ошибка чтения конфигурации журнала".
QString journalLayoutProblem(const JournalContext &c, size_t recordSize);

// The lines of record `index` (0 = the newest) of `size` bytes: one line,
// one per tariff for the energy journals from soft 10 (T limited to the
// blocks the record holds), none when the layout does not fit.
QStringList journalRecordLines(const JournalContext &c, const uint8_t *record, size_t size, uint32_t index);

// The table cells of a line: "№" and the six columns, split at ';' and
// trimmed. Lines without a tariff (journal 12 before soft 10) get an empty
// "Тр" cell, so the date stands under "Дата".
QStringList journalLineCells(const JournalContext &c, const QString &line);

// Texts of the viewer's failures.
QString journalReadStatusMessage(uint32_t readStatus);  // by JournalInfo.ReadStatus
QString frameConfigMessage();  // "Ошибка чтения конфигурации временных срезов"
QString tariffCountMessage();  // "Ошибка чтения колличества тарифов"

// Names used in the lines, usable alone.
QString flashOperationName(uint8_t operation);
QString situationName(uint8_t situation, bool model18);
QString sliceStatusText(bool on, bool tc);  // "OT;", "ON;", "TC;", "OK;"

}  // namespace pw
