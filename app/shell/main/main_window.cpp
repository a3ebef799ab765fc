/*
 * Builds and drives the main window: a two-row grid of command buttons with drop-down menus, a
 * label row that gives way to a progress label, a stacked centre (start panel, then the
 * measurement pages) and a four-panel status line. The constructor builds the menus in a fixed
 * order because each builder appends its button to the grid. firstShow() loads the canal settings,
 * syncs the checkable items and reopens the canal, and it runs on the first show only.
 * syncCanalMenus(), which the canal commands call back, keeps the canal items in step with the
 * services; status tips reach panel 0 through event(), and an application-wide event filter
 * handles F1 and Escape.
 */
#include "shell/main/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/dialogs/help_browser.h"
#include "shell/discovery/find_device_window.h"
#include "shell/main/about_box.h"
#include "shell/main/command_line.h"
#include "shell/measurement/measurement_pages.h"
#include "shell/services/device_checks.h"
#include "shell/services/help.h"
#include "shell/services/library_config.h"
#include "shell/services/links.h"
#include "shell/services/menu_items.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw {

namespace {
// Minimum widths of the four status panels, in pixels. Panel 0's minimum is half its entry, and
// setStatusText() uses its full entry as the least room when deciding whether a hint fits.
const int kPanelWidths[4] = {260, 98, 100, 155};
}

