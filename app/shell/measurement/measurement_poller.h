// The measurement polling thread: reads every listed transducer in turn
// with its data mask, hands each reading and each result to receivers,
// waits the polling interval between sensors, and carries a pending
// register clear request on the next request to the sensor it is meant for.
//
// The receivers run on the polling thread; the main window passes their
// copies on to its own thread. start/stop/setInterval/requestClear are
// called on the main window's thread.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "io5309.h"
#include "shell/measurement/measurement_record.h"
#include "shell/measurement/sensor_list.h"
#include "shell/measurement/tutc_log.h"

namespace pw {

// The register clear request that travels in byte 8 of the next request
// to one sensor: 1 the telecontrol latch, 2 the processor error register.
struct ClearRequest {
    PortHandle canal = IO5309_INVALID_HANDLE;
    uint16_t address = 0;
    uint8_t code = 0;
};

class MeasurementPoller {
public:
    using DataReceiver = std::function<void(const MeasurementRecord &, const SensorType &, uint16_t address)>;
    using StatisticsReceiver = std::function<void(const PortStatistics &)>;
    using StatusReceiver = std::function<void(uint16_t address, bool ok)>;

    explicit MeasurementPoller(SensorList &sensors);
    ~MeasurementPoller();

    // False when the thread runs already or cannot be created.
    bool start(uint32_t intervalMs, DataReceiver data, StatisticsReceiver statistics, StatusReceiver status);
    // Stops the thread within one exchange and waits for it; false when it
    // did not run.
    bool stop();
    bool running() const { return thread_.joinable(); }
    // The live interval (takes effect at the next wait); never below kMinIntervalMs.
    void setInterval(uint32_t intervalMs);
    static constexpr uint32_t kMinIntervalMs = 10;
    // ReadDataMask and WriteTU as the session last read them: the polling
    // thread never opens the settings store.
    void setReadDataMask(uint16_t mask) { readDataMask_ = mask; }
    void setWriteTU(bool on) { writeTU_ = on; }

    // Queues a clear request for the next request to that sensor. Only while
    // polling runs (otherwise nothing would carry it): false when it does
    // not, and the caller sends the clear itself. A newer request replaces
    // one not yet carried.
    bool requestClear(PortHandle canal, uint16_t address, uint8_t code);
    std::optional<ClearRequest> pendingClear() const;
    // Drops a request not yet carried (its sensor left the list).
    void dropPendingClear();

    // Reads one sensor as a pass does: true on success, the record filled.
    // (The polling thread's step; tests call it directly.)
    bool readSensor(const Sensor &sensor, MeasurementRecord &record);

private:
    void run(uint32_t intervalMs);
    // Waits on the stop event; true when stop was asked.
    bool waitStop(uint32_t milliseconds);

    SensorList &sensors_;
    std::thread thread_;
    DataReceiver data_;
    StatisticsReceiver statistics_;
    StatusReceiver status_;
    std::atomic<uint32_t> interval_{500};
    std::atomic<uint16_t> readDataMask_{0};
    std::atomic<bool> writeTU_{false};

    std::mutex stopMutex_;
    std::condition_variable stopEvent_;
    bool stopFlag_ = false;

    // The measurement lock: the pending clear request and the exchange that carries it.
    mutable std::mutex measurementLock_;
    std::optional<ClearRequest> pending_;

    TuTcLog tuTcLog_;
};

}  // namespace pw
