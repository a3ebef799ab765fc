/*
 * Keeps the sensor list and drives the poller over it, turning the poller's callbacks into Qt
 * signals. startPolling reads the mask and interval from the settings, marks the session active
 * and starts the poller. Commands that change the list or the mask stop the polling, apply the
 * change, and restart only a run that was going. A pending register clear for a removed or
 * readdressed sensor is dropped.
 */
#include "shell/measurement/measurement_session.h"

#include "shell/services/settings.h"

namespace pw {

MeasurementSession::MeasurementSession(QObject *parent) : QObject(parent) {
    // Registering the record and identity types lets queued signal connections carry them as
    // copies.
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
    // Pausing with clearDisplay true blanks the pages, and wasRunning decides whether to resume
    // afterwards.
    if (!sensors_.empty()) wasRunning = stopPolling(true);
    const bool removed = sensors_.remove(canal, address);
    if (removed) {
        // A clear still waiting for the removed pair is dropped so it is not carried for a sensor
        // that is no longer listed.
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
    // Only the low 16 bits of SleepRead are kept as the interval in milliseconds.
    interval_ = static_cast<uint32_t>(Settings::sleepRead() & 0xFFFF);
    poller_.setReadDataMask(dataMask_);
    poller_.setWriteTU(Settings::writeTU());
    active_ = true;
    emit pollingChanged(true, false);
    emit sensorsChanged(sensors_.count());
    // The receivers run on this object's thread, and only for the run in
    // progress (the poller drops what a stopped run handed over).
    poller_.start(
        interval_, this,
        [this](const MeasurementRecord &record, const SensorType &identity, uint16_t) {
            emit reading(record, identity);
        },
        [this](uint16_t address, bool ok) { emit readStatus(address, ok); });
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

void MeasurementSession::sensorAddressChanged(PortHandle canal, uint16_t oldAddress, uint16_t newAddress) {
    // A pending clear names its sensor by the old address, so it is dropped before the rename.
    if (const auto pending = poller_.pendingClear();
        pending && pending->canal == canal && pending->address == oldAddress)
        poller_.dropPendingClear();
    if (sensors_.rename(canal, oldAddress, newAddress)) emit sensorsChanged(sensors_.count());
}

void MeasurementSession::setInterval(uint32_t milliseconds) {
    interval_ = milliseconds;
    poller_.setInterval(milliseconds);
}

void MeasurementSession::setDataMask(uint16_t mask) {
    // The mask is changed with the polling stopped and the pages kept. The poller and every listed
    // sensor get the new mask before any restart.
    const bool wasRunning = stopPolling(false);
    dataMask_ = mask;
    poller_.setReadDataMask(mask);
    sensors_.setMasks(mask);
    if (wasRunning) startPolling();
}

void MeasurementSession::setWriteTU(bool on) { poller_.setWriteTU(on); }

}  // namespace pw
