// Runs the minute synchronisation (timing::MinuteSync) on a worker thread
// of its own at normal priority: the broadcast command 27 with an all-zero
// block to address 255, no reply, at the next minute less FrameTime. The
// progress and the end come back as queued signals; stop() is an atomic
// flag; the destructor stops and joins. The exchange pause is 0 from
// start() until the run ends (set and restored on the main thread).
//
// Main thread only, except what runs on the worker (the wait and the one call).
#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <thread>

#include "io5309.h"

namespace pw {

class ExchangePauseScope;

class MinuteSyncRunner : public QObject {
    Q_OBJECT
public:
    explicit MinuteSyncRunner(QObject *parent = nullptr);
    ~MinuteSyncRunner() override;

    // False when a run is already going.
    bool start(PortHandle canal);
    void stop() { stop_ = true; }
    // Stops a run and waits for its worker.
    void stopAndJoin();
    bool running() const { return worker_.joinable(); }

signals:
    void progress(int percent);
    void finished(bool sent);

private:
    void onFinished(bool sent);

    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<ExchangePauseScope> pause_;
};

}  // namespace pw
