/*
 * Simulates an interface converter that answers only its own command range, with the RS-232 and
 * RS-485 speeds and an identity record. Writes need an OPEN with the access code just before them.
 * Each write command uses that opening up whether it succeeds or not. A speed change also moves
 * the converter's own baud to the new RS-232 speed.
 */
#include "devsim/modules/interface_converter.h"

#include <utility>

#include "io5309_protocol.h"
#include "speed_codes.h"

namespace devsim {

namespace {
constexpr uint8_t kCode9600 = 2;

// The converter knows two slow speeds beyond the devices' speed codes.
std::optional<uint32_t> converterBaud(uint8_t code) {
    if (code == 6) return 600;
    if (code == 7) return 300;
    return baudOfSpeedCode(code);
}

uint8_t codeOfBaud(uint32_t baud) {
    for (uint8_t code = 1; code < 32; ++code)
        if (converterBaud(code) == baud) return code;
    // Returns the lowest code from 1 to 31 whose speed matches, or 0 when none does.
    return 0;
}

bool isOwnCommand(uint8_t command) { return command >= IO5309_7304_OPEN && command <= IO5309_7304_GET_IDENTITY; }
}  // namespace

InterfaceConverter::InterfaceConverter(uint8_t address, uint32_t baud, const ModuleConfig &identity)
    : Device(address, baud), front_(identity.front), rs232Code_(codeOfBaud(baud)), rs485Code_(kCode9600) {
    // Type and serial are stored low byte first; only the low 16 bits of the serial are kept.
    identity_ = {static_cast<uint8_t>(identity.type),
                 static_cast<uint8_t>(identity.type >> 8),
                 identity.hardware,
                 identity.program,
                 static_cast<uint8_t>(identity.serial),
                 static_cast<uint8_t>(identity.serial >> 8),
                 4,
                 3,
                 15};  // made on 15 March 2004

    on(IO5309_7304_OPEN, [this](const Request &request) -> std::optional<Reply> {
        // A wrong code closes a write that was already open.
        writeOpen_ = request.params[0] == IO5309_ACCESS_CODE;
        return std::nullopt;
    });
    on(IO5309_7304_SET_SPEEDS, [this](const Request &request) -> std::optional<Reply> {
        // exchange clears the flag even when setSpeeds refuses the codes, so every write needs a
        // new OPEN.
        if (std::exchange(writeOpen_, false)) setSpeeds(request);
        return std::nullopt;
    });
    on(IO5309_7304_GET_SPEEDS, [this](const Request &) { return Reply{0, {rs232Code_, rs485Code_}}; });
    on(IO5309_7304_SET_IDENTITY, [this](const Request &request) -> std::optional<Reply> {
        if (std::exchange(writeOpen_, false))
            std::copy(request.params.begin(), request.params.end(), identity_.begin());
        return std::nullopt;
    });
    on(IO5309_7304_GET_IDENTITY, [this](const Request &) { return Reply{0, {identity_.begin(), identity_.end()}}; });
}

std::optional<Reply> InterfaceConverter::handle(const Request &request) {
    // Other commands get no reply here and take no lock.
    if (!isOwnCommand(request.command)) return std::nullopt;
    std::lock_guard guard(mutex_);
    return Device::handle(request);
}

uint8_t InterfaceConverter::rs485Code() const {
    std::lock_guard guard(mutex_);
    return rs485Code_;
}

uint32_t InterfaceConverter::rs485Baud() const {
    std::lock_guard guard(mutex_);
    // An unknown code reads as 0 baud.
    return converterBaud(rs485Code_).value_or(0);
}

InterfaceConverter::Identity InterfaceConverter::identityRecord() const {
    std::lock_guard guard(mutex_);
    return identity_;
}

// Speeds it does not know leave both sides as they are.
void InterfaceConverter::setSpeeds(const Request &request) {
    const auto rs232 = converterBaud(request.params[0]);
    // Both codes must be known before either is stored.
    if (!rs232 || !converterBaud(request.params[1])) return;
    rs232Code_ = request.params[0];
    rs485Code_ = request.params[1];
    // Only the RS-232 speed changes this device's baud; the RS-485 code is only stored.
    setBaud(*rs232);
}

}  // namespace devsim
