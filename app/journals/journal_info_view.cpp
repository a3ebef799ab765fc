/*
 * Turns a device's JournalInfo into the rows and time text of the journal information box. The
 * count and capacity come from the little-endian words in Raw, and the clear level from a code.
 * Only journal 1 gets real capacity and period rows; every other journal gets two empty "Резерв"
 * rows, so the box always has eight rows.
 */
#include "journals/journal_info_view.h"

#include "shell/services/date_texts.h"

namespace pw {

// Splits the minutes into days (1440 a day), hours and minutes, two digits each: 3000 gives 2
// days, 120 minutes left, so "02,02,00".
QString capacityText(uint32_t minutes) {
    return QString::asprintf("%.2d,%.2d,%.2d", int(minutes / 1440), int(minutes % 1440 / 60), int(minutes % 60));
}

JournalInfoView journalInfoView(const JournalInfo &info, uint8_t journal, uint16_t periodMinutes) {
    // Raw[0..1] and Raw[2..3] are little-endian words; bit 15 of the second is a flag shown as "
    // full", and the low 15 bits are the capacity.
    const uint16_t count = uint16_t(info.Raw[0] | info.Raw[1] << 8);
    const uint16_t capacityWord = uint16_t(info.Raw[2] | info.Raw[3] << 8);
    const uint16_t capacity = capacityWord & 0x7FFF;
    QString clearLevel;
    // A clear level outside 0..2 leaves the value cell empty.
    switch (info.ClearLevel) {
        case 0:
            clearLevel = QStringLiteral("Запрет");
            break;
        case 1:
            clearLevel = QStringLiteral("Пароль");
            break;
        case 2:
            clearLevel = QStringLiteral("Полный");
            break;
        default:
            break;
    }
    JournalInfoView v;
    v.rows = {
        {QStringLiteral("Количество записей"), QString::number(count)},
        {QStringLiteral("Максимальное количество"),
         QString::number(capacity) + (capacityWord & 0x8000 ? QStringLiteral(" full") : QString())},
        {QStringLiteral("Размер одной записи (байт)"), QString::number(info.Raw[4])},
        {QStringLiteral("Размер журнала (байт)"), QString::number(info.TotalBytes)},
        {QStringLiteral("Код журнала  (Hex)"), QString::asprintf("%02X", journal)},
        {QStringLiteral("Метод стирания"), clearLevel},
    };
    v.periodRowsShown = journal == 1;
    if (v.periodRowsShown) {
        // Widened to 32 bits before multiplying, so a period of 60 minutes times a capacity of
        // 32767 records cannot overflow 16 bits.
        v.rows.append({QStringLiteral("Емкость (Д,Ч,М)"), capacityText(uint32_t(periodMinutes) * capacity)});
        v.rows.append({QStringLiteral("Периодичность (мин)"), QString::number(periodMinutes)});
    } else {
        v.rows.append({QStringLiteral("Резерв"), QString()});
        v.rows.append({QStringLiteral("Резерв"), QString()});
    }
    v.time = dateTimeMsText(info.Time);
    return v;
}

}  // namespace pw
