// TfmFindDevice ("Поиск устройств"): the discovery window. The search runs
// on the shell's PeriodicWorker (DeviceDiscovery, one cycle a pass); this
// window shows its progress, lists what it finds and opens a found device
// on a double click. Main thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "shell/discovery/device_discovery.h"
#include "shell/services/periodic_worker.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace pw {

struct Services;

class FindDeviceWindow : public QDialog {
    Q_OBJECT
public:
    explicit FindDeviceWindow(Services &services, QWidget *parent = nullptr);
    ~FindDeviceWindow() override;

    // Adds a transducer to the sensor list and starts polling; false when
    // it could not be added.
    using TransducerOpener = std::function<bool(PortHandle canal, uint16_t address, const SensorType &identity)>;
    void setTransducerOpener(TransducerOpener opener) { opener_ = std::move(opener); }
    // Opens a module's window (the module subsystem's openModuleWindow);
    // false for a type that has no window yet, which then gets the device
    // information window.
    using ModuleOpener = std::function<bool(uint16_t type, PortHandle canal, uint16_t address)>;
    void setModuleOpener(ModuleOpener opener) { moduleOpener_ = std::move(opener); }

    // OpenDiscovery: prepares the window for the working canal and shows it modally.
    int openDiscovery();
    // One search cycle without showing the window; the first two devices
    // found, or the error message and false. The working canal is reopened after.
    bool findPair(FoundDevice &first, FoundDevice &second);

    // The window's state, as the user sees it.
    void prepare();
    void startSearch();
    // Stops a running search within one exchange ("Прервать").
    void stopSearch();
    bool searching() const { return worker_.running(); }
    const std::vector<FoundDevice> &found() const { return found_; }
    void openFound(int row);
    // Speeds probed on a serial canal (all of them unless a test narrows them).
    void setSpeeds(std::vector<uint32_t> speeds) { speeds_ = std::move(speeds); }

signals:
    void searchFinished(int total);

protected:
    void reject() override;

private:
    class Observer;
    DiscoveryOptions options() const;
    void onFound(const FoundDevice &device, int total);
    void onFinished(int total);
    void clearResults();
    void finishClosing();
    void waitForWorker();

    Services &s_;
    TransducerOpener opener_;
    ModuleOpener moduleOpener_;
    QSpinBox *minAddress_, *maxAddress_, *cycles_;
    QCheckBox *serial_, *network_, *stopAtFirst_, *fast_;
    QLabel *canalCount_, *deviceCount_, *state_;
    QPushButton *findButton_, *exitButton_, *stopButton_;
    QListWidget *list_;

    DeviceDiscovery discovery_;
    PeriodicWorker worker_;
    std::vector<FoundDevice> found_;
    QStringList slowAnswers_;  // of the fast search, for the state line
    std::vector<uint32_t> speeds_;
    bool hadWorkingCanal_ = false;
    uint32_t workingPort_ = 0;
    bool openedTransducer_ = false;
    int pushedProgress_ = 0;
};

}  // namespace pw
