#include "shell/measurement/measurement_poller.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "shell/services/clock.h"

namespace pw {
namespace {

constexpr uint8_t kMeasurementCommand = 7;
constexpr uint32_t kStartPauseMs = 100;   // before the first pass
constexpr uint32_t kHandoverPauseMs = 50; // after each reading handed over

// The polling thread asks for the real-time class so that the line timing
// does not suffer from the window; refused, it goes on quietly. The lowest
// real-time priority is enough to come before ordinary threads and leaves
// every system thread above it.
void raisePriority() {
    sched_param p{};
    p.sched_priority = sched_get_priority_min(SCHED_FIFO);
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
}

}  // namespace

MeasurementPoller::MeasurementPoller(SensorList &sensors) : sensors_(sensors) {}

MeasurementPoller::~MeasurementPoller() { stop(); }

bool MeasurementPoller::start(uint32_t intervalMs, DataReceiver data, StatisticsReceiver statistics,
                              StatusReceiver status) {
    if (running()) return false;
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopFlag_ = false;
    }
    data_ = std::move(data);
    statistics_ = std::move(statistics);
    status_ = std::move(status);
    try {
        thread_ = std::thread([this, intervalMs] { run(intervalMs); });
    } catch (const std::system_error &) {
        data_ = {};
        statistics_ = {};
        status_ = {};
        return false;
    }
    return true;
}

bool MeasurementPoller::stop() {
    if (!running()) return false;
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopFlag_ = true;
    }
    stopEvent_.notify_all();
    thread_.join();
    return true;
}

void MeasurementPoller::setInterval(uint32_t intervalMs) { interval_ = std::max(intervalMs, kMinIntervalMs); }

bool MeasurementPoller::waitStop(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(stopMutex_);
    return stopEvent_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopFlag_; });
}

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

void MeasurementPoller::run(uint32_t intervalMs) {
    raisePriority();
    setInterval(intervalMs);
    if (waitStop(clock::wait(kStartPauseMs))) return;
    for (;;) {
        if (sensors_.empty()) {
            if (waitStop(interval_)) return;
            continue;
        }
        for (int slot = 0; slot < SensorList::kSlots; ++slot) {
            const std::optional<Sensor> sensor = sensors_.takeForRequest(slot, readDataMask_);
            if (!sensor) continue;
            MeasurementRecord record;
            const bool ok = readSensor(*sensor, record);
            if (ok && data_) {
                data_(record, sensor->identity, sensor->address);
                if (waitStop(clock::wait(kHandoverPauseMs))) return;
            }
            if (status_) status_(sensor->address, ok);
            if (waitStop(interval_)) return;
        }
    }
}

bool MeasurementPoller::readSensor(const Sensor &sensor, MeasurementRecord &record) {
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
        const bool carries = pending_ && pending_->canal == sensor.canal && pending_->address == sensor.address;
        params[8] = carries ? pending_->code : 0;
        ok = ipcCmdRun(sensor.canal, sensor.address, kMeasurementCommand, params, reply.data(), size, 0, 0) == 1;
        if (ok && carries) pending_.reset();
    }
    if (statistics_) {
        if (const PortStatistics *st = comGetStatIO(sensor.canal)) statistics_(*st);
    }
    if (!ok) return false;
    record = fillMeasurementRecord(reply.data(), size, mask);
    if (writeTU_) tuTcLog_.record(sensor.address, record);
    return true;
}

}  // namespace pw
