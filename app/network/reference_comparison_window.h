// "Сравнение с эталоном" (TfmDART): two transducers found on the lines
// side by side, the reference ("Эталон", the higher address) and the device
// under test ("Проверяемый"), with each value of the latter as a
// percentage of the reference's. Each device gets a canal of its own while
// the window is open (the working canal is closed meanwhile and reopened on
// closing); "Читать" toggles a reader on the shell's PeriodicWorker every
// SleepRead milliseconds. Modal.
// Main thread only.
#pragma once

#include <QDialog>
#include <QHash>
#include <functional>

#include "io5309.h"
#include "shell/discovery/device_discovery.h"
#include "shell/services/periodic_worker.h"

class QLabel;
class QPushButton;

namespace pw {
struct Services;

namespace net {

class ReferenceComparisonWindow : public QDialog {
    Q_OBJECT
public:
    // The main window's device search for two devices (FindPair): false
    // after its own message when fewer than two were found.
    using PairFinder = std::function<bool(FoundDevice &first, FoundDevice &second)>;

    explicit ReferenceComparisonWindow(Services &services, QWidget *parent = nullptr);
    ~ReferenceComparisonWindow() override;

    void setPairFinder(PairFinder finder) { finder_ = std::move(finder); }

    // The menu item: finds the pair, opens both canals and shows the window
    // modally; nothing when prepare() fails.
    void openComparison();
    // The opening without showing: the pair, its order, both canals, the
    // blank labels. False (working canal reopened) when the window is not to open.
    bool prepare();
    // Device 1 (the reference) and device 2 as opened.
    const FoundDevice &reference() const { return devices_[0]; }
    const FoundDevice &tested() const { return devices_[1]; }
    PortHandle canal(int device) const { return canals_[device]; }

    // "Читать" / "Останов".
    void toggleReading();
    bool reading() const { return worker_.running(); }

protected:
    void done(int result) override;

private:
    void stopReading();
    void blank();
    void showTexts(const QHash<QString, QString> &texts);
    void closeCanals();

    Services &s_;
    PairFinder finder_;
    FoundDevice devices_[2];
    PortHandle canals_[2] = {IO5309_INVALID_HANDLE, IO5309_INVALID_HANDLE};
    QHash<QString, QLabel *> values_;
    QLabel *d1Label_, *d2Label_;
    QPushButton *readButton_;
    PeriodicWorker worker_;
};

}  // namespace net
}  // namespace pw
