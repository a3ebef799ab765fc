// Two settings windows of the shell:
//  - TfmmDllConfig "Параметры IO": exchange pause and log switch;
//  - TfmUsedComPort "COM Порты" (with the Linux port table):
//    which of COM1..COM10 the library may open, and the device path of each.
// SettingsWindows creates both once and attaches them to their menu items,
// as every subsystem does. Main thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;

namespace pw {

struct Services;
class MenuHost;

class DllConfigDialog : public QDialog {
    Q_OBJECT
public:
    explicit DllConfigDialog(QWidget *parent = nullptr);
    // On show: the controls take EnableLog and IODelay.
    void load();
    // "Сохранить": pass the delay (truncated) and the switch to the library,
    // then store them. The window stays open.
    void save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QDoubleSpinBox *delay_;
    QCheckBox *log_;
};

// The serial devices that exist: /dev/serial/by-id/* first, then
// /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS* (natural order). root replaces
// "/dev" in tests.
QStringList listSerialDevices(const QString &root = QStringLiteral("/dev"));

class UsedComPortDialog : public QDialog {
    Q_OBJECT
public:
    explicit UsedComPortDialog(QWidget *parent = nullptr);
    // Opening: the boxes take UseCOM1..10, the paths PortPath1..10, and the
    // path lists the devices that exist.
    void load();
    // "Сохранить": write the settings, read them back, pass the flags
    // (selector 5) and the paths (comSetPortPath) to the library.
    void save();
    // "Выделить Все" / "Убрать Все": flips the process-wide select-all state.
    void toggleAll();
    static bool selectAllState();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCheckBox *boxes_[10];
    QComboBox *paths_[10];
    QPushButton *toggle_;
};

// The shell's settings windows, attached to "Параметры IO" and
// "Используемые COM порты".
class SettingsWindows {
public:
    SettingsWindows(Services &services, MenuHost &host);
    ~SettingsWindows();
    DllConfigDialog *ioWindow() const { return io_.get(); }
    UsedComPortDialog *portsWindow() const { return ports_.get(); }

private:
    std::unique_ptr<DllConfigDialog> io_;
    std::unique_ptr<UsedComPortDialog> ports_;
};

}  // namespace pw
