/*
 * Reads and edits the 9-byte slot and logic records in place, with 16-bit fields little-endian.
 * choose and entryOf map between list entries and the kind nibble of byte 0. prepareForWrite and
 * clearAll rewrite byte 0 of every record. tuCommand packs the switch bits and clamped hold times,
 * and tu18Command places them ahead of a group byte.
 */
#include "config/records/tu_settings.h"

#include <algorithm>

namespace pw::tu {

namespace {

// Read queries: slotQuery(3) is 0x13 and logicQuery(2) is 0xF2.
constexpr uint8_t kSlotQueryNibble = 0x10;
constexpr uint8_t kLogicNibble = 0xF0;
constexpr size_t kHoldByte = 7;

// "Mин Частота" begins with a Latin M; "ТS1".."ТS8" with a Cyrillic Т and a Latin S.
const KindEntry kKinds[kEntries] = {
    {"Нет Уставки", 0, -1, ""},
    {"Max ток", 1, -1, "Мах Ток"},
    {"Min ток", 9, -1, "Мин ток"},
    {"Max Напряжение", 2, -1, "Мах Напряжение"},
    {"Min Напряжение", 10, -1, "Мин Напряжение"},
    {"Max Активная мощность", 3, -1, "Мах Активная мощность"},
    {"Min Активная мощность", 11, -1, "Мин Активная мощность"},
    {"Max Реактивная мощность", 4, -1, "Мах реактивная мощность"},
    {"Min Реактивная мощность", 12, -1, "Мин реактивная мощность"},
    {"Max Частота", 5, -1, "Мах частота"},
    {"M\u0438н Частота", 13, -1, "Мин частота"},
    {"\u0422S1", kTelesignalKind, 0, ""},
    {"\u0422S2", kTelesignalKind, 1, ""},
    {"\u0422S3", kTelesignalKind, 2, ""},
    {"\u0422S4", kTelesignalKind, 3, ""},
    {"\u0422S5", kTelesignalKind, 4, ""},
    {"\u0422S6", kTelesignalKind, 5, ""},
    {"\u0422S7", kTelesignalKind, 6, ""},
    {"\u0422S8", kTelesignalKind, 7, ""},
};

uint16_t word(const Record &r, size_t at) { return static_cast<uint16_t>(r[at] | r[at + 1] << 8); }
void setWord(Record &r, size_t at, uint16_t v) {
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

uint8_t slotQuery(int slot) { return static_cast<uint8_t>(kSlotQueryNibble + slot); }
uint8_t logicQuery(int output) { return static_cast<uint8_t>(kLogicNibble + output); }

// Clamped, so an entry out of range gets "Нет Уставки" or "ТS8".
const KindEntry &kindEntry(int entry) { return kKinds[std::clamp(entry, 0, kEntries - 1)]; }

// The scan starts at 1, so kind 0 falls through to entry 0. Byte 0 = 0x93 is kind 9, entry 2 ("Min
// ток"). Kind 14 also needs byte 1 to match, so byte 1 = 9 gives 0.
int entryOf(const Record &slot) {
    const uint8_t kind = slot[0] >> 4;
    for (int e = 1; e < kEntries; ++e) {
        if (kKinds[e].kind != kind) continue;
        if (kind != kTelesignalKind || kKinds[e].telesignal == slot[1]) return e;
    }
    return 0;
}

void choose(Record &slot, int slotIndex, int entry) {
    const KindEntry &e = kindEntry(entry);
    // choose(slot, 5, 2) writes 9 << 4 | 5 = 0x95. A non-telesignal entry leaves byte 1 alone,
    // since it is half of the value.
    slot[0] = static_cast<uint8_t>(e.kind << 4 | (slotIndex & 0x0F));
    if (e.telesignal >= 0) slot[1] = static_cast<uint8_t>(e.telesignal);
}

bool valueEnabled(const Record &slot) { return slot[0] >> 4 != kTelesignalKind; }

uint16_t value(const Record &slot) { return word(slot, 1); }
void setValue(Record &slot, uint16_t v) { setWord(slot, 1, v); }
uint16_t presence(const Record &slot) { return word(slot, 3); }
void setPresence(Record &slot, uint16_t v) { setWord(slot, 3, v); }
// Only exactly 1 reads as enabled; setTuEnabled writes 1 or 0.
bool tuEnabled(const Record &slot) { return slot[5] == 1; }
void setTuEnabled(Record &slot, bool on) { slot[5] = on ? 1 : 0; }

// The Mask value is the byte offset: And reads bytes 3-4, and slot 10 is bit 10 of that word.
bool maskBit(const Record &logic, Mask mask, int slot) { return word(logic, static_cast<size_t>(mask)) >> slot & 1; }

void setMaskBit(Record &logic, Mask mask, int slot, bool on) {
    const auto at = static_cast<size_t>(mask);
    const uint16_t bit = static_cast<uint16_t>(1u << slot);
    const uint16_t w = word(logic, at);
    setWord(logic, at, on ? static_cast<uint16_t>(w | bit) : static_cast<uint16_t>(w & ~bit));
}

uint8_t holdTime(const Record &logic) { return logic[kHoldByte]; }
void setHoldTime(Record &logic, uint8_t v) { logic[kHoldByte] = v; }

void prepareForWrite(Slots &slots, Logic &logic) {
    // The kind nibble is kept; the low nibble becomes the record's array position whatever was
    // read.
    for (int s = 0; s < kSlots; ++s) slots[s][0] = static_cast<uint8_t>((slots[s][0] & 0xF0) | s);
    for (int o = 0; o < kOutputs; ++o) logic[o][0] = logicQuery(o);
}

void clearAll(Slots &slots, Logic &logic) {
    for (int s = 0; s < kSlots; ++s) {
        Record &r = slots[s];
        // Byte 0 = s means kind 0 at index s; bytes 6-8 of slots and byte 8 of logic are not
        // touched.
        r[0] = static_cast<uint8_t>(s);
        std::fill(r.begin() + 1, r.begin() + 6, 0);
    }
    for (int o = 0; o < kOutputs; ++o) {
        Record &r = logic[o];
        r[0] = logicQuery(o);
        std::fill(r.begin() + 1, r.begin() + 8, 0);
    }
}

// Clamped before narrowing: -5 gives 0 and 70000 gives 65535.
uint16_t clampWord(long long v) { return static_cast<uint16_t>(std::clamp<long long>(v, 0, 0xFFFF)); }
uint8_t clampByte(long long v) { return static_cast<uint8_t>(std::clamp<long long>(v, 0, 0xFF)); }

TuCommand tuCommand(const std::array<bool, 4> &on, const std::array<int, 4> &holds) {
    TuCommand c{};
    for (int i = 0; i < 4; ++i) {
        // Output i+1 is bit i: on = {true, false, true, false} gives 0x05.
        if (on[i]) c[0] = static_cast<uint8_t>(c[0] | 1u << i);
        // Holds go to bytes 1-4, clamped: 300 gives 255.
        c[1 + i] = clampByte(holds[i]);
    }
    return c;
}

Tu18Command tu18Command(uint8_t group, const std::array<bool, 4> &on, const std::array<int, 4> &holds) {
    Tu18Command c{};
    const TuCommand four = tuCommand(on, holds);
    // The four-output bytes go first and the group goes to byte 7; any other byte stays zero.
    std::copy(four.begin(), four.end(), c.begin());
    c[7] = group;
    return c;
}

}  // namespace pw::tu
