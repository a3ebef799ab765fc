#include "shell/services/periodic_worker.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <system_error>

#include "shell/services/clock.h"

namespace pw {
namespace {

// The real-time class at its lowest priority: enough that the line timing
// does not suffer from the window, without starving anything else.
void raisePriority() {
    sched_param p{};
    p.sched_priority = sched_get_priority_min(SCHED_FIFO);
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
}

// The worker whose pass this thread runs (none on other threads).
thread_local const PeriodicWorker *tRunning = nullptr;

}  // namespace

PeriodicWorker::PeriodicWorker() : runs_(std::make_shared<std::atomic<uint64_t>>(0)) {}

PeriodicWorker::~PeriodicWorker() { stop(); }

bool PeriodicWorker::start(uint32_t intervalMs, Pass pass) {
    if (running()) return false;
    if (thread_.joinable()) thread_.join();  // a run that ended itself
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
        intervalChanged_ = false;
        interval_ = intervalMs;
        next_.reset();
    }
    stopping_ = false;
    pass_ = std::move(pass);
    workerRun_ = ++*runs_;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        pass_ = {};
        ++*runs_;
        return false;
    }
    return true;
}

bool PeriodicWorker::stop() {
    const bool fromPass = tRunning == this;  // thread_ is the main thread's: not read here
    if (!fromPass && !thread_.joinable()) return false;
    const bool wasRunning = !stopping_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopping_ = true;
    wake_.notify_all();
    if (fromPass) return wasRunning;  // the next start or stop joins
    ++*runs_;                         // what the run posted and has not arrived is dropped
    thread_.join();
    pass_ = {};
    return wasRunning;
}

void PeriodicWorker::setInterval(uint32_t intervalMs) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interval_ = intervalMs;
        intervalChanged_ = true;
    }
    wake_.notify_all();
}

uint32_t PeriodicWorker::interval() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return interval_;
}

void PeriodicWorker::setNextWait(uint32_t milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    next_ = milliseconds;
}

void PeriodicWorker::run() {
    tRunning = this;
    if (realTime_) raisePriority();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        lock.unlock();
        pass_();
        lock.lock();
        if (stop_) break;
        // The wait after the pass. A new interval applies at once: the wait
        // goes on for what is left of it (a pass's own wake-up stands).
        const bool own = next_.has_value();
        int64_t planned = own ? *next_ : interval_;
        next_.reset();
        const auto begun = std::chrono::steady_clock::now();
        for (;;) {
            const int64_t spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count();
            if (spent >= planned) break;
            intervalChanged_ = false;
            const auto wait = static_cast<uint32_t>(planned - spent);
            if (!clock::waitUnless(wake_, lock, wait, [this] { return stop_ || intervalChanged_; })) break;
            if (stop_) break;
            if (!own) planned = interval_;
        }
    }
}

}  // namespace pw
