/*
 * Simulates a device's command table. Handlers are registered by command byte, and handle()
 * returns whatever the matching handler gives, or no reply when none is registered. Handlers added
 * through onWrite run only right after an access command with the right code, because each use
 * clears that grant. makeDevice builds a transducer or a module from the config's variant and sets
 * its latency.
 */
#include "devsim/device.h"

#include <type_traits>
#include <variant>

#include "devsim/modules/module.h"
#include "devsim/transducer.h"
#include "io5309_protocol.h"

namespace devsim {

Device::Device(uint8_t address, uint32_t baud) : address_(address), baud_(baud) {
    // Preparatory commands: they only set state and never answer.
    on(IO5309_CMD_ACCESS, [this](const Request &request) -> std::optional<Reply> {
        // Every access command re-sets the grant, so a wrong code also closes one that was still
        // open.
        accessOpen_ = request.params[0] == IO5309_ACCESS_CODE;
        return std::nullopt;
    });
    on(IO5309_CMD_UNLOCK, [this](const Request &request) -> std::optional<Reply> {
        // unlocked_ follows the latest unlock command the same way: a wrong code clears it.
        unlocked_ = paramLong(request.params, 0) == IO5309_UNLOCK_CODE;
        return std::nullopt;
    });
    on(IO5309_CMD_VALUE, [this](const Request &request) -> std::optional<Reply> {
        preValue_ = paramLong(request.params, 0);
        return std::nullopt;
    });
    on(IO5309_CMD_GET_ADDRESS, [this](const Request &) { return addressReply(); });
    onWrite(IO5309_CMD_SET_ADDRESS, [this](const Request &request) { return changeAddress(request); });
}

Device::~Device() = default;

std::optional<Reply> Device::handle(const Request &request) {
    const auto handler = handlers_.find(request.command);
    if (handler == handlers_.end()) return std::nullopt;
    return handler->second(request);
}

void Device::on(uint8_t command, Handler handler) { handlers_[command] = std::move(handler); }

void Device::onWrite(uint8_t command, Handler handler) {
    // A guarded command without an open grant is dropped without a reply, and one with it uses the
    // grant up, so each write needs its own access command before it.
    on(command, [this, handler = std::move(handler)](const Request &request) -> std::optional<Reply> {
        if (!takeAccess()) return std::nullopt;
        return handler(request);
    });
}

// exchange reads and clears the grant in one atomic step, so two requests cannot both use one
// grant.
bool Device::takeAccess() { return accessOpen_.exchange(false); }

Reply Device::addressReply() const { return Reply{address(), {}}; }

// Bytes 0-1 name the device (so a broadcast changes only that one),
// bytes 2-3 its new address; the broadcast address cannot be taken.
std::optional<Reply> Device::changeAddress(const Request &request) {
    const uint16_t addressed = paramWord(request.params, 0);
    const uint16_t newAddress = paramWord(request.params, 2);
    // If bytes 0-1 read as 5 and bytes 2-3 as 7, only the device at 5 moves to 7; any other
    // device, or a new address at or above the broadcast value, leaves everything as it was.
    if (addressed == address() && newAddress < IO5309_BROADCAST) setAddress(static_cast<uint8_t>(newAddress));
    return std::nullopt;
}

std::unique_ptr<Device> makeDevice(const DeviceConfig &config) {
    std::unique_ptr<Device> device = std::visit(
        [&](const auto &settings) -> std::unique_ptr<Device> {
            using Settings = std::decay_t<decltype(settings)>;
            if constexpr (std::is_same_v<Settings, TransducerConfig>)
                return std::make_unique<Transducer>(config.address, config.baud, settings);
            else if constexpr (std::is_same_v<Settings, ModuleConfig>)
                return makeModule(config.address, config.baud, settings);
        },
        config.settings);
    // A null device is returned as is, with no latency set.
    if (device) device->setLatencyMs(config.latencyMs);
    return device;
}

}  // namespace devsim
