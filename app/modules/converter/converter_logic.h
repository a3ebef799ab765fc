// The RS232-RS485 interface converter without widgets: its speed codes and
// the two speed lists of the window, its nine-byte identity record and the
// texts shown for it, the comparison of what was written with what was read
// back, and its five commands at address 0.
//
// Any thread (the device calls take the canal's lock in the library).
#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "io5309.h"

namespace pw::converter {

inline constexpr uint16_t TypeCode = 0x7304;

// 1 = 19200, 2 = 9600, 3 = 4800, 4 = 2400, 5 = 1200, 6 = 600, 7 = 300,
// 17 = 38400, 18 = 57600, 19 = 115200; 0 for any other speed or code.
uint8_t codeOfSpeed(uint32_t baud);
uint32_t speedOfCode(uint8_t code);

// The window's lists: Speed232 and Speed485, slowest first.
const QList<uint32_t> &rs232Speeds();
const QList<uint32_t> &rs485Speeds();
// The item a read code selects, or -1 for none. On the RS232 side a code 0
// selects "300".
int rs232Index(uint8_t code);
int rs485Index(uint8_t code);

// The speeds Find tries, in order.
const QList<uint32_t> &findSpeeds();

struct Identity {
    uint16_t type = 0;
    uint8_t hardware = 0;
    uint8_t program = 0;
    uint16_t serial = 0xFFFF;  // 0xFFFF: not set
    uint8_t year = 0;          // minus 2000
    uint8_t month = 0;
    uint8_t day = 0;

    static Identity fromBytes(const std::array<uint8_t, 9> &b);
    std::array<uint8_t, 9> toBytes() const;
    bool operator==(const Identity &) const = default;
};

QString modelText(const Identity &id);   // "VX %X Версия %d.%d"
QString serialText(const Identity &id);  // decimal
QString dateText(const Identity &id);    // "%d/%d/%d": day, month, year + 2000

// The first difference of a read-back: the speed codes first (so a speed
// that did not take is reported in either variant), then, when identity is
// given, serial number, hardware version, program version, date. Empty
// when everything matches.
QString readBackMismatch(const std::array<uint8_t, 2> &written, const std::array<uint8_t, 2> &read,
                         const Identity *writtenIdentity, const Identity *readIdentity);

// The identity to write from the read one: today's date (local); the
// serial number and versions as the editor returns them. A serial number
// of 0xFFFF is shown (and kept) as 0 with both versions 0.
Identity preparedIdentity(Identity read, int year, int month, int day);

// The commands (address 0, no preparatory commands).
bool readSpeeds(PortHandle canal, std::array<uint8_t, 2> &codes);         // 0xE2, also the presence probe
bool readIdentity(PortHandle canal, Identity &id);                        // 0xE4
void openWrite(PortHandle canal);                                         // 0xE0 with the access code
void writeSpeeds(PortHandle canal, const std::array<uint8_t, 2> &codes);  // 0xE1
void writeIdentity(PortHandle canal, const Identity &id);                 // 0xE3

}  // namespace pw::converter