MainWindow::MainWindow(Services &services, QWidget *parent)
    : QMainWindow(parent), s_(services), help_(std::make_unique<HelpOpener>(services.ui, this)) {
    setObjectName("TfmMain");
    setWindowTitle(QStringLiteral("  Phasewarden"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);

    buttonGrid_ = new QGridLayout;
    buttonGrid_->setSpacing(2);
    layout->addLayout(buttonGrid_);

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
    // Hidden until showProgressText() swaps it in for labelKV_; hideProgressText() swaps them
    // back.
    activeLabel_->setVisible(false);
    // Stops the main window's running command (shown only while one runs).
    auto *stop = new QPushButton(QStringLiteral("Прервать"), central);
    stop->setObjectName("StopButton");
    stop->setVisible(false);
    labelRow->addWidget(labelKV_);
    labelRow->addWidget(activeLabel_, 1);
    labelRow->addWidget(stop);
    layout->addLayout(labelRow);

    stack_ = new QStackedWidget(central);
    stack_->setObjectName("CentralStack");
    auto *start = new QLabel(central);
    start->setObjectName("StartPanel");
    start->setAlignment(Qt::AlignCenter);
    start->setText(
        QStringLiteral("<div style='font-size:28pt;font-weight:bold;color:navy'>Phasewarden</div>"
                       "<div style='font-size:11pt'>ИПЦ 5309 · VX73xx</div>"));
    startPanel_ = start;
    // The start panel is page 0 of the stack; the measurement pages are added after it as page 1.
    stack_->addWidget(start);
    layout->addWidget(stack_, 1);
    setCentralWidget(central);

    // Status line: four panels, centred text. The widths are minimums:
    // panels 1 to 3 grow to their text ("DR-COM1:19200"), and the hint
    // panel takes the rest; a hint longer than that shows its beginning.
    auto *bar = new QStatusBar(this);
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(bar);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panels_[i]->setMinimumWidth(kPanelWidths[i]);
        panels_[i]->setAlignment(Qt::AlignCenter);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        // Panel 0 is the only stretching, non-permanent widget, so it takes whatever width the
        // permanent panels 1 to 3 leave.
        if (i == 0) {
            // What the others leave: its width unless they need some of it.
            panels_[i]->setMinimumWidth(kPanelWidths[0] / 2);
            // The Ignored horizontal policy lets the panel be narrower than its text, so a long
            // hint never pushes the other panels out.
            panels_[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            bar->addWidget(panels_[i], 1);
        } else {
            bar->addPermanentWidget(panels_[i]);
        }
    }
    setStatusBar(bar);

    pages_ = new MeasurementPages(central);
    stack_->addWidget(pages_);
    connect(pages_, &MeasurementPages::aboutRequested, this, &MainWindow::showAbout);
    observeSession();

    // The order of these calls is the order of the buttons: each builder calls addCommandButton
    // without a `before` name, which appends and re-lays the grid.
    buildCanalMenu();
    buildAddressMenus();
    buildPortMenu();
    buildModuleMenu();
    buildConfigMenu();
    buildMakerMenu();
    buildOperationsMenu();
    buildModel17Menu();
    buildResetMenu();
    buildDirectButtons();
    // Exit and help are added after the direct buttons, so they end the button order.
    auto *exitButton =
        addCommandButton("ExitButton", QStringLiteral("Выход"), QStringLiteral("Выход из программы (Esc)"));
    connect(exitButton, &QToolButton::clicked, this, &QWidget::close);
    auto *helpButton =
        addCommandButton("HelpButton", QStringLiteral("Помощь"), QStringLiteral("Как пользоваться программой"));
    connect(helpButton, &QToolButton::clicked, this, [this] { help_->open(helpIndexPage()); });

    // Creation: hints go to panel 0 (event()); factory items.
    for (const char *name : {"CfgBuild", "MenuConfigSeparator", "UsoVX7311", "OpBuild", "OpClearPasswords",
                             "OpCoefficients", "OpTestOperations"})
        if (QAction *a = action(name)) a->setVisible(s_.factoryMode);

    findDevice_ = new FindDeviceWindow(s_, this);
    // A transducer found by discovery is added to the sensor list and then data reading is
    // toggled; when the sensor cannot be added, discovery gets false and nothing is toggled.
    findDevice_->setTransducerOpener([this](PortHandle canal, uint16_t address, const SensorType &identity) {
        if (!addSensor(canal, address, identity)) return false;
        toggleData();
        return true;
    });

    // The window size is fixed; buttons have an Ignored horizontal policy, so each row shares the
    // window's width between its buttons.
    setFixedSize(636, 449);
    // Installed on the application, so the filter sees key presses for every widget before they
    // are handled; the destructor removes it before polling is stopped.
    qApp->installEventFilter(this);  // keyboard preview: Escape before any control
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    session_.stopPolling(false);
}

// Only forwards the opener to the discovery window, which exists from the constructor on.
void MainWindow::setModuleOpener(std::function<bool(uint16_t, PortHandle, uint16_t)> opener) {
    findDevice_->setModuleOpener(std::move(opener));
}

QString MainWindow::laterItemHint() { return QStringLiteral("Функция будет доступна в следующей версии"); }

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
    // Insertion point: the end by default, or the current position of the button named by
    // `before`. An unknown or empty name yields null from buttons_.value() and leaves it at the
    // end.
    qsizetype at = buttonOrder_.size();
    if (QToolButton *next = buttons_.value(before)) at = buttonOrder_.indexOf(next);
    buttonOrder_.insert(at, b);
    // A second button with the same object name replaces the first in buttons_, but both stay in
    // buttonOrder_.
    buttons_.insert(objectName, b);
    layOutButtons();
    return b;
}

