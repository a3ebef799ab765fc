// Setting up the network subsystem.
#include "network/network.h"

#include <cstdio>

#include "network/net_service.h"
#include "network/net_settings.h"
#include "network/network_setup_window.h"
#include "network/port_monitor_window.h"
#include "network/test_operations_window.h"
#include "network/server_window.h"
#include "network/ping_window.h"
#include "network/canal_test_window.h"
#include "network/exchange_monitor_window.h"
#include "shell/services/menu_host.h"
#include "shell/services/menu_items.h"
#include "shell/services/services.h"

namespace pw {

// The service and every window are built first; the demo key file and the client key are handled
// afterwards, in the body.
Network::Network(Services &s, MenuHost &host)
    : services_(s),
      service_(std::make_unique<net::NetService>(s.ui, s.canal, net::keyFilePath(s.demoMode))),
      setupWindow_(std::make_unique<net::NetworkSetupWindow>(s.ui, net::keyFilePath(s.demoMode), host.dialogParent())),
      monitorWindow_(std::make_unique<net::PortMonitorWindow>(s, host.dialogParent())),
      comparisonWindow_(std::make_unique<net::ReferenceComparisonWindow>(s, host.dialogParent())),
      testWindow_(std::make_unique<net::TestOperationsWindow>(s, host.dialogParent())),
      serverWindow_(std::make_unique<net::ServerWindow>(s, host.dialogParent())),
      pingWindow_(std::make_unique<net::PingWindow>(s, host.dialogParent())),
      canalTestWindow_(std::make_unique<net::CanalTestWindow>(s, host.dialogParent())),
      exchangeMonitorWindow_(std::make_unique<net::ExchangeMonitorWindow>(s, host.dialogParent())) {
    const QString keyFile = net::keyFilePath(s.demoMode);
    QString error;
    // The demo key file is made before the client settings are applied, so the client can load it
    // on a first demo start; a failure here is only printed to stderr.
    if (s.demoMode && !net::ensureDemoKeyFile(keyFile, &error))
        std::fprintf(stderr, "phasewarden: demo key file: %s\n", error.toLocal8Bit().constData());
    // Without a usable key file the client canal fails with its own
    // message when it is used; nothing to say at start.
    net::applyClientSettings(net::NetSettings::read(), keyFile, &error);
    // From here the services hand out this service; the destructor sets it back to null.
    s.setNetwork(service_.get());
    // The opener keeps a raw pointer to the server window, which this object owns.
    service_->setServerWindowOpener([w = serverWindow_.get()] { w->openWindow(); });
    // The fields are reloaded from the settings and the key file on every open, then the dialog
    // runs modally.
    attach(host, item::NetworkSetup, setupWindow_.get(), [w = setupWindow_.get()] {
        w->load();
        w->exec();
    });
    // Both link tests stop the polling and empty the sensor list first.
    PollingControl *polling = s.polling;
    // The ping window then closes the working canal itself when it opens, after the polling here
    // has stopped.
    attach(host, item::CanalPing, pingWindow_.get(), [polling, w = pingWindow_.get()] {
        polling->stopPolling(true);
        polling->clearSensors();
        w->openWindow();
    });
    attach(host, item::CanalTest, canalTestWindow_.get(), [polling, w = canalTestWindow_.get()] {
        polling->stopPolling(true);
        polling->clearSensors();
        w->openWindow();
    });
    attach(host, item::CanalExchangeMonitor, exchangeMonitorWindow_.get(),
           [w = exchangeMonitorWindow_.get()] { w->openWindow(); });
    // The port monitor opens on the working canal.
    attach(host, item::MonitorButton, monitorWindow_.get(), [w = monitorWindow_.get()] { w->openForWorkingCanal(); });
    attach(host, item::Compare, comparisonWindow_.get(), [w = comparisonWindow_.get()] { w->openComparison(); });
    attach(host, item::TestOperations, testWindow_.get(), [w = testWindow_.get()] { w->openTests(); });
}

// The services stop handing out the service before the members are destroyed.
Network::~Network() { services_.setNetwork(nullptr); }

void Network::setPairFinder(net::ReferenceComparisonWindow::PairFinder finder) {
    // Passed on to the comparison window.
    comparisonWindow_->setPairFinder(std::move(finder));
}

}  // namespace pw
