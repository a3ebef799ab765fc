// RS232-RS485 interface converter 0x7304. It sits at address 0 and
// answers only its own five commands, and only at its RS232 speed (the
// device's speed on the line). 0xE0 with the access code opens one write
// (0xE1 speeds, 0xE3 identity); new speeds take effect at once. With
// front=1 it stands between the computer and the other devices: they hear
// only frames sent at its RS232 speed and answer only when their own speed
// is its RS485 speed.
#pragma once

#include <mutex>

#include "devsim/device.h"

namespace devsim {

class InterfaceConverter : public Device {
public:
    using Identity = std::array<uint8_t, 9>;  // type u16, versions, serial u16, year-2000, month, day

    InterfaceConverter(uint8_t address, uint32_t baud, const ModuleConfig &identity);

    std::optional<Reply> handle(const Request &request) override;

    uint8_t rs485Code() const;
    bool fronts() const { return front_; }
    // The RS485 side's speed (0 for a code it does not know).
    uint32_t rs485Baud() const;
    Identity identityRecord() const;

private:
    void setSpeeds(const Request &request);

    const bool front_;
    mutable std::mutex mutex_;
    bool writeOpen_ = false;
    uint8_t rs232Code_ = 0;
    uint8_t rs485Code_;
    Identity identity_{};
};

}  // namespace devsim
