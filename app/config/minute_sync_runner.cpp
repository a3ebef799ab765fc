/*
 * start() launches a worker that runs MinuteSync with the frame time derived from the canal speed;
 * progress and the end are posted back to the main thread as queued calls. onFinished joins the
 * worker, drops the exchange-pause scope, then emits finished. stopAndJoin does the same teardown
 * without emitting, for the destructor.
 */
#include "config/minute_sync_runner.h"

#include <array>

#include "config/clock_timing.h"
#include "io5309_protocol.h"
#include "shell/services/library_config.h"

namespace pw {

MinuteSyncRunner::MinuteSyncRunner(QObject *parent) : QObject(parent) {}

MinuteSyncRunner::~MinuteSyncRunner() { stopAndJoin(); }

bool MinuteSyncRunner::start(PortHandle canal) {
    // A worker that has ended but is not yet joined still counts, so a new start waits until
    // onFinished or stopAndJoin has joined it.
    if (worker_.joinable()) return false;
    stop_ = false;
    // Created and later reset on the main thread only: in onFinished or in stopAndJoin.
    pause_ = std::make_unique<ExchangePauseScope>(0);
    // Read here on the main thread, so the worker only uses the copied value.
    const double frameTime = timing::frameTimeMs(comGetSpeed(canal));
    worker_ = std::thread([this, canal, frameTime] {
        timing::MinuteSync sync(timing::wallClock(), frameTime);
        const bool sent = sync.run(
            stop_,
            [this](int percent) {
                QMetaObject::invokeMethod(
                    this, [this, percent] { emit progress(percent); }, Qt::QueuedConnection);
            },
            [canal] {
                const std::array<uint8_t, IO5309_PARAM_SIZE> zero{};
                ipcCmdRun(canal, IO5309_BROADCAST, IO5309_CMD_SET_TARIFF_ZONE, zero.data(), nullptr, 0, 0, 0);
            });
        QMetaObject::invokeMethod(
            this, [this, sent] { onFinished(sent); }, Qt::QueuedConnection);
    });
    return true;
}

void MinuteSyncRunner::onFinished(bool sent) {
    // After stopAndJoin this finds nothing to join, yet finished is still emitted.
    if (worker_.joinable()) worker_.join();
    pause_.reset();
    emit finished(sent);
}

void MinuteSyncRunner::stopAndJoin() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    pause_.reset();
}

}  // namespace pw
