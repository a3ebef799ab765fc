/*
 * Builds the five factory windows once, parented to the host's dialog parent. It wires the
 * adjustment-station window to the others through callbacks: identity editing opens the
 * serial-number window, clock setting goes to the services hook, and the calibrator and block
 * viewer open their windows. The coefficient and clock windows open in two steps: the open method
 * asks for an address and starts the window's job, and the window's signal then shows it modally.
 * Factory also registers itself as the services' serial-number editor, and it attaches menu items
 * only in factory mode.
 */
#include "factory/factory.h"

#include "factory/clock_calibration_window.h"
#include "factory/coefficients_window.h"
#include "factory/module_preparation_window.h"
#include "factory/sensor_build_window.h"
#include "factory/serial_number_window.h"
#include "shell/services/menu_host.h"
#include "shell/services/menu_items.h"
#include "shell/services/services.h"

namespace pw {

Factory::Factory(Services &s, MenuHost &host)
    : s_(s),
      coefficients_(std::make_unique<CoefficientsWindow>(s, host.dialogParent())),
      clock_(std::make_unique<ClockCalibrationWindow>(s, host.dialogParent())),
      build_(std::make_unique<ModulePreparationWindow>(s, host.dialogParent())),
      serialNumber_(std::make_unique<SerialNumberWindow>(s, host.dialogParent())),
      sensorBuild_(std::make_unique<SensorBuildWindow>(s, host.dialogParent())) {
    // The destructor undoes this registration only while it still points here.
    s_.serialNumberEditor = this;
    sensorBuild_->setIdentityEditor([this](PortHandle canal, uint16_t address) {
        // The serial-number window shows only if it could be prepared for this address, and the
        // identity counts as edited only on Accepted.
        if (!serialNumber_->prepareFor(canal, address)) return false;
        s_.ui.place(serialNumber_.get(), Placement::Standard);
        return serialNumber_->exec() == QDialog::Accepted;
    });
    sensorBuild_->setClockSetter([this](Job &job, PortHandle canal, uint16_t address) {
        // With no clock hook the step reports failure instead of calling an empty function.
        return s_.setDeviceClock && s_.setDeviceClock(job, canal, address);
    });
    sensorBuild_->setCalibratorOpener(
        [this](PortHandle canal, uint16_t address) { clock_->startPreparing(canal, address); });
    sensorBuild_->setBlocksViewer([this](PortHandle canal, uint16_t address, const AdjustmentCoefficients &work,
                                         const AdjustmentCoefficients &comparison) {
        coefficients_->showBlocks(canal, address, work, comparison);
        s_.ui.place(coefficients_.get(), Placement::Standard);
        coefficients_->exec();
    });
    // The windows show when their opening succeeded; queued, so the modal
    // loop runs after the opening job's end has been handled (the window's
    // own jobs could not deliver inside it).
    QObject::connect(
        coefficients_.get(), &CoefficientsWindow::opened, coefficients_.get(),
        [this](bool ok) {
            if (!ok) return;
            s_.ui.place(coefficients_.get(), Placement::Standard);
            coefficients_->exec();
        },
        Qt::QueuedConnection);
    QObject::connect(
        clock_.get(), &ClockCalibrationWindow::prepared, clock_.get(),
        [this](bool ok) {
            if (!ok) return;
            s_.ui.place(clock_.get(), Placement::Standard);
            clock_->exec();
        },
        Qt::QueuedConnection);
    // Windows and callbacks exist in every mode; only the menu entries depend on factoryMode.
    if (!s.factoryMode) return;  // the items are the factory's only
    attach(host, item::Coefficients, coefficients_.get(), [this] { openCoefficients(); });
    attach(host, item::CalibratorRTC, clock_.get(), [this] { openClockCalibration(); });
    attach(host, item::BuildVX, build_.get(), [this] { openModulePreparation(); });
    attach(host, item::Build5309, sensorBuild_.get(), [this] { openSensorBuild(); });
}

Factory::~Factory() {
    if (s_.serialNumberEditor == this) s_.serialNumberEditor = nullptr;
}

void Factory::openCoefficients() {
    uint16_t address = 0;
    // Cancelling the address prompt opens nothing. Otherwise the window appears later, through
    // opened(true).
    if (!s_.ui.askAddress(address)) return;
    coefficients_->startOpening(s_.canal.handle(), address);
}

void Factory::openClockCalibration() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    clock_->startPreparing(s_.canal.handle(), address);
}

void Factory::openModulePreparation() {
    // Both station windows require an open canal, but only the sensor build pauses polling.
    if (!s_.canal.requireCanal()) return;
    build_->prepareOpening();
    s_.ui.place(build_.get(), Placement::Standard);
    build_->exec();
}

void Factory::openSensorBuild() {
    if (!s_.canal.requireCanal()) return;
    const PollingPause pause(*s_.polling);  // the station has the canal to itself
    sensorBuild_->prepareOpening();
    s_.ui.place(sensorBuild_.get(), Placement::Standard);
    sensorBuild_->exec();
}

bool Factory::editSerialNumber(uint16_t &serial, uint32_t &version, uint32_t &revision) {
    serialNumber_->prepareEditor(serial, version, revision);
    s_.ui.place(serialNumber_.get(), Placement::Standard);
    // The outputs are written only on Accepted, so a cancel leaves the caller's values as they
    // were.
    if (serialNumber_->exec() != QDialog::Accepted) return false;
    serial = serialNumber_->serial();
    version = serialNumber_->version();
    revision = serialNumber_->revision();
    return true;
}

}  // namespace pw