void MainWindow::layOutButtons() {
    // Half the buttons per row, rounded up: the 16 buttons the constructor adds give 8 per row,
    // indices 0 to 7 in row 0 and 8 to 15 in row 1; a 17th button would make it 9 per row.
    const int perRow = static_cast<int>((buttonOrder_.size() + 1) / 2);
    // Every button is taken out first, so each one can be placed again at its new row and column.
    for (QToolButton *b : buttonOrder_) buttonGrid_->removeWidget(b);
    for (int i = 0; i < buttonOrder_.size(); ++i) {
        buttonOrder_[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        buttonGrid_->addWidget(buttonOrder_[i], i / perRow, i % perRow);
    }
}

QAction *MainWindow::addAction(QMenu *menu, const QString &objectName, const QString &text, const QString &hint) {
    QAction *a = menu->addAction(text);
    a->setObjectName(objectName);
    // With an empty hint the tips are left unset.
    if (!hint.isEmpty()) {
        a->setStatusTip(hint);
        a->setToolTip(hint);
    }
    return a;
}

QAction *MainWindow::addLaterAction(QMenu *menu, const QString &objectName, const QString &text) {
    // Items of this kind are created disabled and carry the later-item hint as their status tip
    // and tooltip.
    QAction *a = addAction(menu, objectName, text, laterItemHint());
    a->setEnabled(false);
    return a;
}

QMenu *MainWindow::newMenu(const char *objectName, int helpContext) {
    auto *m = new QMenu(this);
    m->setObjectName(objectName);
    m->setToolTipsVisible(true);
    // A help context of 0 leaves the property unset.
    if (helpContext) m->setProperty("helpContext", helpContext);
    return m;
}

// Searches all descendants by object name and returns null when none matches, which most callers
// check.
QAction *MainWindow::action(const QString &objectName) const { return findChild<QAction *>(objectName); }

QMenu *MainWindow::menuByName(const QString &objectName) const { return findChild<QMenu *>(objectName); }

void MainWindow::buildCanalMenu() {
    // Each menu is given a help context number as it is built (0 means none); menus are children
    // of the window, so action() and menuByName() can find their items.
    canalMenu_ = newMenu("MPopupCanal", 12);
    QAction *add = addAction(canalMenu_, "CanalAddSensor", QStringLiteral("Задать датчик"),
                             QStringLiteral("Задать датчик в канале"));
    connect(add, &QAction::triggered, this, &MainWindow::addSensorCommand);
    QAction *remove = addAction(canalMenu_, "CanalRemoveSensor", QStringLiteral("Удалить датчик"),
                                QStringLiteral("Удалить датчик в канале"));
    connect(remove, &QAction::triggered, this, &MainWindow::removeSensorCommand);
    QAction *removeAll = addAction(canalMenu_, "CanalRemoveAll", QStringLiteral("Удалить все датчики"),
                                   QStringLiteral("Удалить все датчики"));
    connect(removeAll, &QAction::triggered, this, &MainWindow::removeAllSensorsCommand);
    addLaterAction(canalMenu_, "CanalTest", QStringLiteral("Тестирование"));
    QAction *find = addAction(canalMenu_, "CanalFindDevices", QStringLiteral("Поиск устройств"),
                              QStringLiteral("Поиск устройств в каналах связи"));
    connect(find, &QAction::triggered, this, &MainWindow::findDevicesCommand);
    addLaterAction(canalMenu_, "CanalFixData", QStringLiteral("Фиксация данных"));
    QAction *speed = addAction(canalMenu_, "MenuCanalSpeed", QStringLiteral("Скорость передачи"),
                               QStringLiteral(" Установка скорости канала"));
    connect(speed, &QAction::triggered, this, [this] { s_.canalCommands.setDeviceSpeed(); });
    addLaterAction(canalMenu_, "CanalPing", QStringLiteral("Ping"));
    addLaterAction(canalMenu_, "CanalExchangeMonitor", QStringLiteral("Монитор обмена"));
    addCommandButton("MSetCanal", QStringLiteral("Канал"), QStringLiteral("Конфигурация канала"), canalMenu_);
}

void MainWindow::buildAddressMenus() {
    QMenu *address = newMenu("MPopupAddress", 0);
    addLaterAction(address, "AddressSet", QStringLiteral("Задать адрес"));
    addLaterAction(address, "AddressChange", QStringLiteral("Сменить адрес"));
    addLaterAction(address, "AddressQuery", QStringLiteral("Запросить адрес"));
    addCommandButton("MSetAddress", QStringLiteral("Адрес"), QStringLiteral("Операции с адресами устройств"), address);
    QMenu *password = newMenu("MPopupPassword", 0);
    addLaterAction(password, "PasswordSetpoints", QStringLiteral("Уставки"));
    addLaterAction(password, "PasswordCounters", QStringLiteral("Счетчики и журналы"));
    addCommandButton("MSetPassword", QStringLiteral("Пароль"), QStringLiteral("Пароли доступа"), password);
}

void MainWindow::buildPortMenu() {
    portMenu_ = newMenu("MPopupPort", 5);
    CanalCommands &cmd = s_.canalCommands;

    QMenu *open = portMenu_->addMenu(QStringLiteral("Открыть порт"));
    open->setObjectName("MenuOpenPortMenu");
    open->menuAction()->setObjectName("MenuOpenPort");
    // Six "open port" items, COM1 to COM6.
    for (uint32_t n = 1; n <= 6; ++n) {
        QAction *a = addAction(open, QStringLiteral("OpenCOM%1").arg(n), QStringLiteral("COM%1").arg(n));
        // n is captured by value, so each item opens its own port; cmd is the services' canal
        // commands, taken by reference.
        connect(a, &QAction::triggered, this, [&cmd, n] { cmd.openPort(n); });
    }
    QAction *work = addAction(portMenu_, "MenuWorkPort", QStringLiteral("Рабочий порт"),
                              QStringLiteral("Установить номер активного порта"));
    connect(work, &QAction::triggered, this, [&cmd] { cmd.chooseWorkingPort(); });
    // Its window attaches itself (the shell's settings windows).
    addAction(portMenu_, item::UsedPorts, QStringLiteral("Используемые COM порты"))->setEnabled(false);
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
    // The action groups belong to the window, not to a menu; the canal type and RTS items are made
    // exclusive through them.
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
        // v is copied per item, so each item selects its own canal type value.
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
        // As with the canal types, each item passes its own RTS mode value.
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

    // The canal commands call this back when their state changes, so the checks and enabled states
    // set by syncCanalMenus() follow each change.
    cmd.setMenuChanged([this] { syncCanalMenus(); });
    addCommandButton("MSetPort", QStringLiteral("Порт"), QStringLiteral("Настроить последовательный порт"), portMenu_);
}

void MainWindow::buildModuleMenu() {
    QMenu *uso = newMenu("MPopupUSO", 0);
    const char *const items[][2] = {{"UsoVX7301", "VX7301"}, {"UsoVX7302", "VX7302"}, {"UsoVX7304", "VX7304"},
                                    {"UsoVX7307", "VX7307"}, {"UsoVX7310", "VX7310"}, {"UsoVX7311", "VX7311"},
                                    {"UsoVX7320", "VX7320"}, {"UsoVX7318", "VX7318"}};
    for (const auto &item : items) addLaterAction(uso, item[0], QLatin1String(item[1]));
    addCommandButton("MFuncUSO", QStringLiteral(" УСО"), QStringLiteral("Настройка модулей УСО"), uso);
}

void MainWindow::buildConfigMenu() {
    configMenu_ = newMenu("MPopupConfig", 4);
    QAction *one = addAction(configMenu_, "OneSensorItem", QStringLiteral("Отключить запрос адреса"),
                             QStringLiteral("Постоянный запрос адреса"));
    one->setCheckable(true);
    connect(one, &QAction::triggered, this, [this] { toggleOneSensor(); });
    QAction *interval = addAction(configMenu_, "CfgSleepRead", QStringLiteral("Периодичность чтения"),
                                  QStringLiteral("Периодичность опроса датчиков  в канале"));
    connect(interval, &QAction::triggered, this, &MainWindow::pollingIntervalCommand);
    QAction *mask = addAction(configMenu_, "CfgDataMask", QStringLiteral("Маска чтения данных"),
                              QStringLiteral("Установка маски чтения данных"));
    connect(mask, &QAction::triggered, this, &MainWindow::dataMaskCommand);
    QAction *client = addAction(configMenu_, "MenuNetClientConfig", QStringLiteral("Сетевой клиент"),
                                QStringLiteral("Конфигурация сетевого клиента"));
    connect(client, &QAction::triggered, this, [this] { s_.canal.network().openServerNameWindow(); });
    // These three items exist under their names but are hidden, so action() still finds them.
    for (const char *hidden : {"CfgModem", "CfgReconfigure", "CfgTwoCanals"}) {
        // The text is chosen by comparing the object name; any name other than the first two gets
        // the last text.
        const QString text = QLatin1String(hidden) == "CfgModem" ? QStringLiteral("Настройка модема")
                             : QLatin1String(hidden) == "CfgReconfigure" ? QStringLiteral("К-Реконфигурация")
                                                                         : QStringLiteral("Два канала данных");
        addAction(configMenu_, hidden, text)->setVisible(false);  // exist but hidden
    }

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
    // Connected to toggled, which also fires on setChecked(); firstShow() blocks signals while
    // loading the saved state, so loading does not write the setting back or push it to the
    // session.
    connect(writeTU, &QAction::toggled, this, [this](bool on) {
        Settings::setWriteTU(on);
        session_.setWriteTU(on);
    });

    // Its window attaches itself (the shell's settings windows).
    addAction(configMenu_, item::DllConfig, QStringLiteral("Параметры IO"),
              QStringLiteral("Вести лог ошибок и прочитанных пакетов"))
        ->setEnabled(false);
    // The network subsystem attaches its window.
    addAction(configMenu_, item::NetworkSetup, QStringLiteral("Настройка сети"),
              QStringLiteral("Сервер, клиент и ключи сети"))
        ->setEnabled(false);
    addCommandButton("MSetPW", QStringLiteral("Настройка"), QStringLiteral("Конфигурация программы"), configMenu_);
}

void MainWindow::buildMakerMenu() {
    QMenu *kv = newMenu("MPopupKV", 106);
    QAction *about = addAction(kv, "KvAbout", QStringLiteral("Координаты фирмы"));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    QAction *web = addAction(kv, "KvWeb", QStringLiteral("Посетите Web страницу"));
    connect(web, &QAction::triggered, this, [] { openFixedLink(makerWebSite()); });
    QAction *download = addAction(kv, "KvDownload", QStringLiteral("Загрузите новую версию"),
                                  QStringLiteral("Загрузка программы Phasewarden из Internet "));
    connect(download, &QAction::triggered, this, [] { openFixedLink(makerDownloadPage()); });
    addCommandButton("MInfoKV", QStringLiteral("КВ"), QStringLiteral("Информация о фирме"), kv);
}

void MainWindow::buildOperationsMenu() {
    QMenu *ops = newMenu("BuildPopupMenu", 7);
    QAction *type =
        addAction(ops, "OpDeviceType", QStringLiteral("Тип устройства"), QStringLiteral("Получить тип устройства"));
    connect(type, &QAction::triggered, this, &MainWindow::deviceTypeCommand);
    addLaterAction(ops, "OpAverages", QStringLiteral("Средние значения"));
    addLaterAction(ops, "OpStartValues", QStringLiteral("Стартовые значения"));
    addLaterAction(ops, "OpSpeedTest", QStringLiteral("Тестирование скорости"));
    QMenu *build = ops->addMenu(QStringLiteral("Подстройка"));
    build->setToolTipsVisible(true);
    build->menuAction()->setObjectName("OpBuild");
    build->menuAction()->setStatusTip(QStringLiteral("Стендовая подстройка"));
    addLaterAction(build, "OpBuild5309", QStringLiteral("ПЦ серии 5309"));
    addLaterAction(build, "OpBuildVX", QStringLiteral("Модулей серии VX"));
    QMenu *outside = build->addMenu(QStringLiteral("Внешние преобразователи"));
    outside->menuAction()->setObjectName("OpBuildOutside");
    addLaterAction(outside, "OpBuildCurrent", QStringLiteral("Преобразователь тока"));
    addLaterAction(outside, "OpBuildFrequency", QStringLiteral("Преобразователь частоты"));
    addLaterAction(outside, "OpBuildVoltage", QStringLiteral("Преобразователь напряжения"));
    addLaterAction(build, "OpCalibratorRTC", QStringLiteral("Калибровка RTC  0x17-x"));
    addLaterAction(build, "OpFlashTest", QStringLiteral("Тестирование флеш памяти"));
    addLaterAction(build, "OpVerify", QStringLiteral("Поверка датчика"))->setVisible(false);
    addLaterAction(ops, "OpClearPasswords", QStringLiteral("Сброс паролей"));
    addLaterAction(ops, "OpCoefficients", QStringLiteral("Коэффициенты"));
    addLaterAction(ops, "OpCompare", QStringLiteral("Сравнение с эталоном"));
    addLaterAction(ops, "OpTestOperations", QStringLiteral("Тестовые операции"));
    addCommandButton("MOp5309", QStringLiteral("Операции"), QStringLiteral("Операции с датчиком"), ops);
}

void MainWindow::buildModel17Menu() {
    QMenu *m = newMenu("MPopup5309", 106);
    addLaterAction(m, "M17Journals", QStringLiteral("Журналы"));
    addLaterAction(m, "M17ClockCorrection", QStringLiteral("Коррекция часов "));
    addLaterAction(m, "M17Tariffs", QStringLiteral("Настройка тарифов"));
    addLaterAction(m, "M17CurveConfig", QStringLiteral("Конфигурация кривой"));
    addLaterAction(m, "M17SensorConfig", QStringLiteral("Конфигурация датчика"));
    addLaterAction(m, "M17CurveView", QStringLiteral("Просмотр формы кривой"));
    addLaterAction(m, "M17SyncTime", QStringLiteral("Синхронизация времени"));
    addLaterAction(m, "M17SyncTimeBroadcast", QStringLiteral("Синхронизация времени широковещательная"));
    addCommandButton("MOp530917", QStringLiteral("5309-17x"), QStringLiteral("Дополнительные функции модели 17"), m);
}

void MainWindow::buildResetMenu() {
    QMenu *m = newMenu("MPopupDown", 10);
    addLaterAction(m, "DropEnergy", QStringLiteral("Счетчики энергии"));
    addLaterAction(m, "DropImpulses", QStringLiteral("Счетчики импульсов"));
    addLaterAction(m, "DropLatchTU", QStringLiteral("Регистр-защелка ТУ"));
    addLaterAction(m, "DropProcessor", QStringLiteral("Регистр  процессора "));
    addCommandButton("MOpDrop", QStringLiteral("Сброс"), QStringLiteral("Сброс счетчиков и регистров"), m);
}

void MainWindow::buildDirectButtons() {
    QToolButton *data = addCommandButton("GetDataButton", QStringLiteral("Данные"), QStringLiteral("Чтение данных"));
    // The data button toggles reading; the discovery window's transducer opener calls the same
    // toggle.
    connect(data, &QToolButton::clicked, this, &MainWindow::toggleData);
    // Their windows are still to come.
    const char *const later[][3] = {{"MOpTele", "ТУ", "Сигналы телеуправления"},
                                    {"MOpStatus", "Уставки", "Ввод уставок"},
                                    {"MOpMonitor", "Монитор", "Статистика коммуникационного порта"}};
    for (const auto &b : later) {
        // These buttons show the later-item hint while disabled.
        QToolButton *button = addCommandButton(b[0], QString::fromUtf8(b[1]), laterItemHint());
        // The real hint is kept in a property while the button shows the later-item hint.
        button->setProperty("itemHint", QString::fromUtf8(b[2]));  // given back by attach()
        button->setEnabled(false);
    }
}

void MainWindow::deviceTypeCommand() {
    uint16_t address = 0;
    // When the address prompt is cancelled, the command ends without any exchange.
    if (!s_.ui.askAddress(address)) return;
    // Repaints before the blocking query, so the closed prompt is not left on screen during it.
    repaint();
    showDeviceType(s_.canal.handle(), address);
}

void MainWindow::showAbout() {
    // The hint is set before exec() and cleared afterwards, which brings back the window hint.
    showHint(QStringLiteral("Щелкните мышкой для продолжения"));
    AboutBox box(this);
    box.exec();
    showHint(QString());
}

void MainWindow::toggleOneSensor() {
    QAction *one = action("OneSensorItem");
    // triggered fires after a checkable action has flipped its state, so isChecked() is already
    // the new state.
    const bool on = one->isChecked();
    Settings::setOneSensor(on);
    s_.ui.setOneSensor(on);
    const QString hint = on ? QStringLiteral("Однократный запрос адреса") : QStringLiteral("Постоянный запрос адреса");
    one->setStatusTip(hint);
    one->setToolTip(hint);
}

void MainWindow::askNumberSetting(const char *which) {
    const QString name = QLatin1String(which);
    // ConstantRTC and BuildPass get their own prompts; any other name gets the adjustment-period
    // prompt.
    NumberPrompt p = name == "ConstantRTC" ? prompts::clockConstant()
                     : name == "BuildPass" ? prompts::passes()
                                           : prompts::adjustmentPeriod();
    const auto v = s_.ui.askNumber(p);
    // A cancelled prompt writes nothing; the setting is written under the same name that chose the
    // prompt.
    if (v) Settings::writeInt(name, *v);
}

void MainWindow::syncCanalMenus() {
    const CanalMenuState &m = s_.canal.menu();
    auto check = [this](const char *name, bool on) {
        if (QAction *a = action(name)) {
            // Signals are blocked, so syncing only moves the check marks and never runs the items'
            // handlers.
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
    // The port items are enabled or disabled together, by the canal menu state.
    const bool enabled = m.portItemsEnabled();
    for (const char *name : {"MenuWorkPort", "MenuCanalSpeed", "MenuPortSpeed", "MenuOpenPort", "MenuUsedPorts"})
        if (QAction *a = action(name)) a->setEnabled(enabled);
}

// ---- first show ----

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // firstShow() runs on the first show event only; later show events, such as a restore after
    // minimising, skip it.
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
    // The usable ports and the port table go to the library before the canal is opened in step 12.
    pushPortPaths();
    // 3. "Сброс паролей" belongs to the operations menu (not written yet).
    // 4. and 11. The RTS and canal type items; 8. Client, Server.
    syncCanalMenus();
    // 5. The real-time priority class is not taken (only polling
    //    threads may ask for SCHED_FIFO).
    // 6. The window's hint.
    windowHint_ = QStringLiteral("Программа Phasewarden, версии ") + programVersion();
    // An empty hint falls back to windowHint_, so windowHint_ must be set first.
    showHint(QString());
    // 7. The display page and its fields belong to the measurement display.
    // 8. One-time address; WriteTU.
    const bool one = Settings::oneSensor();
    if (QAction *a = action("OneSensorItem")) {
        // Blocked for the same reason as in syncCanalMenus(): loading the saved state must not run
        // the item's handler.
        const QSignalBlocker block(a);
        a->setChecked(one);
    }
    s_.ui.setOneSensor(one);
    if (QAction *a = action("CfgWriteTU")) {
        const QSignalBlocker block(a);
        // Blocking matters here: the toggled handler would write WriteTU back to the settings and
        // push it to the session.
        a->setChecked(Settings::writeTU());
    }
    // 9. Port items by "Клиент" (syncCanalMenus). 10. The remembered address
    //    and the hint of "Отключить запрос адреса".
    s_.ui.setRememberedAddress(static_cast<uint16_t>(Settings::lastAddress()));
    if (QAction *a = action("OneSensorItem")) {
        const QString hint =
            one ? QStringLiteral("Однократный запрос адреса") : QStringLiteral("Постоянный запрос адреса");
        a->setStatusTip(hint);
        a->setToolTip(hint);
    }
    // 12. Open the canal (starts the server when "Сервер" is checked).
    s_.canal.reopen();
    // Synced a second time, so the items show the state after the open.
    syncCanalMenus();
    // 13. The library settings: IODelay, EnableLog, the log path, 60 ms.
    pushLibrarySettings();
}

// ---- closing and keys ----

void MainWindow::closeEvent(QCloseEvent *event) {
    // When the exit is declined, the event is ignored and the window stays open.
    if (!s_.ui.confirm(Confirmation::Exit)) {
        event->ignore();
        return;
    }
    // The remembered address is saved before polling stops, so the next run starts with it.
    Settings::setLastAddress(s_.ui.rememberedAddress());
    repaint();
    // The repaints around stopPolling() keep the window painted while it waits for polling to end.
    session_.stopPolling(false);
    repaint();
    event->accept();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    // F1 anywhere in the program: the page of the window in front (an open
    // menu is in front of its window).
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
        // F1 is taken even when the main window is not active, so dialogs get their own help page
        // as well.
        if (auto *widget = qobject_cast<QWidget *>(watched)) {
            QWidget *front = QApplication::activePopupWidget();
            // Without an open popup, the page is the one for the widget that received the key.
            if (!front) front = widget;
            help_->open(helpPageFor(front));
            return true;
        }
    }
    // When a dialog is in front the main window is not active, so Escape goes to that dialog
    // instead.
    if (event->type() == QEvent::KeyPress && isActiveWindow()) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only Shift, Alt and Control count, so other modifier bits do not stop Escape from
        // closing the window.
        const Qt::KeyboardModifiers mods =
            key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        // Escape closes the window only for widgets inside this window and only while no popup is
        // open, since a popup handles Escape itself; close() still goes through closeEvent and its
        // confirmation.
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier && widget && widget->window() == this &&
            !QApplication::activePopupWidget()) {
            close();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent *event) {
    // Status tips from menus and buttons are sent to their parents and reach this window; here
    // each one goes to panel 0 and is consumed, so the status bar's own message line does not show
    // it.
    if (event->type() == QEvent::StatusTip) {
        showHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::showHint(const QString &hint) {
    // While the alert is active, even an empty hint does not bring back the window hint.
    if (s_.ui.alertActive()) return;  // the input alert owns panel 0 for its 500 ms
    setStatusText(0, hint.isEmpty() ? windowHint_ : hint, navyColor());
}

// ---- ShellView ----

void MainWindow::setStatusText(int panel, const QString &text, const QColor &color) {
    // Panels outside 0 to 3 are ignored.
    if (panel < 0 || panel > 3) return;
    // The same text in the same colour again (each reading's result) leaves
    // the panel alone: a new style sheet re-polishes it.
    if (panels_[panel]->text() == text && panels_[panel]->property("textColor").value<QColor>() == color) return;
    panels_[panel]->setText(text);
    if (panel == 0) {
        // The room is the larger of the panel's width and its table width, less 8 px: a 300 px
        // panel gives 292, and a panel squeezed to 200 px is still measured against 252.
        const int room = std::max(panels_[0]->width(), kPanelWidths[0]) - 8;
        const bool fits = panels_[0]->fontMetrics().horizontalAdvance(text) <= room;
        // A hint that does not fit is left-aligned, so its beginning shows, and its full text goes
        // into the tooltip; a hint that fits clears the tooltip.
        panels_[0]->setAlignment(fits ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        panels_[0]->setToolTip(fits ? QString() : text);
    }
    panels_[panel]->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    // The colour is stored on the panel so the early return above can compare it with the next
    // call's colour.
    panels_[panel]->setProperty("textColor", color);
}

// Same bounds as setStatusText(); out-of-range panels give an empty string.
QString MainWindow::statusText(int panel) const { return panel >= 0 && panel < 4 ? panels_[panel]->text() : QString(); }

void MainWindow::showProgressText(const QString &text) {
    activeLabel_->setText(text);
    labelKV_->setVisible(false);
    activeLabel_->setVisible(true);
    activeLabel_->repaint();  // the caller is about to block in an exchange
}

void MainWindow::hideProgressText() {
    activeLabel_->setVisible(false);
    // Brings back the label row shown before showProgressText(); calling it with no progress shown
    // changes nothing visible.
    labelKV_->setVisible(true);
}

// The frame geometry includes the window decorations, not only the client area.
QRect MainWindow::mainFrame() const { return frameGeometry(); }

}  // namespace pw
