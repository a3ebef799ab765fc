/*
 * Runs one work function on a std::thread and returns its results to the main thread as queued
 * calls. A generation counter, raised by each start and by wait() on a run still marked running,
 * lets queued calls and finished() from an old run see they are stale and do nothing.
 */
#include "journals/journal_job.h"

namespace pw {

JournalJob::JournalJob(QObject *parent) : QObject(parent) {}

// Asks the run to stop and joins it, so the thread never touches a destroyed object.
JournalJob::~JournalJob() {
    requestStop();
    if (thread_.joinable()) thread_.join();
}

bool JournalJob::start(std::function<void(JournalJob &)> work) {
    if (running_) return false;
    // A finished run's thread may still be joinable; assigning over a joinable std::thread would
    // call std::terminate.
    if (thread_.joinable()) thread_.join();
    stop_ = false;
    running_ = true;
    const int generation = ++generation_;
    thread_ = std::thread([this, work = std::move(work), generation] {
        work(*this);
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                // A changed generation means wait() gave up on this run, so finished() is not
                // emitted.
                if (generation != generation_) return;
                running_ = false;
                emit finished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void JournalJob::wait() {
    if (thread_.joinable()) thread_.join();
    if (running_) {
        // The run's last posts are abandoned with it.
        ++generation_;
        running_ = false;
    }
}

void JournalJob::post(std::function<void()> onMain) {
    // The generation is read when posting, so a later wait() or start() silently drops this call.
    const int generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, onMain = std::move(onMain)] {
            if (generation == generation_) onMain();
        },
        Qt::QueuedConnection);
}

}  // namespace pw
