/*
 * Polls the listed sensors on a PeriodicWorker, one sensor per pass in round-robin order over the
 * list's slots. Each reading is handed to the receiver's thread, together with whether it
 * succeeded. The first pass after start() only sets the start pause. A clear request queued from
 * the main thread sits in pending_ under measurementLock_. It is sent in byte 8 of the next
 * request to its sensor and dropped once that exchange succeeds.
 */
#include "shell/measurement/measurement_poller.h"

#include <algorithm>
#include <vector>

namespace pw {
namespace {

constexpr uint8_t kMeasurementCommand = 7;
constexpr uint32_t kStartPauseMs = 100;    // before the first reading
constexpr uint32_t kHandoverPauseMs = 50;  // after each reading handed over

}  // namespace

MeasurementPoller::MeasurementPoller(SensorList &sensors) : sensors_(sensors) {
    // The line timing must not suffer from the window.
    worker_.setRealTime(true);
}

MeasurementPoller::~MeasurementPoller() { stop(); }

bool MeasurementPoller::start(uint32_t intervalMs, QObject *receiver, DataReceiver data, StatusReceiver status) {
    if (running()) return false;
    receiver_ = receiver;
    data_ = std::move(data);
    status_ = std::move(status);
    // Reset per run, so each start begins with the start pause and with slot 0.
    started_ = false;
    nextSlot_ = 0;
    // The interval is clamped, so start(0, ...) polls every 10 ms.
    return worker_.start(std::max(intervalMs, kMinIntervalMs), [this] { pass(); });
}

bool MeasurementPoller::stop() { return worker_.stop(); }

void MeasurementPoller::setInterval(uint32_t intervalMs) { worker_.setInterval(std::max(intervalMs, kMinIntervalMs)); }

bool MeasurementPoller::requestClear(PortHandle canal, uint16_t address, uint8_t code) {
    if (!running()) return false;
    std::lock_guard<std::mutex> lock(measurementLock_);
    pending_ = ClearRequest{canal, address, code};
    return true;
}

std::optional<ClearRequest> MeasurementPoller::pendingClear() const {
    std::lock_guard<std::mutex> lock(measurementLock_);
    return pending_;
}

void MeasurementPoller::dropPendingClear() {
    std::lock_guard<std::mutex> lock(measurementLock_);
    pending_.reset();
}

void MeasurementPoller::pass() {
    if (!started_) {
        started_ = true;
        worker_.setNextWait(kStartPauseMs);
        return;
    }
    // The next listed sensor from where the last pass stopped; an empty
    // list waits one interval.
    std::optional<Sensor> sensor;
    // The search begins at the slot after the last sensor served and wraps. For example, with
    // nextSlot_ = 3 it tries slot 3, then 4, and so on, so one busy slot cannot starve the others.
    for (int i = 0; i < SensorList::kSlots && !sensor; ++i) {
        const int slot = (nextSlot_ + i) % SensorList::kSlots;
        sensor = sensors_.takeForRequest(slot, readDataMask_);
        if (sensor) nextSlot_ = slot + 1;
    }
    if (!sensor) return;
    MeasurementRecord record;
    const bool ok = readSensor(*sensor, record);
    const SensorType identity = sensor->identity;
    const uint16_t address = sensor->address;
    // The record is captured by value because it goes out of scope before the posted call runs.
    if (ok && data_) worker_.post(receiver_, [this, record, identity, address] { data_(record, identity, address); });
    if (status_) worker_.post(receiver_, [this, address, ok] { status_(address, ok); });
    // A reading handed over is followed by a short pause before the interval.
    if (ok) worker_.setNextWait(kHandoverPauseMs + worker_.interval());
}

bool MeasurementPoller::readSensor(const Sensor &sensor, MeasurementRecord &record) {
    // The status bit is cleared from the mask, and the reply size is computed for that reduced
    // mask.
    const uint16_t mask = static_cast<uint16_t>(sensor.currentMask & ~DATA_MASK_STATUS);
    const uint32_t size = datGetDataSize(mask);
    if (size > kMaxReplySize) return false;
    std::vector<uint8_t> reply(kMaxReplySize, 0);
    uint8_t params[9] = {};
    params[0] = static_cast<uint8_t>(mask & 0xFF);
    params[1] = static_cast<uint8_t>(mask >> 8);
    bool ok;
    {
        std::lock_guard<std::mutex> lock(measurementLock_);
        // The lock is held across the exchange, so requestClear() cannot replace the request
        // between its being sent and its being reset. A newer request is therefore never dropped
        // unsent.
        const bool carries = pending_ && pending_->canal == sensor.canal && pending_->address == sensor.address;
        params[8] = carries ? pending_->code : 0;
        ok = ipcCmdRun(sensor.canal, sensor.address, kMeasurementCommand, params, reply.data(), size, 0, 0) == 1;
        // After a failed exchange the request stays queued and rides on the next attempt.
        if (ok && carries) pending_.reset();
    }
    if (!ok) return false;
    record = fillMeasurementRecord(reply.data(), size, mask);
    if (writeTU_) tuTcLog_.record(sensor.address, record);
    return true;
}

}  // namespace pw
