#include "main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "command_line.h"
#include "config_dialogs.h"
#include "links.h"
#include "services.h"
#include "settings.h"

namespace pw {

namespace {
const int kPanelWidths[4] = {260, 98, 100, 155};
}

MainWindow::MainWindow(Services &services, QWidget *parent) : QMainWindow(parent), s_(services) {
    setObjectName("TfmMain");
    setWindowTitle(QStringLiteral("  Phasewarden"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);

    buttonRow_ = new QHBoxLayout;
    buttonRow_->setSpacing(2);
    buttonRow_->addStretch(1);
    layout->addLayout(buttonRow_);

    // The maker's label, replaced by the progress label while a progress
    // text is pushed.
    auto *labelRow = new QHBoxLayout;
    labelKV_ = new QLabel(QStringLiteral("KV  ·  ИПЦ 5309  ·  VX73xx"), central);
    labelKV_->setObjectName("LabelKV");
    activeLabel_ = new QLabel(central);
    activeLabel_->setObjectName("ActiveLabel");
    activeLabel_->setToolTip(QStringLiteral("Выполняемая операция"));
    activeLabel_->setStatusTip(QStringLiteral("Выполняемая операция"));
    activeLabel_->setStyleSheet("QLabel { color: white; font-weight: bold; background: navy; padding: 2px; }");
    activeLabel_->setVisible(false);
    labelRow->addWidget(labelKV_);
    labelRow->addWidget(activeLabel_, 1);
    layout->addLayout(labelRow);

    stack_ = new QStackedWidget(central);
    stack_->setObjectName("CentralStack");
    auto *start = new QLabel(central);
    start->setObjectName("StartPanel");
    start->setAlignment(Qt::AlignCenter);
    start->setText(QStringLiteral("<div style='font-size:28pt;font-weight:bold;color:navy'>Phasewarden</div>"
                                  "<div style='font-size:11pt'>ИПЦ 5309 · VX73xx</div>"));
    startPanel_ = start;
    stack_->addWidget(start);
    layout->addWidget(stack_, 1);
    setCentralWidget(central);

    // Status line: four panels, centred text.
    auto *bar = new QStatusBar(this);
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(bar);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panels_[i]->setFixedWidth(kPanelWidths[i]);
        panels_[i]->setAlignment(Qt::AlignCenter);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        bar->addPermanentWidget(panels_[i]);
    }
    setStatusBar(bar);

    buildCanalMenu();
    buildPortMenu();
    buildConfigMenu();
    auto *exitButton = addCommandButton("ExitButton", QStringLiteral("Выход"), QStringLiteral("Выход из программы (Esc)"));
    connect(exitButton, &QToolButton::clicked, this, &QWidget::close);
    auto *helpButton = addCommandButton("HelpButton", QStringLiteral("Помощь"), QStringLiteral("Как пользоваться программой"));
    connect(helpButton, &QToolButton::clicked, this, [this] {
        if (!openHelp()) s_.ui.showInfo(QStringLiteral("Справка Phasewarden не установлена"));
    });

    // Creation: hints go to panel 0 (event()); factory items.
    if (QAction *a = action("CfgBuild")) a->setVisible(s_.factoryMode);
    if (QAction *a = action("MenuConfigSeparator")) a->setVisible(s_.factoryMode);

    setFixedSize(636, 449);
    qApp->installEventFilter(this);  // keyboard preview: Escape before any control
}

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

// ---- building blocks ----

QToolButton *MainWindow::addCommandButton(const QString &objectName, const QString &caption, const QString &hint,
                                          QMenu *menu, const QString &before) {
    auto *b = new QToolButton(centralWidget());
    b->setObjectName(objectName);
    b->setText(caption);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setMinimumHeight(36);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (menu) {
        b->setMenu(menu);
        b->setPopupMode(QToolButton::InstantPopup);
    }
    int at = buttonRow_->count() - 1;  // before the stretch
    if (QToolButton *next = buttons_.value(before)) at = buttonRow_->indexOf(next);
    buttonRow_->insertWidget(at, b);
    buttons_.insert(objectName, b);
    return b;
}

QAction *MainWindow::addAction(QMenu *menu, const QString &objectName, const QString &text, const QString &hint) {
    QAction *a = menu->addAction(text);
    a->setObjectName(objectName);
    if (!hint.isEmpty()) {
        a->setStatusTip(hint);
        a->setToolTip(hint);
    }
    return a;
}

QAction *MainWindow::action(const QString &objectName) const { return findChild<QAction *>(objectName); }

void MainWindow::buildCanalMenu() {
    canalMenu_ = new QMenu(this);
    canalMenu_->setObjectName("MPopupCanal");
    canalMenu_->setToolTipsVisible(true);
    QAction *speed = addAction(canalMenu_, "MenuCanalSpeed", QStringLiteral("Скорость передачи"),
                               QStringLiteral(" Установка скорости канала"));
    connect(speed, &QAction::triggered, this, [this] { s_.canalCommands.setDeviceSpeed(); });
    addCommandButton("MSetCanal", QStringLiteral("Канал"), QStringLiteral("Конфигурация канала"), canalMenu_);
}

void MainWindow::buildPortMenu() {
    portMenu_ = new QMenu(this);
    portMenu_->setObjectName("MPopupPort");
    portMenu_->setToolTipsVisible(true);
    CanalCommands &cmd = s_.canalCommands;

    QMenu *open = portMenu_->addMenu(QStringLiteral("Открыть порт"));
    open->setObjectName("MenuOpenPortMenu");
    open->menuAction()->setObjectName("MenuOpenPort");
    for (uint32_t n = 1; n <= 6; ++n) {
        QAction *a = addAction(open, QStringLiteral("OpenCOM%1").arg(n), QStringLiteral("COM%1").arg(n));
        connect(a, &QAction::triggered, this, [&cmd, n] { cmd.openPort(n); });
    }
    QAction *work = addAction(portMenu_, "MenuWorkPort", QStringLiteral("Рабочий порт"),
                              QStringLiteral("Установить номер активного порта"));
    connect(work, &QAction::triggered, this, [&cmd] { cmd.chooseWorkingPort(); });
    QAction *used = addAction(portMenu_, "MenuUsedPorts", QStringLiteral("Используемые COM порты"));
    connect(used, &QAction::triggered, this, [this] {
        if (!usedPorts_) return;
        s_.ui.place(usedPorts_, Placement::Standard);
        usedPorts_->exec();
    });
    QAction *timeOut = addAction(portMenu_, "MenuTimeOut", QStringLiteral("Тайм-аут приема"),
                                 QStringLiteral("Дополнительный тайм-аут (ms)"));
    connect(timeOut, &QAction::triggered, this, [&cmd] { cmd.setReceiveTimeOut(); });
    QAction *speed = addAction(portMenu_, "MenuPortSpeed", QStringLiteral("Скорость передачи"),
                               QStringLiteral("Установить скорость передачи"));
    connect(speed, &QAction::triggered, this, [&cmd] { cmd.setPortSpeed(); });

    QMenu *type = portMenu_->addMenu(QStringLiteral("Канал  передачи данных"));
    type->setToolTipsVisible(true);
    type->menuAction()->setObjectName("MenuCanalType");
    type->menuAction()->setStatusTip(QStringLiteral("Выбор типа канала связи"));
    canalTypeGroup_ = new QActionGroup(this);
    struct Item {
        const char *name;
        QString text, hint;
        uint32_t value;
    };
    const Item types[] = {
        {"CanalDirect", QStringLiteral("Прямой"), QStringLiteral("Прямой выход канала RS232"), CANAL_DIRECT},
        {"CanalRadio", QStringLiteral("JDT DLxx"), QStringLiteral("Выход COM канала на радиомодем  JDT"), CANAL_RADIO},
        {"CanalModem", QStringLiteral("Модем"), QString(), CANAL_MODEM},
        {"CanalVirtual", QStringLiteral("Виртуальный"), QStringLiteral("Виртуальный COM порт"), CANAL_VIRTUAL},
    };
    for (const Item &it : types) {
        QAction *a = addAction(type, it.name, it.text, it.hint);
        a->setCheckable(true);
        canalTypeGroup_->addAction(a);
        const uint32_t v = it.value;
        connect(a, &QAction::triggered, this, [&cmd, v] { cmd.selectCanalType(v); });
    }
    action("CanalModem")->setVisible(false);  // exists but hidden

    QMenu *rts = portMenu_->addMenu(QStringLiteral("Использование сигнала RTS"));
    rts->setToolTipsVisible(true);
    rts->menuAction()->setObjectName("MenuRTS");
    rts->menuAction()->setStatusTip(QStringLiteral("Управление конвертором RS232-RS485"));
    rtsGroup_ = new QActionGroup(this);
    const Item modes[] = {
        {"RtsNone", QStringLiteral("Нет"), QStringLiteral("Конвертор - автомат"), RTS_NONE},
        {"RtsSystem", QStringLiteral("Система"), QStringLiteral("Система (только NT,2000,,XP)"), RTS_SYSTEM},
        {"RtsDriver", QStringLiteral("Драйвер"), QStringLiteral("Собственным  драйвером"), RTS_DRIVER},
    };
    for (const Item &it : modes) {
        QAction *a = addAction(rts, it.name, it.text, it.hint);
        a->setCheckable(true);
        rtsGroup_->addAction(a);
        const uint32_t v = it.value;
        connect(a, &QAction::triggered, this, [&cmd, v] { cmd.selectModeRTS(v); });
    }

    QMenu *net = portMenu_->addMenu(QStringLiteral("Сетевой канал передачи"));
    net->setToolTipsVisible(true);
    net->menuAction()->setObjectName("MenuNet");
    net->menuAction()->setStatusTip(QStringLiteral("Настройка сети"));
    QAction *client = addAction(net, "NetClient", QStringLiteral("Клиент"), QStringLiteral("Сетевой клиент"));
    client->setCheckable(true);
    connect(client, &QAction::triggered, this, [&cmd] { cmd.toggleClient(); });
    QAction *server = addAction(net, "NetServer", QStringLiteral("Сервер"), QStringLiteral("Сетевой сервер устройств"));
    server->setCheckable(true);
    connect(server, &QAction::triggered, this, [&cmd] { cmd.toggleServer(); });

    cmd.setMenuChanged([this] { syncCanalMenus(); });
    addCommandButton("MSetPort", QStringLiteral("Порт"), QStringLiteral("Настроить последовательный порт"), portMenu_);
}

void MainWindow::buildConfigMenu() {
    configMenu_ = new QMenu(this);
    configMenu_->setObjectName("MPopupConfig");
    configMenu_->setToolTipsVisible(true);
    QAction *one = addAction(configMenu_, "OneSensorItem", QStringLiteral("Отключить запрос адреса"),
                             QStringLiteral("Постоянный запрос адреса"));
    one->setCheckable(true);
    connect(one, &QAction::triggered, this, [this] { toggleOneSensor(); });
    QAction *client = addAction(configMenu_, "MenuNetClientConfig", QStringLiteral("Сетевой клиент"),
                                QStringLiteral("Конфигурация сетевого клиента"));
    connect(client, &QAction::triggered, this, [this] { s_.canal.network().openServerNameWindow(); });

    QAction *sep = configMenu_->addSeparator();
    sep->setObjectName("MenuConfigSeparator");
    QMenu *build = configMenu_->addMenu(QStringLiteral("Подстройка"));
    build->setToolTipsVisible(true);
    build->menuAction()->setObjectName("CfgBuild");
    build->menuAction()->setStatusTip(QStringLiteral("Конфигурация подстройки"));
    QAction *rtc = addAction(build, "CfgConstantRTC", QStringLiteral("Константа RTC"));
    connect(rtc, &QAction::triggered, this, [this] { askNumberSetting("ConstantRTC"); });
    QAction *passes = addAction(build, "CfgBuildPass", QStringLiteral("Количество проходов"),
                                QStringLiteral("Количество проходов чтения данных"));
    connect(passes, &QAction::triggered, this, [this] { askNumberSetting("BuildPass"); });
    QAction *period = addAction(build, "CfgBuildSleep", QStringLiteral("Периодичность чтения"),
                                QStringLiteral("Переиодичность в ms"));
    connect(period, &QAction::triggered, this, [this] { askNumberSetting("BuildSleep"); });
    QAction *writeTU = addAction(build, "CfgWriteTU", QStringLiteral("Протоколирование TC и TУ"),
                                 QStringLiteral("Запись файла протокола состояния TC и ТУ"));
    writeTU->setCheckable(true);
    connect(writeTU, &QAction::toggled, this, [](bool on) { Settings::setWriteTU(on); });

    QAction *io = addAction(configMenu_, "MenuDllConfig", QStringLiteral("Параметры IO"),
                            QStringLiteral("Вести лог ошибок и прочитанных пакетов"));
    connect(io, &QAction::triggered, this, [this] {
        if (!dllConfig_) return;
        s_.ui.place(dllConfig_, Placement::Standard);
        dllConfig_->exec();
    });
    addCommandButton("MSetPW", QStringLiteral("Настройка"), QStringLiteral("Конфигурация программы"), configMenu_);
}

void MainWindow::toggleOneSensor() {
    QAction *one = action("OneSensorItem");
    const bool on = one->isChecked();
    Settings::setOneSensor(on);
    s_.ui.setOneSensor(on);
    const QString hint = on ? QStringLiteral("Однократный запрос адреса") : QStringLiteral("Постоянный запрос адреса");
    one->setStatusTip(hint);
    one->setToolTip(hint);
}

void MainWindow::askNumberSetting(const char *which) {
    const QString name = QLatin1String(which);
    NumberPrompt p = name == "ConstantRTC" ? prompts::clockConstant()
                     : name == "BuildPass" ? prompts::passes()
                                           : prompts::adjustmentPeriod();
    const auto v = s_.ui.askNumber(p);
    if (v) Settings::writeInt(name, *v);
}

void MainWindow::syncCanalMenus() {
    const CanalMenuState &m = s_.canal.menu();
    auto check = [this](const char *name, bool on) {
        if (QAction *a = action(name)) {
            const QSignalBlocker block(a);
            a->setChecked(on);
        }
    };
    check("CanalDirect", m.canalType == CANAL_DIRECT);
    check("CanalRadio", m.canalType == CANAL_RADIO);
    check("CanalModem", m.canalType == CANAL_MODEM);
    check("CanalVirtual", m.canalType == CANAL_VIRTUAL);
    check("RtsNone", m.modeRTS == RTS_NONE);
    check("RtsSystem", m.modeRTS == RTS_SYSTEM);
    check("RtsDriver", m.modeRTS == RTS_DRIVER);
    check("NetClient", m.client);
    check("NetServer", m.server);
    // The checked RTS item is also its submenu's default item (shown bold).
    for (const char *name : {"RtsNone", "RtsSystem", "RtsDriver"}) {
        if (QAction *a = action(name)) {
            QFont f = a->font();
            f.setBold(a->isChecked());
            a->setFont(f);
        }
    }
    const bool enabled = m.portItemsEnabled();
    for (const char *name : {"MenuWorkPort", "MenuCanalSpeed", "MenuPortSpeed", "MenuOpenPort", "MenuUsedPorts"})
        if (QAction *a = action(name)) a->setEnabled(enabled);
}

// ---- first show ----

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!firstShowDone_) {
        firstShowDone_ = true;
        firstShow();
    }
}

