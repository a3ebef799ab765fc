// The tariff text file: four keys, each searched for on its own over the
// whole text, so lines of different keys may be mixed and anything else is
// ignored. Fields are taken by width, not by delimiters:
//
//   ZONE=HH:MM TT LIMIT      end hour and minute, tariff, limit in 0.1 W (7 digits)
//   SCHEME=AA BB CC          first-zone indexes: working day, Saturday, Sunday/holiday
//   SEASON=DD-MM SS          last day and month, scheme index
//   DAYEX=DD-MM-YYYY T       date, day type (0 working, 1 Saturday, 2 Sunday/holiday)
//
// The text is bytes (Windows-1251 or UTF-8 alike: the keys are ASCII) and
// is never read past its length; a field cut by the end of the text takes
// what is there. The writer produces the same form in written order.
//
// Plain C++ without Qt. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/tariff/tariff_tables.h"

namespace pw::tariff {

// Every occurrence of every key, in the order of the occurrences.
TariffTables parseTariffText(std::string_view text);

// The program as tariff text (CR LF lines: zones, schemes, seasons,
// exceptional days), or nothing when a value does not fit its field's
// width (a two-digit field over 99, a limit over 9999999), since the text
// would then read back as another program.
std::optional<std::string> writeTariffText(const TariffTables &tables);

}  // namespace pw::tariff
