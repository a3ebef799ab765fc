/*
 * Keeps 32 sensor slots under one mutex, each found by its canal and address pair, and picks each
 * sensor's data mask. add takes the first free slot, remove and clear reset slots to a default
 * Sensor, and rename moves an address within one canal; count_ follows add, remove and clear.
 * Readers get copies, and takeForRequest first picks a zero current mask again.
 */
#include "shell/measurement/sensor_list.h"

namespace pw {

uint16_t defaultDataMask(const SensorType &identity, uint16_t readDataMask) {
    // A nonzero ReadDataMask wins. Otherwise the model code decides: model 4 with SoftVersion 7
    // gets 0x0BFF, with 8 or later it gets 0x6BFF, and an unknown model gets 0.
    if (readDataMask != 0) return readDataMask;
    switch (identity.ModelNumber) {
        case 3:
            return 0x01FF;
        case 4:
            return identity.SoftVersion < 8 ? 0x0BFF : 0x6BFF;
        case 0x17:
            return 0x0FFF;
        default:
            return 0;
    }
}

bool SensorList::add(PortHandle canal, uint16_t address, const SensorType &identity, uint16_t readDataMask) {
    std::lock_guard<std::mutex> lock(mutex_);
    Sensor *free = nullptr;
    for (Sensor &s : slots_) {
        if (s.active && s.canal == canal && s.address == address) return false;
        // The first free slot is remembered but the loop goes on, so a duplicate further along the
        // array still refuses the add.
        if (!s.active && !free) free = &s;
    }
    if (!free) return false;
    free->canal = canal;
    free->active = true;
    free->address = address;
    free->identity = identity;
    free->defaultMask = free->currentMask = defaultDataMask(identity, readDataMask);
    ++count_;
    return true;
}

std::optional<int> SensorList::find(PortHandle canal, uint16_t address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < kSlots; ++i)
        if (slots_[i].active && slots_[i].canal == canal && slots_[i].address == address) return i;
    return std::nullopt;
}

bool SensorList::remove(PortHandle canal, uint16_t address) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Sensor &s : slots_) {
        if (s.active && s.canal == canal && s.address == address) {
            s = Sensor{};
            --count_;
            return true;
        }
    }
    return false;
}

bool SensorList::rename(PortHandle canal, uint16_t oldAddress, uint16_t newAddress) {
    std::lock_guard<std::mutex> lock(mutex_);
    Sensor *found = nullptr;
    for (Sensor &s : slots_) {
        if (!s.active || s.canal != canal) continue;
        // A newAddress already listed on the same canal refuses the rename, even when it is met
        // before the old address.
        if (s.address == newAddress) return false;
        if (s.address == oldAddress) found = &s;
    }
    if (!found) return false;
    found->address = newAddress;
    return true;
}

void SensorList::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Sensor &s : slots_) s = Sensor{};
    count_ = 0;
}

void SensorList::setMasks(uint16_t mask) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Sensor &s : slots_)
        if (s.active) s.currentMask = mask;
}

int SensorList::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

std::optional<Sensor> SensorList::at(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slot < 0 || slot >= kSlots || !slots_[slot].active) return std::nullopt;
    return slots_[slot];
}

std::optional<Sensor> SensorList::takeForRequest(int slot, uint16_t readDataMask) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slot < 0 || slot >= kSlots || !slots_[slot].active) return std::nullopt;
    Sensor &s = slots_[slot];
    // The chosen mask is stored in the slot, so later requests reuse it until setMasks or a
    // removal resets it.
    if (s.currentMask == 0) s.currentMask = defaultDataMask(s.identity, readDataMask);
    return s;
}

std::vector<Sensor> SensorList::listed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Sensor> out;
    for (const Sensor &s : slots_)
        if (s.active) out.push_back(s);
    return out;
}

}  // namespace pw
