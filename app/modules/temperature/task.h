// Task: the temperature controller's periodic reading, a callback run at
// once and then every period until stopped, started and stopped as often
// as wanted. It keeps the creator and creation time, the start time, the
// passes since the start and a tick that flips every pass, and gives the
// creation and running-time texts. The thread is the shell's
// PeriodicWorker: a stop joins the pass in flight, so a start right after
// a stop always leaves the task running, and the callback's results,
// handed over with worker().post(), are dropped once the run is stopped.
//
// Thread rule: create, start, stop, toggle, set and the texts from the
// main thread; the callback runs on the worker.
#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>

#include "shell/services/periodic_worker.h"

namespace pw {

class Task {
public:
    using Callback = std::function<void(Task &)>;

    Task() = default;
    ~Task();  // the shutdown: stops and joins
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;

    // False when created already; starts at once when asked.
    bool create(Callback callback, uint32_t periodMs, bool startNow = false);
    bool created() const { return created_; }

    // Each returns whether the task runs afterwards (stop: whether it stopped).
    bool start();
    bool stop();
    bool toggle();
    void set(bool stopIt) { stopIt ? stop() : start(); }
    bool running() const { return worker_.running(); }

    QString creationText() const;
    QString runningText() const;
    QString creator() const { return creator_; }

    uint32_t passes() const { return passes_.load(); }
    bool tick() const { return tick_.load(); }
    bool inCallback() const { return inCallback_.load(); }
    uint32_t period() const { return period_; }

    // For the callback: its results reach the GUI thread through post().
    PeriodicWorker &worker() { return worker_; }

private:
    void pass();

    Callback callback_;
    uint32_t period_ = 0;
    bool created_ = false;
    QDateTime createdAt_;
    QString creator_;
    std::time_t startedAt_ = 0;
    std::atomic<uint32_t> passes_{0};
    std::atomic<bool> tick_{false};
    std::atomic<bool> inCallback_{false};
    PeriodicWorker worker_;
};

}  // namespace pw
