// The network subsystem: the network service (server and alternative
// login) installed into the services, the client's key and port given to
// the library, and the network windows (setup, port monitor, server
// selection, loopback and canal tests, exchange monitor) attached to their menu items.
// Main thread only.
#pragma once

#include <memory>

#include "network/reference_comparison_window.h"

namespace pw {
struct Services;
class MenuHost;

namespace net {
class NetService;
class NetworkSetupWindow;
class PortMonitorWindow;
class TestOperationsWindow;
class ServerWindow;
class PingWindow;
class CanalTestWindow;
class ExchangeMonitorWindow;
}  // namespace net

class Network {
public:
    Network(Services &services, MenuHost &host);
    ~Network();

    net::NetService &service() { return *service_; }
    // The main window's search for two devices, for "Сравнение с эталоном".
    void setPairFinder(net::ReferenceComparisonWindow::PairFinder finder);

private:
    Services &services_;
    std::unique_ptr<net::NetService> service_;
    std::unique_ptr<net::NetworkSetupWindow> setupWindow_;
    std::unique_ptr<net::PortMonitorWindow> monitorWindow_;
    std::unique_ptr<net::ReferenceComparisonWindow> comparisonWindow_;
    std::unique_ptr<net::TestOperationsWindow> testWindow_;
    std::unique_ptr<net::ServerWindow> serverWindow_;
    std::unique_ptr<net::PingWindow> pingWindow_;
    std::unique_ptr<net::CanalTestWindow> canalTestWindow_;
    std::unique_ptr<net::ExchangeMonitorWindow> exchangeMonitorWindow_;
};

}  // namespace pw
