// A device on the simulated line. The base class keeps what every device
// shares (address, speed, the access opening and the other preparatory
// commands, the address query and the address change); a device kind adds
// its own commands by registering a handler per command code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "devsim/frame.h"
#include "devsim/profile.h"

namespace devsim {

class Device {
public:
    Device(uint8_t address, uint32_t baud);
    virtual ~Device();
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    uint8_t address() const { return address_; }
    uint32_t baud() const { return baud_; }
    void setAddress(uint8_t address) { address_ = address; }
    void setBaud(uint32_t baud) { baud_ = baud; }
    // Time between the request heard and the first byte of the reply.
    uint32_t latencyMs() const { return latencyMs_; }
    void setLatencyMs(uint32_t ms) { latencyMs_ = ms; }
    bool accessOpen() const { return accessOpen_; }
    bool unlocked() const { return unlocked_; }

    // Runs a request meant for this device (its address or broadcast).
    // No value means the device stays silent.
    virtual std::optional<Reply> handle(const Request &request);

protected:
    using Handler = std::function<std::optional<Reply>(const Request &)>;

    // Registers (or replaces) the handler of a command code.
    void on(uint8_t command, Handler handler);
    // The same for a write command: it runs only after an access opening,
    // which it uses up; without one the device ignores the command.
    void onWrite(uint8_t command, Handler handler);

    // Uses up the access opening; true when there was one. For a command
    // that is a write only in some of its forms.
    bool takeAccess();

    // The value of the last preparatory command 6.
    uint32_t preValue() const { return preValue_; }

    // The reply of the address query: the address in the reply word.
    Reply addressReply() const;

private:
    std::optional<Reply> changeAddress(const Request &request);

    std::map<uint8_t, Handler> handlers_;
    // Read by tests while the line thread serves.
    std::atomic<uint8_t> address_;
    std::atomic<uint32_t> baud_;
    std::atomic<uint32_t> latencyMs_{kDefaultLatencyMs};
    std::atomic<bool> accessOpen_{false};
    std::atomic<bool> unlocked_{false};
    std::atomic<uint32_t> preValue_{0};
};

// Builds the device a profile line describes.
std::unique_ptr<Device> makeDevice(const DeviceConfig &config);

// Little-endian fields of a parameter block.
inline uint16_t paramWord(const ParameterBlock &params, size_t at) {
    return static_cast<uint16_t>(params[at] | params[at + 1] << 8);
}

inline uint32_t paramLong(const ParameterBlock &params, size_t at) {
    return static_cast<uint32_t>(paramWord(params, at) | paramWord(params, at + 2) << 16);
}

}  // namespace devsim
