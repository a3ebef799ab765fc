/*
 * Formats values as text and checks entered text for the shell: bit strings, upper-case hex, input
 * validation by kind, message cutting, names looked up by device or journal code, the canal status
 * line and a folding of errno values into numeric system error codes. Every function works only on
 * its arguments and constants, with no shared state, so call order does not matter.
 */
#include "shell/services/text.h"

#include <cerrno>

namespace pw {

// Bit 0 comes first: bitsLsbFirst(6, 4) gives "0110".
QString bitsLsbFirst(uint32_t value, int count) {
    QString s;
    for (int i = 0; i < count; ++i) s.append(value & (1u << i) ? u'1' : u'0');
    return s;
}

// The width is a minimum, not a cut: 0x1A3 gives "1A3".
QString hex2(uint32_t value) { return QString("%1").arg(value, 2, 16, QChar('0')).toUpper(); }
QString hex4(uint32_t value) { return QString("%1").arg(value, 4, 16, QChar('0')).toUpper(); }

// Up to eight hex digits in either case, with no prefix or sign; the 32-bit value is taken as
// signed, so "FFFFFFFF" gives -1.
std::optional<int32_t> convertHex(const QString &text) {
    if (text.isEmpty() || text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        uint32_t digit;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            return std::nullopt;
        value = value << 4 | digit;
    }
    return static_cast<int32_t>(value);
}

bool inputAccepted(InputKind kind, const QString &text) {
    switch (kind) {
        case InputKind::Any:
            return true;
        case InputKind::Hex: {
            const auto v = convertHex(text);
            // Because -1 is refused, "FFFFFFFF" in either case is the one eight-digit input that
            // fails.
            return v && *v != -1;
        }
        // Only the characters are checked: empty text passes, and so does "1..2".
        case InputKind::DigitsDot:
            for (const QChar c : text)
                if (!(c.unicode() == '.' || (c.unicode() >= '0' && c.unicode() <= '9'))) return false;
            return true;
        case InputKind::Unsigned: {
            // Ten digits cannot overflow 64 bits, so the final bound decides: "4294967295" passes,
            // "4294967296" fails, and empty text fails here, unlike DigitsDot.
            if (text.isEmpty() || text.size() > 10) return false;
            uint64_t v = 0;
            for (const QChar c : text) {
                if (c.unicode() < '0' || c.unicode() > '9') return false;
                v = v * 10 + (c.unicode() - '0');
            }
            return v <= 4294967295ull;
        }
    }
    // Reached only for a kind value outside the enum.
    return false;
}

// Keeps the first kMaxMessage UTF-16 units; shorter text is returned unchanged.
QString cutMessage(const QString &text) { return text.left(kMaxMessage); }

QString deviceTypeName(uint32_t code) {
    switch (code) {
        case 0x5309:
            return QStringLiteral("Измерительный преобразователь цифровой");
        case 0x7301:
            return QStringLiteral("Восьмиканальный дискретный вывод");
        case 0x7302:
            return QStringLiteral("Дискретный ввод:8 каналов,4 счетчика");
        case 0x7304:
            return QStringLiteral("Преобразователь интерфейса Rs232-Rs485");
        case 0x7307:
            return QStringLiteral("Одноканальный аналоговый вывод");
        case 0x7310:
            return QStringLiteral("Одноканальный аналоговый ввод");
        case 0x7311:
            return QStringLiteral("Восьмисегментный индикатор");
        case 0x7318:
            return QStringLiteral("Контроллер температурных сенсоров");
        case 0x7320:
            return QStringLiteral("Указатель положения автотрансформатора");
        default:
            return QStringLiteral("Неизвестное устройство");
    }
}

// Code 8 and any code above 15 give the invalid-code text, not an empty string.
QString journalName(uint32_t code) {
    switch (code) {
        case 1:
            return QStringLiteral("Журнал накопления временных срезов");
        case 2:
            return QStringLiteral("Тарифный журнал исключительных дней");
        case 3:
            return QStringLiteral("Тарифный журнал сезонов");
        case 4:
            return QStringLiteral("Журнал аварийных ситуаций");
        case 5:
            return QStringLiteral("Журнал доступа к флеш-памяти");
        case 6:
            return QStringLiteral("Журнал тарифных схем");
        case 7:
            return QStringLiteral("Журнал тарифных зон");
        case 9:
            return QStringLiteral("Журнал посуточного накопления");
        case 10:
            return QStringLiteral("Журнал помесячного накопления");
        case 11:
            return QStringLiteral("Журнал погодового накопления");
        case 12:
            return QStringLiteral("Журнал погодового суммирования");
        case 13:
            return QStringLiteral("Журнал превышения мощностей");
        case 14:
            return QStringLiteral("Журнал включения/выключения");
        case 15:
            return QStringLiteral("Журнал корректировки времени");
        default:
            return QStringLiteral("Неверный код журнала");
    }
}

QString serverPipePath(const QString &serverName) {
    return QStringLiteral("\\\\%1\\pipe\\Phasewarden").arg(serverName);
}

// The network flag wins over serverRunning. ("DR", "COM1", 9600, false, true) gives "COM1:9600
// srv"; with serverRunning false it gives "DR-COM1:9600".
QString canalStateText(const QString &tag, const QString &name, uint32_t speed, bool network, bool serverRunning) {
    if (network) return name;
    if (serverRunning) return QStringLiteral("%1:%2 srv").arg(name).arg(speed);
    return QStringLiteral("%1-%2:%3").arg(tag, name).arg(speed);
}

// An unlisted type gives an empty tag, which canalStateText still joins with '-', as in
// "-COM1:9600".
QString canalTypeTag(uint32_t canalType) {
    switch (canalType) {
        case 1:
            return QStringLiteral("DR");
        case 2:
            return QStringLiteral("RM");
        case 3:
            return QStringLiteral("MD");
        case 4:
            return QStringLiteral("NP");
        case 241:
            return QStringLiteral("VC");
        default:
            return QString();
    }
}

// Several errno values share one code, so the original errno cannot be recovered from the result;
// 0 stays 0.
int systemErrorNumber(int e) {
    switch (e) {
        case 0:
            return 0;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
        case ECONNREFUSED:  // the host is there, its server is not
            return 2;       // ERROR_FILE_NOT_FOUND
        case EACCES:
        case EBUSY:
        case EPERM:
        case EWOULDBLOCK:  // a lock held by another program
            return 5;      // ERROR_ACCESS_DENIED
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EADDRNOTAVAIL:
            return 53;  // ERROR_BAD_NETPATH
        case EMFILE:
        case ENFILE:
            return 4;  // ERROR_TOO_MANY_OPEN_FILES
        case EINVAL:
            return 87;  // ERROR_INVALID_PARAMETER
        case ENOSYS:
        case EOPNOTSUPP:
            return 50;  // ERROR_NOT_SUPPORTED
        case ENOTTY:
            return 1;  // ERROR_INVALID_FUNCTION: not a serial device
        case ETIMEDOUT:
            return 121;  // ERROR_SEM_TIMEOUT
        default:
            return 31;  // ERROR_GEN_FAILURE (EIO and the rest)
    }
}

// Address 10 with ok true gives "Чтение: Адрес 0A Ok"; an address above 0xFF prints more than two
// digits.
QString readingStatusText(uint32_t address, bool ok) {
    return QStringLiteral("Чтение: Адрес ") + hex2(address) + (ok ? QStringLiteral(" Ok") : QStringLiteral(" Error"));
}

}  // namespace pw
