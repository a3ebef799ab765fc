#include "config/config.h"

#include "config/clock_windows.h"
#include "config/tariff_window.h"
#include "io5309_protocol.h"
#include "shell/services/device_checks.h"
#include "shell/services/menu_host.h"
#include "shell/services/menu_items.h"
#include "shell/services/services.h"

namespace pw {

struct Config::Windows {
    Windows(Services &s, QWidget *parent) : tariffs(s, parent), clock(s, parent), sync(s, parent) {}
    TariffWindow tariffs;
    SensorTimeWindow clock;
    SyncTimeWindow sync;
};

Config::Config(Services &s, MenuHost &host) : windows_(std::make_unique<Windows>(s, host.dialogParent())) {
    Windows *w = windows_.get();
    // Each command: the address, the model check, then its window.
    const auto checkedAddress = [&s](uint16_t &address) {
        if (!s.ui.askAddress(address)) return false;
        return CheckModel(s.canal.handle(), address);
    };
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
    // Every device at once on the working canal, with no device check.
    attach(host, item::SyncTimeBroadcast, &w->sync, [&s, w] {
        if (s.canal.requireCanal()) w->sync.openSync(s.canal.handle(), IO5309_BROADCAST);
    });
}

Config::~Config() = default;

}  // namespace pw
