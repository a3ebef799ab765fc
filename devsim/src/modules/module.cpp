#include "devsim/modules/module.h"

#include "io5309_protocol.h"

namespace devsim {

namespace {
constexpr size_t kRawTypeSize = 32;  // the raw type reply; its first 10 bytes are the identity
}

Module::Module(uint8_t address, uint32_t baud, const ModuleConfig &identity)
    : Device(address, baud), identity_(identity), status_(IO5309_MODULE_STATUS_RESET) {
    // A module comes up from a power-on: the restart bit is set until reset.
    on(IO5309_MOD_GET_TYPE, [this](const Request &) { return Reply{0, identityReply()}; });
    on(IO5309_MOD_GET_STATUS, [this](const Request &) { return Reply{0, {statusByte(), 0}}; });
    on(IO5309_MOD_RESET_STATUS, [this](const Request &) -> std::optional<Reply> {
        clearStatus();
        return std::nullopt;
    });
    on(IO5309_MOD_GET_ADDRESS, [this](const Request &request) { return addressCommand(request); });
    on(IO5309_MOD_SET_ADDRESS, [this](const Request &request) { return addressCommand(request); });
    // The identity write: byte 0 0xA0, byte 1 hardware version, bytes 2-3
    // serial number, bytes 5-8 the module guard; behind the access opening.
    onWrite(IO5309_MOD_SET_IDENTITY, [this](const Request &request) -> std::optional<Reply> {
        if (request.params[0] == IO5309_IDENTITY_WRITE && paramLong(request.params, 5) == IO5309_MODULE_GUARD) {
            identity_.hardware = request.params[1];
            identity_.serial = paramWord(request.params, 2);
        }
        return std::nullopt;
    });
}

uint8_t Module::statusByte() const {
    const auto guard = lock();
    return status_ | liveStatus();
}

void Module::elapse(std::chrono::milliseconds time) {
    const auto guard = lock();
    skew_ += time;
}

std::optional<Reply> Module::handle(const Request &request) {
    const auto guard = lock();
    if (identity_.live) advance();
    return Device::handle(request);
}

void Module::onData(uint8_t command, std::function<DataBytes()> build) {
    on(command, [this, build = std::move(build)](const Request &request) {
        const DataBytes data = build();
        Reply reply{0, std::vector<uint8_t>(data.begin(), data.end())};
        reply.data.push_back(statusByte());
        if (request.params[8] & IO5309_RESET_STATUS_FLAG) clearStatus();
        return reply;
    });
}

// Both module address commands serve both purposes; what the block holds
// decides. A broadcast change names the module in bytes 0-1, so only that
// one moves.
std::optional<Reply> Module::addressCommand(const Request &request) {
    const uint16_t named = paramWord(request.params, 0);
    const uint16_t newAddress = paramWord(request.params, 2);
    if (request.params == ParameterBlock{}) return Reply{address(), {address(), 0}};
    if (named == address() && newAddress < IO5309_BROADCAST) setAddress(static_cast<uint8_t>(newAddress));
    return std::nullopt;
}

std::vector<uint8_t> Module::identityReply() const {
    std::vector<uint8_t> bytes(kRawTypeSize, 0);
    bytes[0] = static_cast<uint8_t>(identity_.type >> 8);  // type code goes high byte first
    bytes[1] = static_cast<uint8_t>(identity_.type & 0xFF);
    bytes[2] = identity_.hardware;
    bytes[3] = identity_.program;
    bytes[8] = static_cast<uint8_t>(identity_.serial & 0xFF);
    bytes[9] = static_cast<uint8_t>(identity_.serial >> 8);
    return bytes;
}

}  // namespace devsim
