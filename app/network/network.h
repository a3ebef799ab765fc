// The network subsystem: the network service (server and alternative
// login) installed into the services, the client's key and port given to
// the library, and the network windows (setup, port monitor) attached to their menu items.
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
};

}  // namespace pw
