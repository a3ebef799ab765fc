// The port monitor's rows.
#include "network/port_statistics_view.h"

namespace pw::net {

// The table is built on the first call (a function-local static) and returned by reference, so the
// window's constructor and each refresh walk the same rows in the same order. Each row pairs the
// value label's object name, its caption, a pointer to one uint32_t member of PortStatistics, and
// whether the value prints in hex.
const QList<PortStatisticsRow> &portStatisticsRows() {
    static const QList<PortStatisticsRow> rows = {
        {"BytesSentValue", QStringLiteral("Передано байт"), &PortStatistics::BytesSent, false},
        {"BytesReceivedValue", QStringLiteral("Принято байт"), &PortStatistics::BytesReceived, false},
        {"FramesSentValue", QStringLiteral("Передано пакетов"), &PortStatistics::FramesSent, false},
        {"RepliesValue", QStringLiteral("Принято кадров"), &PortStatistics::RepliesCompleted, false},
        {"FinalChunksValue", QStringLiteral("Принято END пакетов"), &PortStatistics::FinalChunks, false},
        {"HeadersValue", QStringLiteral("Принято HEAD пакетов"), &PortStatistics::HeadersReceived, false},
        {"FullChunksValue", QStringLiteral("Принято DATA пакетов"), &PortStatistics::FullChunks, false},
        {"LastCommandValue", QStringLiteral("Последняя команда (Hex)"), &PortStatistics::LastCommand, true},
        {"LastAddressValue", QStringLiteral("Последний адрес (Hex)"), &PortStatistics::LastAddress, true},
        {"Head1Value", QStringLiteral("HEAD 1 байт"), &PortStatistics::FirstByteSeen, true},
        {"Head2Value", QStringLiteral("HEAD 2 байт"), &PortStatistics::SecondByteSeen, true},
        {"ReplyAskedValue", QStringLiteral("Ожидается байт данных"), &PortStatistics::ReplyLengthAsked, false},
        {"ReplyDataValue", QStringLiteral("Принято байт данных"), &PortStatistics::ReplyDataReceived, false},
        {"LengthByteValue", QStringLiteral("Длина кадра"), &PortStatistics::LastLengthByte, false},
        {"ComErrorMaskValue", QStringLiteral("COM: маска ошибок (Hex)"), &PortStatistics::ComErrorMask, true},
        {"SendErrorsValue", QStringLiteral("Ошибки передачи"), &PortStatistics::SendErrors, false},
        {"ReadErrorsValue", QStringLiteral("Ошибки приема"), &PortStatistics::ReadErrors, false},
        {"NoHeaderValue", QStringLiteral("Заголовок не получен"), &PortStatistics::HeaderNotReceived, false},
        {"ShortReadsValue", QStringLiteral("Принято меньше "), &PortStatistics::ShortReads, false},
        {"ZeroReadsValue", QStringLiteral("Принято 0 байт"), &PortStatistics::ZeroReads, false},
        {"HeadCrcValue", QStringLiteral("Ошибки CRC Head пакетов"), &PortStatistics::HeaderCrcErrors, false},
        {"DataCrcValue", QStringLiteral("Ошибки CRC Data пакетов"), &PortStatistics::FullChunkCrcErrors, false},
        {"EndCrcValue", QStringLiteral("Ошибки CRC End пакетов"), &PortStatistics::FinalChunkCrcErrors, false},
        {"LengthMismatchValue", QStringLiteral("Не совпадение длинны"), &PortStatistics::LengthMismatches, false},
    };
    return rows;
}

QString portStatisticsValue(const PortStatisticsRow &row, const PortStatistics &counters) {
    // Reads the row's counter through the member pointer.
    const uint32_t v = counters.*(row.counter);
    // Hex is padded to at least two digits with '0' and upper-cased: 10 gives "0A" and 0x1ab gives
    // "1AB". Decimal values get no padding.
    if (row.hex) return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
    return QString::number(v);
}

// Only the low 16 bits are kept, read as unsigned: 1000 stays 1000, 0x10000 becomes 0 and so 500,
// and -1 becomes 65535. The 500 default keeps a zero setting from giving a zero-interval QTimer,
// which fires on every pass of the event loop.
int monitorPeriodMs(int32_t sleepRead) {
    const uint16_t ms = static_cast<uint16_t>(sleepRead & 0xFFFF);
    return ms == 0 ? 500 : ms;
}

}  // namespace pw::net
