// Small text rules shared by the shell's services and windows: hexadecimal
// fields, the input kinds of value fields, message length, the naming
// tables and the numbers that messages show for system errors.
//
// Any thread.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace pw {

// "XX": an address in two upper-case hexadecimal digits (more when larger).
QString hex2(uint32_t value);
// "YYYY": a value in four upper-case hexadecimal digits.
QString hex4(uint32_t value);

// "$" + text converted to an integer as Delphi's StrToInt does: 1 to 8
// hexadecimal digits, the 32-bit result taken as signed ("FFFFFFFF" is -1).
// Anything else does not convert.
std::optional<int32_t> convertHex(const QString &text);

// "0110...": the low `count` bits of a value, bit 0 first.
QString bitsLsbFirst(uint32_t value, int count);

// Status panel 3 after a polling pass: "Чтение: Адрес XX Ok" or "... Error"
// (the main window's polling and the module windows).
QString readingStatusText(uint32_t address, bool ok);

// Input kinds of a value field.
enum class InputKind { Any = 0, Hex = 1, DigitsDot = 2, Unsigned = 4 };
bool inputAccepted(InputKind kind, const QString &text);

// Messages are at most 255 characters: a longer text keeps its first 255.
constexpr int kMaxMessage = 255;
QString cutMessage(const QString &text);

// The naming tables.
QString deviceTypeName(uint32_t code);
QString journalName(uint32_t code);
// Tag of a canal type in the status line ("DR", "RM", "MD", "NP", "VC", "").
QString canalTypeTag(uint32_t canalType);
// "\\HOST\pipe\Phasewarden" of a server name.
QString serverPipePath(const QString &serverName);
// Status panel 1 of a canal: "TAG-NAME:SPEED", "NAME:SPEED srv" while the
// server runs, the name alone for a network canal.
QString canalStateText(const QString &tag, const QString &name, uint32_t speed, bool network, bool serverRunning);

// The number a message shows for a system error (errno): ENOENT (and a
// missing device) -> 2, EACCES/EBUSY/EPERM (and a held lock) -> 5, an
// unknown host -> 53; others get numbers of their own that never collide
// with these three.
int systemErrorNumber(int errnoValue);

}  // namespace pw
