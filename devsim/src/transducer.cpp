#include "devsim/transducer.h"

#include "io5309_protocol.h"
#include "speed_codes.h"

namespace devsim {

Transducer::Transducer(uint8_t address, uint32_t baud, const TransducerConfig &identity)
    : Device(address, baud), identity_(identity)
{
    on(IO5309_CMD_GET_IDENTITY, [this](const Request &) { return Reply{0, identityBytes()}; });
    onWrite(IO5309_CMD_SET_SPEED, [this](const Request &request) { return setSpeed(request); });
}

std::vector<uint8_t> Transducer::identityBytes() const
{
    const TransducerConfig &id = identity_;
    return {
        static_cast<uint8_t>(IO5309_TRANSDUCER_TYPE >> 8),  // type code goes high byte first
        static_cast<uint8_t>(IO5309_TRANSDUCER_TYPE & 0xFF),
        id.model,
        static_cast<uint8_t>((id.version & 0xF) << 4 | (id.revision & 0xF)),
        static_cast<uint8_t>((id.modification & 0xF) << 4 | (id.curve ? 0x08 : 0) | (id.analog & 0x7)),
        id.soft,
        0,
        0,
        static_cast<uint8_t>(id.serial & 0xFF),
        static_cast<uint8_t>(id.serial >> 8),
    };
}

// The device switches at once and answers nothing; an unknown code is ignored.
std::optional<Reply> Transducer::setSpeed(const Request &request)
{
    if (const auto baud = baudOfSpeedCode(request.params[0]))
        setBaud(*baud);
    return std::nullopt;
}

}  // namespace devsim
