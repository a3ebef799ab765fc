// What every VX73xx module shares: its identity (command 0x08), the status
// byte whose bit 0 shows a restart, the module address commands and a
// clock that tests can move forward.
//
// The module address rule: 0x02 or 0x03 with an all-zero block is the
// address query, answered with the address in the reply word (and in data
// bytes 0-1); 0x02 or 0x03 whose bytes 0-1 hold the module's own address
// moves it to the address in bytes 2-3.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "devsim/device.h"

namespace devsim {

class Module : public Device {
public:
    using Clock = std::chrono::steady_clock;

    Module(uint8_t address, uint32_t baud, const ModuleConfig &identity);

    const ModuleConfig &identity() const { return identity_; }
    // The status byte as a data reply shows it.
    uint8_t statusByte() const;

    // Moves the module's clocks forward, so that ramps, hold times and its
    // calendar clock advance without a test having to wait.
    void elapse(std::chrono::milliseconds time);

    // Requests are served under the module's lock; so are the accessors
    // that tests call while the line serves.
    std::optional<Reply> handle(const Request &request) override;

protected:
    // Bytes 0-8 of a data reply; the status byte goes into byte 9.
    using DataBytes = std::array<uint8_t, 9>;

    // Registers a data-reading command. When parameter byte 8 bit 0 is set
    // the module answers, then clears its status byte.
    void onData(uint8_t command, std::function<DataBytes()> build);

    // Status bits that follow the module's state rather than events
    // (an output hold running, say); the base has none.
    virtual uint8_t liveStatus() const { return 0; }
    // A live module (live=1) brings its signals up to the module clock
    // before each request; no thread moves them in between.
    virtual void advance() {}
    // Seconds of the module clock since the module was made.
    double liveSeconds() const { return std::chrono::duration<double>(now() - born_).count(); }
    void clearStatus() { status_ = 0; }
    void raiseStatus(uint8_t bits) { status_ |= bits; }

    Clock::time_point now() const { return Clock::now() + skew_; }
    std::chrono::system_clock::time_point wallNow() const { return std::chrono::system_clock::now() + skew_; }

    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(mutex_); }

private:
    std::optional<Reply> addressCommand(const Request &request);
    std::vector<uint8_t> identityReply() const;

    ModuleConfig identity_;
    uint8_t status_;
    std::chrono::milliseconds skew_{0};
    Clock::time_point born_ = Clock::now();
    mutable std::recursive_mutex mutex_;
};

// Builds the module a profile line describes; the type picks the kind.
std::unique_ptr<Device> makeModule(uint8_t address, uint32_t baud, const ModuleConfig &config);

}  // namespace devsim
