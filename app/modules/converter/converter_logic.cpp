/*
 * Holds the converter's protocol rules apart from any widget: a table between speed codes and baud
 * rates, the lists the window shows and the row a code selects, the nine-byte identity record and
 * its texts, the read-back check, and one function per command. Every command goes through
 * ipcCmdRun at address 0 with a nine-byte parameter block, and a return of 1 counts as success.
 */
#include "modules/converter/converter_logic.h"

#include "io5309_protocol.h"

namespace pw::converter {
namespace {

struct SpeedCode {
    uint8_t code;
    uint32_t baud;
};
// Both lookups walk this table linearly; a code or speed not in it maps to 0.
constexpr SpeedCode kCodes[] = {{1, 19200}, {2, 9600}, {3, 4800},   {4, 2400},   {5, 1200},
                                {6, 600},   {7, 300},  {17, 38400}, {18, 57600}, {19, 115200}};

// A speed of 0, which speedOfCode gives for an unknown code, yields -1 instead of being searched
// for.
int indexIn(const QList<uint32_t> &list, uint32_t baud) { return baud ? static_cast<int>(list.indexOf(baud)) : -1; }

}  // namespace

uint8_t codeOfSpeed(uint32_t baud) {
    for (const SpeedCode &c : kCodes)
        if (c.baud == baud) return c.code;
    return 0;
}

uint32_t speedOfCode(uint8_t code) {
    for (const SpeedCode &c : kCodes)
        if (c.code == code) return c.baud;
    return 0;
}

const QList<uint32_t> &rs232Speeds() {
    static const QList<uint32_t> list{300, 600, 1200, 2400, 4800, 9600, 19200};
    return list;
}

const QList<uint32_t> &rs485Speeds() {
    static const QList<uint32_t> list{1200, 2400, 4800, 9600, 19200};
    return list;
}

// Example: code 2 gives 9600, row 5; code 17 gives 38400, which this list lacks, so -1; code 0
// selects row 0, the 300 entry.
int rs232Index(uint8_t code) { return code == 0 ? 0 : indexIn(rs232Speeds(), speedOfCode(code)); }

// No special case here: code 0 and code 7 (300, absent from this list) both give -1.
int rs485Index(uint8_t code) { return indexIn(rs485Speeds(), speedOfCode(code)); }

const QList<uint32_t> &findSpeeds() {
    static const QList<uint32_t> list{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return list;
}

Identity Identity::fromBytes(const std::array<uint8_t, 9> &b) {
    Identity id;
    // Both 16-bit fields are little-endian: bytes 0x04, 0x73 give type 0x7304; toBytes packs the
    // same layout back.
    id.type = static_cast<uint16_t>(b[0] | (b[1] << 8));
    id.hardware = b[2];
    id.program = b[3];
    id.serial = static_cast<uint16_t>(b[4] | (b[5] << 8));
    id.year = b[6];
    id.month = b[7];
    id.day = b[8];
    return id;
}

std::array<uint8_t, 9> Identity::toBytes() const {
    return {static_cast<uint8_t>(type & 0xFF),
            static_cast<uint8_t>(type >> 8),
            hardware,
            program,
            static_cast<uint8_t>(serial & 0xFF),
            static_cast<uint8_t>(serial >> 8),
            year,
            month,
            day};
}

QString modelText(const Identity &id) {
    // With type 0x7304, hardware 1 and program 2 this gives "VX 7304 Версия 1.2".
    return QString::asprintf("VX %X ", id.type) + QStringLiteral("Версия ") +
           QString::asprintf("%d.%d", id.hardware, id.program);
}

QString serialText(const Identity &id) { return QString::number(id.serial); }

QString dateText(const Identity &id) { return QString::asprintf("%d/%d/%d", id.day, id.month, id.year + 2000); }

QString readBackMismatch(const std::array<uint8_t, 2> &written, const std::array<uint8_t, 2> &read,
                         const Identity *writtenIdentity, const Identity *readIdentity) {
    if (written[0] != read[0]) return QStringLiteral("Нет адекватности: Скорость канала RS232");
    if (written[1] != read[1]) return QStringLiteral("Нет адекватности: Скорость канала RS485");
    // The type field is never compared, and identities are checked only when both pointers are
    // given.
    if (!writtenIdentity || !readIdentity) return QString();
    const Identity &w = *writtenIdentity, &r = *readIdentity;
    if (w.serial != r.serial) return QStringLiteral("Нет адекватности: Серийный номер");
    if (w.hardware != r.hardware) return QStringLiteral("Нет адекватности: Версия оборудования");
    if (w.program != r.program) return QStringLiteral("Нет адекватности: Версия программы");
    if (w.year != r.year || w.month != r.month || w.day != r.day)
        return QStringLiteral("Нет адекватности: Дата изготовления");
    return QString();
}

Identity preparedIdentity(Identity read, int year, int month, int day) {
    // The year is kept as a one-byte offset from 2000.
    read.year = static_cast<uint8_t>(year - 2000);
    read.month = static_cast<uint8_t>(month);
    read.day = static_cast<uint8_t>(day);
    // An unset serial number (0xFFFF) is replaced by 0 together with both versions, so the editor
    // starts from zeros.
    if (read.serial == 0xFFFF) {
        read.serial = 0;
        read.hardware = 0;
        read.program = 0;
    }
    return read;
}

bool readSpeeds(PortHandle canal, std::array<uint8_t, 2> &codes) {
    uint8_t params[9] = {};
    uint8_t reply[2] = {};
    if (ipcCmdRun(canal, 0, IO5309_7304_GET_SPEEDS, params, reply, sizeof reply, 0, 0) != 1) return false;
    // The reply holds the RS232 code first and the RS485 code second, the order the window reads
    // them in.
    codes = {reply[0], reply[1]};
    return true;
}

bool readIdentity(PortHandle canal, Identity &id) {
    uint8_t params[9] = {};
    std::array<uint8_t, 9> reply{};
    if (ipcCmdRun(canal, 0, IO5309_7304_GET_IDENTITY, params, reply.data(), 9, 0, 0) != 1) return false;
    id = Identity::fromBytes(reply);
    return true;
}

void openWrite(PortHandle canal) {
    // Only the first parameter byte carries the access code, the rest are zero, and the result is
    // not checked; callers verify writes by reading back.
    uint8_t params[9] = {IO5309_ACCESS_CODE};
    ipcCmdRun(canal, 0, IO5309_7304_OPEN, params, nullptr, 0, 0, 0);
}

void writeSpeeds(PortHandle canal, const std::array<uint8_t, 2> &codes) {
    uint8_t params[9] = {codes[0], codes[1]};
    ipcCmdRun(canal, 0, IO5309_7304_SET_SPEEDS, params, nullptr, 0, 0, 0);
}

void writeIdentity(PortHandle canal, const Identity &id) {
    const std::array<uint8_t, 9> params = id.toBytes();
    ipcCmdRun(canal, 0, IO5309_7304_SET_IDENTITY, params.data(), nullptr, 0, 0, 0);
}

}  // namespace pw::converter
