// TfmMain, the main window: the command button row with its menus, the
// progress label, the start panel and the measurement pages, the
// four-panel status line, the creation and first-show order, closing and
// Escape. It owns the measurement session and observes it (its commands
// are in main_window_polling.cpp) and opens device discovery. As the
// MenuHost it lends its items to the subsystems, which attach themselves;
// an item nobody attached stays disabled (laterItemHint()).
//
// Main thread only.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <memory>

#include "shell/measurement/measurement_session.h"
#include "shell/services/interfaces.h"
#include "shell/services/menu_host.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;
class QGridLayout;

namespace pw {

struct Services;
class MeasurementPages;
class FindDeviceWindow;
class HelpOpener;

class MainWindow : public QMainWindow, public ShellView, public MenuHost {
    Q_OBJECT
public:
    explicit MainWindow(Services &services, QWidget *parent = nullptr);
    ~MainWindow() override;

    // ---- ShellView ----
    void setStatusText(int panel, const QString &text, const QColor &color) override;
    QString statusText(int panel) const override;
    void showProgressText(const QString &text) override;
    void hideProgressText() override;
    QRect mainFrame() const override;
    QWidget *dialogParent() override { return this; }

    // ---- MenuHost ----
    QAction *menuItem(const char *objectName) const override { return action(QLatin1String(objectName)); }
    QToolButton *commandButton(const char *objectName) const override {
        return buttons_.value(QLatin1String(objectName));
    }

    // ---- sensors and polling ----
    // The session is the program's PollingControl.
    MeasurementSession &session() { return session_; }
    const SensorList &sensors() const { return session_.sensors(); }
    bool isPolling() const { return session_.isPolling(); }
    // "Данные".
    void toggleData();
    // "Задать датчик", "Удалить датчик", "Удалить все датчики".
    void addSensorCommand();
    void removeSensorCommand();
    void removeAllSensorsCommand();
    // "Периодичность чтения", "Маска чтения данных".
    void pollingIntervalCommand();
    void dataMaskCommand();
    // AddSensor on a canal: false when listed already or the list is full.
    bool addSensor(PortHandle canal, uint16_t address, const SensorType &identity);
    // A register clear request (1 telecontrol latch, 2 processor error
    // register) for the sensor at `address`, carried by its next
    // measurement request. False when polling does not run: the caller
    // then sends the clear itself.
    bool requestRegisterClear(uint16_t address, uint8_t code);
    bool switchedOn() const { return session_.switchedOn(); }
    MeasurementPages *pages() const { return pages_; }
    // "Поиск устройств".
    void findDevicesCommand();
    FindDeviceWindow *findDeviceWindow() const { return findDevice_; }
    // The device search opens module windows through this (the program
    // entry passes the module subsystem's opener).
    void setModuleOpener(std::function<bool(uint16_t type, PortHandle canal, uint16_t address)> opener);
    // The about box ("Координаты фирмы").
    void showAbout();
    // "Помощь" and F1 open the guide through this.
    HelpOpener &help() { return *help_; }

    // The hint of the items whose windows are still to come.
    static QString laterItemHint();

    // ---- building blocks ----
    // Adds a command button (a shape button with an optional menu) to the
    // row: at its end, or before the button named `before`.
    QToolButton *addCommandButton(const QString &objectName, const QString &caption, const QString &hint,
                                  QMenu *menu = nullptr, const QString &before = QString());
    QMenu *canalMenu() const { return canalMenu_; }    // MPopupCanal
    QMenu *portMenu() const { return portMenu_; }      // MPopupPort
    QMenu *configMenu() const { return configMenu_; }  // MPopupConfig
    QMenu *menuByName(const QString &objectName) const;
    QStackedWidget *centralStack() const { return stack_; }
    QWidget *startPanel() const { return startPanel_; }
    // An action of this window's menus by object name.
    QAction *action(const QString &objectName) const;
    // The window's own hint ("Программа Phasewarden, версии ..."), shown in
    // panel 0 when no other hint is.
    QString windowHint() const { return windowHint_; }
    bool firstShowDone() const { return firstShowDone_; }

    // Mirrors the canal menu state (WorkingCanal::menu()) in the menu items.
    void syncCanalMenus();

    // The steps of the first show, in their order (run once by showEvent).
    void firstShow();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void observeSession();
    void showPolling(bool on, bool clearDisplay);
    QAction *addAction(QMenu *menu, const QString &objectName, const QString &text, const QString &hint = QString());
    // An item whose window belongs to a later part of the program.
    QAction *addLaterAction(QMenu *menu, const QString &objectName, const QString &text);
    QMenu *newMenu(const char *objectName, int helpContext);
    void buildCanalMenu();
    void buildAddressMenus();
    void buildPortMenu();
    void buildModuleMenu();
    void buildConfigMenu();
    void buildMakerMenu();
    void buildOperationsMenu();
    void buildModel17Menu();
    void buildResetMenu();
    void buildDirectButtons();
    void showPollingPages(bool on);
    void refreshSensorPanel();
    void deviceTypeCommand();
    void showHint(const QString &hint);
    void toggleOneSensor();
    void askNumberSetting(const char *which);

    Services &s_;
    std::unique_ptr<HelpOpener> help_;

    // The command buttons in two rows, so every caption fits the fixed width.
    QGridLayout *buttonGrid_ = nullptr;
    QList<QToolButton *> buttonOrder_;
    QHash<QString, QToolButton *> buttons_;
    void layOutButtons();
    QMenu *canalMenu_ = nullptr;
    QMenu *portMenu_ = nullptr;
    QMenu *configMenu_ = nullptr;
    QActionGroup *canalTypeGroup_ = nullptr;
    QActionGroup *rtsGroup_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QWidget *startPanel_ = nullptr;
    QLabel *activeLabel_ = nullptr;
    QLabel *labelKV_ = nullptr;
    QLabel *panels_[4] = {};
    MeasurementPages *pages_ = nullptr;
    FindDeviceWindow *findDevice_ = nullptr;
    QString windowHint_;
    bool firstShowDone_ = false;

    MeasurementSession session_;
};

}  // namespace pw
