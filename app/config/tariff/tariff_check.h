// The rules a tariff program must keep before it is written, with the
// message of the first one broken: the rule's text followed directly by a
// label and the record's index (from 0, in file order), e.g. "Зона меньше
// предыдущей Зона:3". The library repeats the same rules without messages.
// Also the check of a program against the capacity of the device's
// journals, before any exchange.
//
// Texts are UTF-8. Plain C++ without Qt. Any thread.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "config/tariff/tariff_tables.h"

namespace pw::tariff {

struct CheckFailure {
    std::string text;             // the rule's text
    std::string label;            // "Зона:", "  Зона:", "Схема:", "Сезон:" or empty
    std::optional<size_t> index;  // the record, when the rule names one
    std::string message() const;  // text + label + index
};

// The first broken rule, or nothing when the program is accepted.
std::optional<CheckFailure> checkProgram(const TariffTables &tables);

// A table takes at most its capacity: bits 0-14 of the capacity word the
// device reports (bit 15 only says the journal has wrapped).
inline uint16_t capacityOf(uint16_t capacityWord) { return capacityWord & 0x7FFF; }

// The journal code of the first table (in TariffProgram order) holding more
// records than its journal's capacity, or nothing.
std::optional<uint32_t> overCapacity(const TariffTables &tables, const std::array<uint16_t, 4> &capacityWords);

}  // namespace pw::tariff