void MainWindow::firstShow() {
    // 1. CanalType (with the rest of the canal menu state).
    s_.canal.loadMenuFromSettings();
    // 2. The usable ports (selector 5), and the port table (Linux).
    pushUsablePorts();
    pushPortPaths();
    // 3. "Сброс паролей" belongs to the operations menu (not written yet).
    // 4. and 11. The RTS and canal type items; 8. Client, Server.
    syncCanalMenus();
    // 5. The real-time priority class is not taken (only polling
    //    threads may ask for SCHED_FIFO).
    // 6. The window's hint.
    windowHint_ = QStringLiteral("Программа Phasewarden, версии ") + programVersion();
    showHint(QString());
    // 7. The display page and its fields belong to the measurement display.
    // 8. One-time address; WriteTU.
    const bool one = Settings::oneSensor();
    if (QAction *a = action("OneSensorItem")) {
        const QSignalBlocker block(a);
        a->setChecked(one);
    }
    s_.ui.setOneSensor(one);
    if (QAction *a = action("CfgWriteTU")) {
        const QSignalBlocker block(a);
        a->setChecked(Settings::writeTU());
    }
    // 9. Port items by "Клиент" (syncCanalMenus). 10. The remembered address
    //    and the hint of "Отключить запрос адреса".
    s_.ui.setRememberedAddress(static_cast<uint16_t>(Settings::lastAddress()));
    if (QAction *a = action("OneSensorItem")) {
        const QString hint = one ? QStringLiteral("Однократный запрос адреса") : QStringLiteral("Постоянный запрос адреса");
        a->setStatusTip(hint);
        a->setToolTip(hint);
    }
    // 12. Open the canal (starts the server when "Сервер" is checked).
    s_.canal.reopen();
    syncCanalMenus();
    // 13. The library settings: IODelay, EnableLog, the log path, 60 ms.
    pushLibrarySettings();
}

