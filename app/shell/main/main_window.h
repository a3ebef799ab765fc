// TfmMain, the main window, so far: the command button row, the progress
// label, the start panel, the four-panel status line, the creation and
// first-show order, closing, and the menus of the working canal and of the
// shell's own settings. The measurement polling, display and discovery and
// the other commands are still to be added to this class: it already
// implements ShellView and PollingControl (the latter as a stand-in that
// never polls), and offers addCommandButton(), the menus and
// centralStack() to extend.
#pragma once

#include <QHash>
#include <QMainWindow>

#include "interfaces.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace pw {

struct Services;
class DllConfigDialog;
class UsedComPortDialog;

class MainWindow : public QMainWindow, public ShellView, public PollingControl {
    Q_OBJECT
public:
    explicit MainWindow(Services &services, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The long-lived windows this window opens (created by the program entry).
    void setDllConfigWindow(DllConfigDialog *w) { dllConfig_ = w; }
    void setUsedPortsWindow(UsedComPortDialog *w) { usedPorts_ = w; }

    // ---- ShellView ----
    void setStatusText(int panel, const QString &text, const QColor &color) override;
    QString statusText(int panel) const override;
    void showProgressText(const QString &text) override;
    void hideProgressText() override;
    QRect mainFrame() const override;
    QWidget *dialogParent() override { return this; }

    // ---- PollingControl (stand-in until the polling exists) ----
    bool stopPolling(bool clearDisplay) override;
    void startPolling() override {}
    void clearSensors() override;
    bool isPolling() const override { return false; }

    // ---- building blocks ----
    // Adds a command button (a shape button with an optional menu) to the
    // row: at its end, or before the button named `before`.
    QToolButton *addCommandButton(const QString &objectName, const QString &caption, const QString &hint,
                                  QMenu *menu = nullptr, const QString &before = QString());
    QToolButton *commandButton(const QString &objectName) const { return buttons_.value(objectName); }
    QMenu *canalMenu() const { return canalMenu_; }    // MPopupCanal
    QMenu *portMenu() const { return portMenu_; }      // MPopupPort
    QMenu *configMenu() const { return configMenu_; }  // MPopupConfig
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
    QAction *addAction(QMenu *menu, const QString &objectName, const QString &text, const QString &hint = QString());
    void buildCanalMenu();
    void buildPortMenu();
    void buildConfigMenu();
    void showHint(const QString &hint);
    void toggleOneSensor();
    void askNumberSetting(const char *which);

    Services &s_;
    DllConfigDialog *dllConfig_ = nullptr;
    UsedComPortDialog *usedPorts_ = nullptr;

    QHBoxLayout *buttonRow_ = nullptr;
    QHash<QString, QToolButton *> buttons_;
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
    QString windowHint_;
    bool firstShowDone_ = false;
};

}  // namespace pw
