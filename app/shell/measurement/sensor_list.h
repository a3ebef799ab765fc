// The sensor list: the transducers that the measurement polling reads in
// turn, 32 slots, each with the canal it was added on, its address, its
// identity and its data masks. The main window changes the list while the
// polling thread reads it, so every operation takes the list's own lock.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <mutex>

#include "io5309.h"

namespace pw {

struct Sensor {
    PortHandle canal = IO5309_INVALID_HANDLE;
    bool active = false;  // a slot is free by this flag alone (handle 0 and address 0 are valid)
    uint16_t address = 0;
    uint16_t defaultMask = 0;  // chosen when the sensor was added
    uint16_t currentMask = 0;  // used for requests; 0 = choose by the rule again
    SensorType identity{};
};

// The data mask of a transducer: ReadDataMask when it is not 0, else by
// model code and version.
uint16_t defaultDataMask(const SensorType &identity, uint16_t readDataMask);

class SensorList {
public:
    static constexpr int kSlots = 32;

    // False when the pair is listed already or no slot is free.
    bool add(PortHandle canal, uint16_t address, const SensorType &identity, uint16_t readDataMask);
    std::optional<int> find(PortHandle canal, uint16_t address) const;
    bool remove(PortHandle canal, uint16_t address);
    // The sensor listed under oldAddress is listed under newAddress; false
    // when it is not listed or newAddress is listed already.
    bool rename(PortHandle canal, uint16_t oldAddress, uint16_t newAddress);
    void clear();
    // Every listed sensor's current mask becomes `mask`.
    void setMasks(uint16_t mask);
    int count() const;
    bool empty() const { return count() == 0; }

    // The listed sensor in a slot (a copy), or nothing when the slot is free.
    std::optional<Sensor> at(int slot) const;
    // The polling thread's step: the sensor of a slot with its current
    // mask chosen again by the rule when it is 0.
    std::optional<Sensor> takeForRequest(int slot, uint16_t readDataMask);
    std::vector<Sensor> listed() const;

private:
    mutable std::mutex mutex_;
    Sensor slots_[kSlots];
    int count_ = 0;
};

}  // namespace pw
