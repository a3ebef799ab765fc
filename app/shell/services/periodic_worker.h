// The one thread of a cyclic read (measurement polling, device search,
// module windows, port monitor, test loops): runs a pass at once, then
// again every interval, until stopped. The wait between passes goes
// through pw::clock (tests shorten it), and stop() wakes it at once, so a
// stop returns within the pass (the exchange) in flight.
//
// Results reach the GUI thread as copies through post(), tagged with their
// run: whatever a run posts and has not arrived by the time that run is
// stopped is dropped, so a window never shows a reading of a search or a
// poll it has already ended.
//
//     worker_.start(Settings::sleepRead(), [this, canal, address] {
//         DiscreteInputData data{};
//         const bool ok = vx7302GetData(canal, address, &data) == 1;
//         worker_.post(this, [this, data, ok] { showReading(data, ok); });
//     });
//     ...
//     worker_.stop();  // "Стоп" or closing the window
//
// A pass may ask for its own next wake-up with setNextWait() (a clock that
// ticks on whole seconds); otherwise the interval applies. The waits count
// from the end of a pass.
//
// Thread rule: start, stop, setInterval, setRealTime and running from the
// main thread; the pass, setNextWait and post run on the worker.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace pw {

class PeriodicWorker {
public:
    using Pass = std::function<void()>;

    PeriodicWorker();
    ~PeriodicWorker();  // stops
    PeriodicWorker(const PeriodicWorker &) = delete;
    PeriodicWorker &operator=(const PeriodicWorker &) = delete;

    // Starts a run: the first pass at once, then one every intervalMs
    // (through pw::clock). False when a run is going or no thread could be
    // created.
    bool start(uint32_t intervalMs, Pass pass);
    // Ends the run: wakes the wait, lets the pass in flight finish and joins.
    // Results the run posted that have not arrived yet are dropped. Returns
    // whether a run was going. Called from the pass itself it only asks the
    // run to end after this pass (the next start or stop joins it).
    bool stop();
    bool running() const { return thread_.joinable() && !stopping_; }

    // A new interval, taken at once: a wait in progress is measured anew.
    void setInterval(uint32_t intervalMs);
    uint32_t interval() const;
    // Before start: the worker asks for the real-time class (a low
    // priority) and goes on quietly when refused. For the measurement poll.
    void setRealTime(bool on) { realTime_ = on; }

    // From the pass: the next wait is this one instead of the interval.
    void setNextWait(uint32_t milliseconds);

    // From the pass: calls f on receiver's thread with what it captured,
    // unless this run has been stopped by then or the receiver is gone.
    template <class F>
    void post(QObject *receiver, F &&f) {
        QMetaObject::invokeMethod(
            receiver,
            [runs = runs_, run = workerRun_, f = std::decay_t<F>(std::forward<F>(f))]() mutable {
                if (runs->load() == run) f();
            },
            Qt::QueuedConnection);
    }

    // The number of the current run (changes at every start and stop); for
    // owners that carry the tag themselves.
    uint64_t currentRun() const { return runs_->load(); }
    // From the pass: the number of the run it belongs to.
    uint64_t passRun() const { return workerRun_; }

private:
    void run();

    std::thread thread_;
    Pass pass_;
    bool realTime_ = false;
    std::atomic<bool> stopping_{false};
    // The run number: runs_ is the current one, workerRun_ the one the
    // worker thread belongs to (set before the thread starts).
    std::shared_ptr<std::atomic<uint64_t>> runs_;
    uint64_t workerRun_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;             // under mutex_
    bool intervalChanged_ = false;  // under mutex_
    uint32_t interval_ = 0;         // under mutex_
    std::optional<uint32_t> next_;  // under mutex_
};

}  // namespace pw
