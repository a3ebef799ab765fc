// The measuring transducer: identity, address and line speed commands.
#pragma once

#include "devsim/device.h"

namespace devsim {

class Transducer : public Device {
public:
    Transducer(uint8_t address, uint32_t baud, const TransducerConfig &identity);

    const TransducerConfig &identity() const { return identity_; }

    // The 10 bytes of the identity reply.
    std::vector<uint8_t> identityBytes() const;

private:
    std::optional<Reply> setSpeed(const Request &request);

    TransducerConfig identity_;
};

}  // namespace devsim
