// The measurement session: the sensor list, the polling of the listed
// transducers and the register clear request that rides on the next
// measurement request. It has no widgets: the main window observes its
// signals (a reading for the pages, a read result for status panel 3, the
// polling switched on or off, the list changed) and forwards the user's
// commands to it. It is the program's PollingControl, so every command
// that pauses the polling pauses this.
//
// Main thread only; the readings cross from the polling thread as copies
// and a reading of a stopped run is dropped.
#pragma once

#include <QObject>
#include <cstdint>

#include "io5309.h"
#include "shell/measurement/measurement_poller.h"
#include "shell/measurement/measurement_record.h"
#include "shell/measurement/sensor_list.h"
#include "shell/services/interfaces.h"

namespace pw {

class MeasurementSession : public QObject, public PollingControl {
    Q_OBJECT
public:
    explicit MeasurementSession(QObject *parent = nullptr);
    ~MeasurementSession() override;

    // ---- PollingControl ----
    // Stops the polling; false when it was not running.
    bool stopPolling(bool clearDisplay) override;
    // Starts (or resumes) polling the listed sensors; nothing when the list is empty.
    void startPolling() override;
    // Empties the sensor list and drops a clear request not yet carried.
    void clearSensors() override;
    bool isPolling() const override { return active_; }
    // Asks the main window for the page "Indicators" (indicatorsPageWanted).
    void showIndicatorsPage() override { emit indicatorsPageWanted(); }

    // AddSensor on a canal: false when listed already or the list is full.
    bool addSensor(PortHandle canal, uint16_t address, const SensorType &identity);
    // False when the pair is not listed. A running polling is paused for
    // the change and resumed while a sensor remains.
    bool removeSensor(PortHandle canal, uint16_t address);
    // A register clear request (1 telecontrol latch, 2 processor error
    // register) for the sensor at `address` on `canal`, carried by its next
    // measurement request. False when polling does not run: the caller
    // then sends the clear itself.
    bool requestRegisterClear(PortHandle canal, uint16_t address, uint8_t code) override;
    // The listed sensor keeps its slot, identity and masks under the new address.
    void sensorAddressChanged(PortHandle canal, uint16_t oldAddress, uint16_t newAddress) override;

    // The polling interval (SleepRead); takes effect at the next wait.
    void setInterval(uint32_t milliseconds);
    // ReadDataMask changed: every listed sensor reads with the new mask.
    void setDataMask(uint16_t mask);
    // WriteTU changed: the TU/TC log is kept or not.
    void setWriteTU(bool on);

    // "Данные" switched the polling on (and has not switched it off).
    bool switchedOn() const { return switchedOn_; }
    void setSwitchedOn(bool on) { switchedOn_ = on; }

    const SensorList &sensors() const { return sensors_; }
    const MeasurementPoller &poller() const { return poller_; }

signals:
    void reading(const pw::MeasurementRecord &record, const SensorType &identity);
    void readStatus(uint16_t address, bool ok);
    // on: polling started; off: stopped, and clearDisplay asks to blank the pages.
    void pollingChanged(bool on, bool clearDisplay);
    void sensorsChanged(int count);
    void indicatorsPageWanted();

private:
    SensorList sensors_;
    MeasurementPoller poller_{sensors_};
    uint16_t dataMask_ = 0;
    uint32_t interval_ = 500;
    bool active_ = false;
    bool switchedOn_ = false;
};

}  // namespace pw
