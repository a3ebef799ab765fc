// RS232-RS485 interface converter 0x7304. It sits at address 0 and
// answers only its own five commands, and only at its RS232 speed (the
// device's speed on the line). 0xE0 with the access code opens one write
// (0xE1 speeds, 0xE3 identity); new speeds take effect at once.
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
    Identity identityRecord() const;

private:
    void setSpeeds(const Request &request);

    mutable std::mutex mutex_;
    bool writeOpen_ = false;
    uint8_t rs232Code_ = 0;
    uint8_t rs485Code_;
    Identity identity_{};
};

}  // namespace devsim
