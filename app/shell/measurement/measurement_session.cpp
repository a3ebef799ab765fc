#include "shell/measurement/measurement_session.h"

#include <QMetaObject>

#include "shell/services/settings.h"

namespace pw {

MeasurementSession::MeasurementSession(QObject *parent) : QObject(parent) {
    qRegisterMetaType<MeasurementRecord>("pw::MeasurementRecord");
    qRegisterMetaType<SensorType>("SensorType");
}

MeasurementSession::~MeasurementSession() { poller_.stop(); }

bool MeasurementSession::addSensor(PortHandle canal, uint16_t address, const SensorType &identity) {
    const bool added = sensors_.add(canal, address, identity, static_cast<uint16_t>(Settings::readDataMask()));
    if (added) emit sensorsChanged(sensors_.count());
    return added;
}

bool MeasurementSession::removeSensor(PortHandle canal, uint16_t address) {
    bool wasRunning = false;
    if (!sensors_.empty()) wasRunning = stopPolling(true);
    const bool removed = sensors_.remove(canal, address);
    if (removed) {
        if (const auto pending = poller_.pendingClear();
            pending && pending->canal == canal && pending->address == address)
            poller_.dropPendingClear();
        emit sensorsChanged(sensors_.count());
    }
    if (wasRunning && !sensors_.empty()) startPolling();
    return removed;
}

void MeasurementSession::clearSensors() {
    sensors_.clear();
    poller_.dropPendingClear();
    emit sensorsChanged(0);
}

void MeasurementSession::startPolling() {
    if (active_ || sensors_.empty()) return;
    // The settings are read here and when they change, never per reading.
    dataMask_ = static_cast<uint16_t>(Settings::readDataMask());
    interval_ = static_cast<uint32_t>(Settings::sleepRead() & 0xFFFF);
    poller_.setReadDataMask(dataMask_);
    poller_.setWriteTU(Settings::writeTU());
    active_ = true;
    const uint64_t run = ++run_;
    emit pollingChanged(true, false);
    emit sensorsChanged(sensors_.count());
    // The receivers run on the polling thread: they post copies to this
    // object's thread and never wait on it.
    auto onData = [this, run](const MeasurementRecord &record, const SensorType &identity, uint16_t) {
        QMetaObject::invokeMethod(
            this,
            [this, run, record, identity] {
                if (active_ && run == run_) emit reading(record, identity);
            },
            Qt::QueuedConnection);
    };
    auto onStatus = [this, run](uint16_t address, bool ok) {
        QMetaObject::invokeMethod(
            this,
            [this, run, address, ok] {
                if (active_ && run == run_) emit readStatus(address, ok);
            },
            Qt::QueuedConnection);
    };
    poller_.start(interval_, onData, nullptr, onStatus);
}

bool MeasurementSession::stopPolling(bool clearDisplay) {
    if (!active_) return false;
    poller_.stop();
    active_ = false;
    emit pollingChanged(false, clearDisplay);
    return true;
}

bool MeasurementSession::requestRegisterClear(PortHandle canal, uint16_t address, uint8_t code) {
    if (!active_) return false;
    return poller_.requestClear(canal, address, code);
}

void MeasurementSession::setInterval(uint32_t milliseconds) {
    interval_ = milliseconds;
    poller_.setInterval(milliseconds);
}

void MeasurementSession::setDataMask(uint16_t mask) {
    const bool wasRunning = stopPolling(false);
    dataMask_ = mask;
    poller_.setReadDataMask(mask);
    sensors_.setMasks(mask);
    if (wasRunning) startPolling();
}

void MeasurementSession::setWriteTU(bool on) { poller_.setWriteTU(on); }

}  // namespace pw
