/*
 * Turns a byte into eight looks, bit n giving entry n. statusLooks applies the rule in table entry
 * n, and bitLooks lights every set bit.
 */
#include "modules/engine/status_looks.h"

namespace pw {

std::array<Look, 8> statusLooks(uint8_t byte, const StatusTable &table) {
    std::array<Look, 8> looks{};
    for (int n = 0; n < 8; ++n) {
        // Bit 0 is the lowest. For example, 0x05 with kModuleStatus gives Reset for bit 0, Fault
        // for bit 2 and Off for the rest.
        const bool set = (byte >> n) & 1;
        switch (table[static_cast<std::size_t>(n)]) {
            case BitRule::ResetWhenSet:
                looks[static_cast<std::size_t>(n)] = set ? Look::Reset : Look::Off;
                break;
            case BitRule::FaultWhenSet:
                looks[static_cast<std::size_t>(n)] = set ? Look::Fault : Look::Off;
                break;
            case BitRule::ActiveWhenSet:
                looks[static_cast<std::size_t>(n)] = set ? Look::Active : Look::Off;
                break;
            case BitRule::ActiveWhenClear:
                looks[static_cast<std::size_t>(n)] = set ? Look::Off : Look::Active;
                break;
        }
    }
    return looks;
}

std::array<Look, 8> bitLooks(uint8_t byte) {
    std::array<Look, 8> looks{};
    for (int n = 0; n < 8; ++n) looks[static_cast<std::size_t>(n)] = (byte >> n) & 1 ? Look::Active : Look::Off;
    return looks;
}

}  // namespace pw
