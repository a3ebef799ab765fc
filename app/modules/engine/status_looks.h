// The looks of a module's status and input indicators: which image a bit
// shows (active, fault, off, reset), from one table a bit per entry. Pure,
// so each module's table is tested without a display; StatusIndicator
// (status_indicator.h) shows a look.
//
// Any thread (pure functions and constants).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pw {

enum class Look { Off, Active, Fault, Reset };

// What a status bit shows.
enum class BitRule {
    ResetWhenSet,     // set -> reset, clear -> off
    FaultWhenSet,     // set -> fault, clear -> off
    ActiveWhenSet,    // set -> active, clear -> off
    ActiveWhenClear,  // clear -> active, set -> off
};
using StatusTable = std::array<BitRule, 8>;

// Bit n of byte by table[n].
std::array<Look, 8> statusLooks(uint8_t byte, const StatusTable &table);
// Inputs, change register, stability bits: set -> active, clear -> off.
std::array<Look, 8> bitLooks(uint8_t byte);

// The status byte of the discrete input module (and the first of the
// analog input module): bit 0 the power reset, bits 1 to 7 faults.
inline constexpr StatusTable kModuleStatus = {BitRule::ResetWhenSet, BitRule::FaultWhenSet, BitRule::FaultWhenSet,
                                              BitRule::FaultWhenSet, BitRule::FaultWhenSet, BitRule::FaultWhenSet,
                                              BitRule::FaultWhenSet, BitRule::FaultWhenSet};
// The analog input module's second status byte: bit 4 (the maker's table)
// is lit while clear, bits 6 and 7 (external calibrations) are active.
inline constexpr StatusTable kAnalogStatus2 = {BitRule::FaultWhenSet,  BitRule::FaultWhenSet,    BitRule::FaultWhenSet,
                                               BitRule::FaultWhenSet,  BitRule::ActiveWhenClear, BitRule::FaultWhenSet,
                                               BitRule::ActiveWhenSet, BitRule::ActiveWhenSet};

}  // namespace pw
