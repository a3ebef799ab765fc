// The measurement polling: reads the listed transducers in turn with their
// data masks on the shell's PeriodicWorker, one sensor a pass and the
// polling interval between passes, hands each reading and each result to
// the receiver's thread, and carries a pending register clear request on
// the next request to the sensor it is meant for.
//
// start/stop/setInterval/requestClear and the receivers run on the main
// thread; the reads run on the worker. A reading of a stopped run never
// reaches a receiver.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "io5309.h"
#include "shell/measurement/measurement_record.h"
#include "shell/measurement/sensor_list.h"
#include "shell/measurement/tutc_log.h"
#include "shell/services/periodic_worker.h"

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
    using StatusReceiver = std::function<void(uint16_t address, bool ok)>;

    explicit MeasurementPoller(SensorList &sensors);
    ~MeasurementPoller();

    // Starts polling; the receivers run on `receiver`'s thread. False when
    // it runs already or no thread could be created.
    bool start(uint32_t intervalMs, QObject *receiver, DataReceiver data, StatusReceiver status);
    // Stops within one exchange and waits for it; false when it did not run.
    bool stop();
    bool running() const { return worker_.running(); }
    // The live interval (takes effect at once); never below kMinIntervalMs,
    // also when a read fails at once.
    void setInterval(uint32_t intervalMs);
    static constexpr uint32_t kMinIntervalMs = 10;
    // ReadDataMask and WriteTU as the session last read them: the polling
    // never opens the settings store.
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
    bool readSensor(const Sensor &sensor, MeasurementRecord &record);

private:
    void pass();

    SensorList &sensors_;
    PeriodicWorker worker_;
    QObject *receiver_ = nullptr;
    DataReceiver data_;
    StatusReceiver status_;
    bool started_ = false;  // the worker's: the first pass only waits
    int nextSlot_ = 0;      // the worker's: where the next pass looks first
    std::atomic<uint16_t> readDataMask_{0};
    std::atomic<bool> writeTU_{false};

    // The measurement lock: the pending clear request and the exchange that carries it.
    mutable std::mutex measurementLock_;
    std::optional<ClearRequest> pending_;

    TuTcLog tuTcLog_;
};

}  // namespace pw
