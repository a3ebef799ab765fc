// The modules subsystem: creates its windows once and brings their menu
// items to life (for now the phase averages window).
//
// Main thread only.
#pragma once

#include <memory>

namespace pw {

struct Services;
class MenuHost;
class AveragesWindow;

class Modules {
public:
    Modules(Services &services, MenuHost &host);
    ~Modules();

    // "Средние значения": the address, then the averages window, modal.
    void openAverages();
    AveragesWindow *averagesWindow() const { return averages_.get(); }

private:
    Services &s_;
    std::unique_ptr<AveragesWindow> averages_;
};

}  // namespace pw
