// The records of the TU configuration of transducers with sixteen setpoint
// slots and eight TU outputs, and the manual switching commands:
//  - a setpoint slot (9 bytes): byte 0 kind in the high nibble and slot
//    index in the low one, bytes 1-2 value (for a telesignal, byte 1 is the
//    input number minus 1), bytes 3-4 presence time in ms, byte 5 TU
//    enable, bytes 6-8 kept as read;
//  - the logic of one TU output (9 bytes): byte 0 0xF0 + index, NOT, AND
//    and OR masks over the slots (16 bits each, from byte 1), byte 7 hold
//    time, byte 8 kept as read;
//  - the kind list every slot shows, and its mapping to kind codes;
//  - the TuCommand of the four- and eight-output switching windows.
// Plain C++, so the windows stay thin and the tests and the fuzz target
// need no display.
//
// Any thread.
#pragma once

#include <array>
#include <cstdint>

#include "io5309.h"

namespace pw::tu {

inline constexpr int kSlots = 16;
inline constexpr int kOutputs = 8;
inline constexpr int kRecords = kSlots + kOutputs;  // one read or write
using Record = std::array<uint8_t, 9>;
using Slots = std::array<Record, kSlots>;
using Logic = std::array<Record, kOutputs>;

// The byte 0 a read asks with: 0x10 + slot, 0xF0 + output.
uint8_t slotQuery(int slot);
uint8_t logicQuery(int output);
inline constexpr uint8_t kTelesignalKind = 14;

// The kind list: entry 0 "Нет Уставки", 1-10 Max and Min of the five
// quantities, 11-18 the telesignal inputs "ТS1".."ТS8".
inline constexpr int kEntries = 19;
struct KindEntry {
    const char *text;        // UTF-8, exactly as listed
    uint8_t kind;            // kind code
    int telesignal;          // input number minus 1, or -1
    const char *valueLabel;  // the options window's value label ("" for none)
};
const KindEntry &kindEntry(int entry);
// The entry that shows a slot; 0 ("Нет Уставки") for a kind with no entry,
// a telesignal number above 7 included.
int entryOf(const Record &slot);
// The user chose `entry` for slot `slot`: kind and index into byte 0, and
// the telesignal number into byte 1 for a telesignal entry.
void choose(Record &slot, int slotIndex, int entry);
bool valueEnabled(const Record &slot);  // not for the telesignal kind

uint16_t value(const Record &slot);
void setValue(Record &slot, uint16_t v);
uint16_t presence(const Record &slot);
void setPresence(Record &slot, uint16_t v);
bool tuEnabled(const Record &slot);
void setTuEnabled(Record &slot, bool on);

enum class Mask { Not = 1, And = 3, Or = 5 };  // the first byte of each mask
bool maskBit(const Record &logic, Mask mask, int slot);
void setMaskBit(Record &logic, Mask mask, int slot, bool on);
uint8_t holdTime(const Record &logic);
void setHoldTime(Record &logic, uint8_t v);

// What a write sends: byte 0 of each record set as the write needs it
// (the slot index in the low nibble; 0xF0 + output).
void prepareForWrite(Slots &slots, Logic &logic);
// "Очистить все": every slot kind 0 with value, presence and enable 0;
// every TU mask and hold time 0 (bytes kept as read stay).
void clearAll(Slots &slots, Logic &logic);

// Whole numbers of the number edits, limited to their field.
uint16_t clampWord(long long v);
uint8_t clampByte(long long v);

// The manual switching commands: outputs to switch on (bit n = output n+1
// of the group) and their hold times in seconds, 0-255.
using TuCommand = std::array<uint8_t, IO5309_TU_COMMAND_SIZE>;
using Tu18Command = std::array<uint8_t, IO5309_TU18_COMMAND_SIZE>;
TuCommand tuCommand(const std::array<bool, 4> &on, const std::array<int, 4> &holds);
Tu18Command tu18Command(uint8_t group, const std::array<bool, 4> &on, const std::array<int, 4> &holds);

}  // namespace pw::tu