// ---- closing and keys ----

void MainWindow::closeEvent(QCloseEvent *event) {
    if (!s_.ui.confirm(Confirmation::Exit)) {
        event->ignore();
        return;
    }
    Settings::setLastAddress(s_.ui.rememberedAddress());
    repaint();
    stopPolling(false);
    repaint();
    event->accept();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && isActiveWindow()) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier && widget && widget->window() == this &&
            !QApplication::activePopupWidget()) {
            close();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent *event) {
    if (event->type() == QEvent::StatusTip) {
        showHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::showHint(const QString &hint) {
    if (s_.ui.alertActive()) return;  // the input alert owns panel 0 for its 500 ms
    setStatusText(0, hint.isEmpty() ? windowHint_ : hint, navyColor());
}

// ---- ShellView ----

void MainWindow::setStatusText(int panel, const QString &text, const QColor &color) {
    if (panel < 0 || panel > 3) return;
    panels_[panel]->setText(text);
    panels_[panel]->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    panels_[panel]->setProperty("textColor", color);
}

QString MainWindow::statusText(int panel) const {
    return panel >= 0 && panel < 4 ? panels_[panel]->text() : QString();
}

void MainWindow::showProgressText(const QString &text) {
    activeLabel_->setText(text);
    labelKV_->setVisible(false);
    activeLabel_->setVisible(true);
    activeLabel_->repaint();  // the caller is about to block in an exchange
}

void MainWindow::hideProgressText() {
    activeLabel_->setVisible(false);
    labelKV_->setVisible(true);
}

QRect MainWindow::mainFrame() const { return frameGeometry(); }

// ---- PollingControl stand-in ----

bool MainWindow::stopPolling(bool) { return false; }

void MainWindow::clearSensors() { setStatusText(2, QStringLiteral(" "), navyColor()); }

}  // namespace pw
