// One device sequence of a journals window, run off the main thread: the
// window starts it, may ask it to stop, and gets everything it shows back
// on the main thread, in order, through post(). Closing waits for the
// sequence (at most the exchange in progress), so nothing it uses is freed
// under it; what a finished or abandoned run posts late is dropped.
//
// start(), requestStop(), wait() and running(): main thread only.
// stopRequested() and post(): any thread (the sequence's).
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

namespace pw {

class JournalJob : public QObject {
    Q_OBJECT
public:
    explicit JournalJob(QObject *parent = nullptr);
    ~JournalJob() override;

    // Runs `work` on a thread of its own; false while a run is going on.
    bool start(std::function<void(JournalJob &)> work);
    bool running() const { return running_; }
    void requestStop() { stop_ = true; }
    // Waits until the run has ended (and joins it).
    void wait();

    bool stopRequested() const { return stop_; }
    // Runs `onMain` on the main thread, unless the run it comes from has
    // been waited for or abandoned by then.
    void post(std::function<void()> onMain);

signals:
    // On the main thread, after everything the run posted.
    void finished();

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> generation_{0};
    bool running_ = false;
};

}  // namespace pw
