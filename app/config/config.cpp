/*
 * Builds the configuration windows once, parented to the host's dialog parent, installs the
 * device-clock setter into Services, and binds each menu item to a window and a click handler.
 * Most handlers ask for an address, run the model check on the working canal, then open their
 * window. The setpoints and TU handlers read the transducer type instead and pick a window from
 * it. Windows is owned through a unique_ptr, so the raw pointer the handlers capture stays valid
 * as long as Config lives.
 */
#include "config/config.h"

#include "config/clock_windows.h"
#include "config/sensor_config_window.h"
#include "config/set_tu_window.h"
#include "config/setpoints_window.h"
#include "config/tariff_window.h"
#include "config/tu_config_window.h"
#include "io5309_protocol.h"
#include "shell/services/device_checks.h"
#include "shell/services/menu_host.h"
#include "shell/services/menu_items.h"
#include "shell/services/services.h"

namespace pw {

struct Config::Windows {
    Windows(Services &s, QWidget *parent)
        : parent(parent),
          tariffs(s, parent),
          clock(s, parent),
          sync(s, parent),
          tuConfig(s, parent),
          setTu(s, 4, parent),
          setTu18(s, 8, parent),
          sensorConfig(s, parent) {}
    QWidget *parent;
    TariffWindow tariffs;
    SensorTimeWindow clock;
    SyncTimeWindow sync;
    TuConfigWindow tuConfig;
    // Two instances of one window type, built with 4 and 8; the TU handler uses setTu18 when
    // Is5309Model18 reports 1 and setTu otherwise.
    SetTuWindow setTu;
    SetTuWindow setTu18;
    SensorConfigWindow sensorConfig;
};

namespace {

// "Уставки" and "ТУ": the address, then the identity, which decides the window.
bool identify(Services &s, uint16_t &address, SensorType &type) {
    if (!s.ui.askAddress(address)) return false;
    // Only a result of 1 counts as an answer; any other result shows the no-answer message for
    // that address.
    if (ipcGetType(s.canal.handle(), address, &type) == 1) return true;
    s.ui.noAnswer(address);
    return false;
}

}  // namespace

Config::Config(Services &s, MenuHost &host) : windows_(std::make_unique<Windows>(s, host.dialogParent())) {
    Windows *w = windows_.get();
    // The lambda captures nothing and only forwards, so Services may call it after this Config is
    // gone.
    s.setDeviceClock = [](Job &job, PortHandle canal, uint16_t address) {
        return setClockFromComputer(job, canal, address);
    };
    // Each command: the address, the model check, then its window.
    const auto checkedAddress = [&s](uint16_t &address) {
        // A cancelled address prompt stops here, before any exchange on the canal.
        if (!s.ui.askAddress(address)) return false;
        return CheckModel(s.canal.handle(), address);
    };
    // Every handler holds a reference to Services, so Services must outlive the host's use of
    // these handlers.
    attach(host, item::Tariffs, &w->tariffs, [&s, w, checkedAddress] {
        uint16_t address = 0;
        if (checkedAddress(address)) w->tariffs.openTariffs(s.canal.handle(), address);
    });
    attach(host, item::ClockCorrection, &w->clock, [&s, w, checkedAddress] {
        uint16_t address = 0;
        if (checkedAddress(address)) w->clock.openClock(s.canal.handle(), address);
    });
    attach(host, item::SyncTime, &w->sync, [&s, w, checkedAddress] {
        uint16_t address = 0;
        if (checkedAddress(address)) w->sync.openSync(s.canal.handle(), address);
    });
    // Sixteen-slot transducers get the TU configuration, the others the
    // fixed setpoint block in a window made for this one use.
    attach(host, item::SetpointsButton, &w->tuConfig, [&s, w] {
        uint16_t address = 0;
        SensorType type{};
        // Declared before identify, so polling stays paused through the type read and the opening
        // of whichever window is chosen.
        PollingPause pause(*s.polling);
        if (!identify(s, address, type)) return;
        if (Is5309Model18(&type, 0) == 1) {
            w->tuConfig.openSettings(s.canal.handle(), address);
            return;
        }
        // A local window, destroyed when the handler returns.
        SetpointsWindow setpoints(s, w->parent);
        setpoints.openSetpoints(s.canal.handle(), address, type);
    });
    // The polling keeps running, so "Индикаторы" shows what was switched.
    attach(host, item::TelecontrolButton, &w->setTu, [&s, w] {
        uint16_t address = 0;
        SensorType type{};
        {
            PollingPause pause(*s.polling);
            if (!identify(s, address, type)) return;
        }
        if (Is5309Model18(&type, 0) == 1)
            w->setTu18.openSetTu(s.canal.handle(), address, type.CountTU);
        else
            w->setTu.openSetTu(s.canal.handle(), address, type.CountTU);
    });
    attach(host, item::SensorConfig, &w->sensorConfig, [&s, w, checkedAddress] {
        uint16_t address = 0;
        PollingPause pause(*s.polling);
        if (checkedAddress(address)) w->sensorConfig.openConfig(s.canal.handle(), address);
    });
    // Every device at once on the working canal, with no device check.
    attach(host, item::SyncTimeBroadcast, &w->sync, [&s, w] {
        // No address prompt and no model check: the sync window gets the broadcast address once a
        // working canal is confirmed.
        if (s.canal.requireCanal()) w->sync.openSync(s.canal.handle(), IO5309_BROADCAST);
    });
}

Config::~Config() = default;

}  // namespace pw
