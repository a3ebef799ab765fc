/*
 * The device-search dialog: it takes the address range, canals, cycle count and fast flag from its
 * widgets and Settings, runs DeviceDiscovery cycles on the worker, and lists each device found. A
 * double-click reopens that device's canal and hands it to an opener. The worker reports through
 * Observer, which posts copies to the window's thread; pushedProgress_ counts the progress texts
 * still on the stack so waitForWorker can pop them if their pops were dropped. prepare must run
 * before exec or findPair, startSearch closes the working canal, and onFinished, findPair or
 * finishClosing reopen it unless a transducer was opened.
 */
#include "shell/discovery/find_device_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "shell/services/device_checks.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"
#include "shell/services/text.h"

namespace pw {

// Passes the worker's reports to the window's thread as copies; those of
// a search already stopped are dropped.
class FindDeviceWindow::Observer : public DiscoveryObserver {
public:
    explicit Observer(FindDeviceWindow *w) : w_(w) {}
    // Every report goes through worker_.post with the window as context, so each lambda runs on
    // the window's thread and reads no worker state.
    template <typename F>
    void post(F f) {
        w_->worker_.post(w_, std::move(f));
    }
    void pushProgress(const QString &text, bool replace) override {
        post([w = w_, text, replace] {
            w->s_.ui.pushProgress(text, replace);
            // Only a push that does not replace adds a level: a replacing push swaps the top text.
            // This keeps pushedProgress_ equal to the depth waitForWorker must unwind.
            if (!replace) ++w->pushedProgress_;
        });
    }
    void popProgress() override {
        post([w = w_] {
            w->s_.ui.popProgress();
            // Matches the count kept in pushProgress, on the same thread.
            --w->pushedProgress_;
        });
    }
    void canalsListed(int count) override {
        post([w = w_, count] { w->canalCount_->setText(QString::number(count)); });
    }
    void deviceFound(const FoundDevice &device, int total) override {
        // The device is captured by value because the worker's reference does not outlive this
        // call.
        post([w = w_, device, total] { w->onFound(device, total); });
    }
    void canalSpeed(const QString &panelText) override {
        post([w = w_, panelText] { w->s_.ui.view()->setStatusText(1, panelText, navyColor()); });
    }
    void addressProbed(const QString &canal, uint16_t address, uint32_t speed, bool answered) override {
        post([w = w_, canal, address, speed, answered] {
            // view() may be null, so the status panel is written only when a view exists.
            if (ShellView *v = w->s_.ui.view())
                v->setStatusText(3,
                                 QStringLiteral("Поиск: Адрес ") + hex2(address) +
                                     (answered ? QStringLiteral(" OK") : QStringLiteral(" Error")),
                                 answered ? navyColor() : redColor());
            // found_.size() is the window's own count, read on the window thread, so it counts
            // only the devices already delivered through onFound.
            w->state_->setText(QStringLiteral("%1: %2, адрес %3, найдено %4")
                                   .arg(canal)
                                   .arg(speed)
                                   .arg(hex2(address))
                                   .arg(w->found_.size()));
        });
    }
    void scanEnded() override {
        post([w = w_] {
            if (ShellView *v = w->s_.ui.view()) v->setStatusText(3, QStringLiteral(" "), navyColor());
        });
    }
    void error(const QString &text) override {
        post([w = w_, text] { w->s_.ui.showError(text); });
    }
    void slowAnswer(const QString &canal, uint16_t address, uint32_t speed) override {
        // The text is built on the worker when the answer is reported. Keeping it in slowAnswers_
        // lets onFinished repeat it in the final state line.
        post([w = w_, text = slowAnswerText(canal, address, speed)] {
            w->slowAnswers_ << text;
            w->state_->setText(text);
        });
    }

private:
    FindDeviceWindow *w_;
};

namespace {

// An address field in upper-case hexadecimal, two digits, as addresses are
// shown everywhere else.
class HexAddressBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override { return hex2(static_cast<uint32_t>(value)); }
    int valueFromText(const QString &text) const override { return text.toInt(nullptr, 16); }
    // An empty field is Intermediate so the user can clear it and type. Otherwise the text must be
    // at most two hex digits within the range: "FE" gives 254 and is accepted, "FF" gives 255,
    // above the maximum, and is Invalid, and "1G" fails toInt and is Invalid.
    QValidator::State validate(QString &text, int &) const override {
        if (text.isEmpty()) return QValidator::Intermediate;
        bool ok = false;
        const int v = text.toInt(&ok, 16);
        return ok && text.size() <= 2 && v >= minimum() && v <= maximum() ? QValidator::Acceptable
                                                                          : QValidator::Invalid;
    }
};

}  // namespace

FindDeviceWindow::FindDeviceWindow(Services &services, QWidget *parent) : QDialog(parent), s_(services) {
    setObjectName("TfmFindDevice");
    setWindowTitle(QStringLiteral("Поиск устройств"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;

    auto *range = new QGroupBox(QStringLiteral("Диапазон сканирования  адресов"), this);
    auto *rg = new QGridLayout(range);
    auto hexEdit = [range](const char *name, const QString &hint) {
        auto *e = new HexAddressBox(range);
        e->setObjectName(name);
        // The upper limit matches DiscoveryOptions' default maxAddress.
        e->setRange(0, 0xFE);  // FF is the broadcast address
        e->setToolTip(hint);
        e->setStatusTip(hint);
        return e;
    };
    minAddress_ = hexEdit("MinFindAddress", QStringLiteral("Минимальный адрес"));
    maxAddress_ = hexEdit("MaxFindAddress", QStringLiteral("Максимальный адрес"));
    rg->addWidget(new QLabel(QStringLiteral("Min"), range), 0, 0);
    rg->addWidget(minAddress_, 0, 1);
    rg->addWidget(new QLabel(QStringLiteral("Max"), range), 1, 0);
    rg->addWidget(maxAddress_, 1, 1);
    top->addWidget(range);
    // Each change is written to Settings at once. prepare blocks these signals while it loads the
    // stored values, so loading does not write them back.
    connect(minAddress_, &QSpinBox::valueChanged, this, [](int v) { Settings::setMinFindAddres(v); });
    connect(maxAddress_, &QSpinBox::valueChanged, this, [](int v) { Settings::setMaxFindAddress(v); });

    auto *canals = new QGroupBox(QStringLiteral("Каналы поиска"), this);
    auto *cg = new QVBoxLayout(canals);
    serial_ = new QCheckBox(QStringLiteral("Rs232"), canals);
    serial_->setObjectName("SelectCanalCOM");
    network_ = new QCheckBox(QStringLiteral("Сеть"), canals);
    network_->setObjectName("SelectCanalNET");
    cg->addWidget(serial_);
    cg->addWidget(network_);
    top->addWidget(canals);

    auto *counts = new QGridLayout;
    counts->addWidget(new QLabel(QStringLiteral("Каналов "), this), 0, 0);
    canalCount_ = new QLabel(this);
    canalCount_->setObjectName("CountFindCanalLabel");
    counts->addWidget(canalCount_, 0, 1);
    counts->addWidget(new QLabel(QStringLiteral("Устройств"), this), 1, 0);
    deviceCount_ = new QLabel(this);
    deviceCount_->setObjectName("CountFindDeviceLabel");
    counts->addWidget(deviceCount_, 1, 1);
    counts->addWidget(new QLabel(QStringLiteral("Циклов"), this), 2, 0);
    cycles_ = new QSpinBox(this);
    cycles_->setObjectName("CycleCount");
    cycles_->setRange(0, 999);
    counts->addWidget(cycles_, 2, 1);
    stopAtFirst_ = new QCheckBox(QStringLiteral("Break"), this);
    stopAtFirst_->setObjectName("FirstFindCheckBox");
    stopAtFirst_->setToolTip(QStringLiteral("Прекращать поиск по первому найденному"));
    stopAtFirst_->setStatusTip(QStringLiteral("Прекращать поиск по первому найденному"));
    stopAtFirst_->setChecked(true);
    counts->addWidget(stopAtFirst_, 3, 0, 1, 2);
    fast_ = new QCheckBox(QStringLiteral("Быстрый поиск"), this);
    fast_->setObjectName("FastFindCheckBox");
    const QString fastHint = QStringLiteral("Не ждать молчащие адреса дольше, чем идёт ответ по линии");
    fast_->setToolTip(fastHint);
    fast_->setStatusTip(fastHint);
    counts->addWidget(fast_, 4, 0, 1, 2);
    // Saved on toggle like the address fields. options() reads the box itself, not Settings.
    connect(fast_, &QCheckBox::toggled, this, [](bool on) { Settings::setFastFind(on); });
    top->addLayout(counts);
    layout->addLayout(top);

    list_ = new QListWidget(this);
    list_->setObjectName("BoxData");
    // A found line is never cut short (its device type is at the end): the
    // list scrolls sideways instead.
    list_->setTextElideMode(Qt::ElideNone);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(list_, 1);
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { openFound(list_->row(item)); });

    state_ = new QLabel(this);
    state_->setObjectName("SearchState");
    layout->addWidget(state_);

    auto *buttons = new QHBoxLayout;
    findButton_ = new QPushButton(QStringLiteral("Найти"), this);
    findButton_->setObjectName("FindButton");
    findButton_->setToolTip(QStringLiteral("Поиск устройства"));
    findButton_->setStatusTip(QStringLiteral("Поиск устройства"));
    stopButton_ = new QPushButton(QStringLiteral("Прервать"), this);
    stopButton_->setObjectName("StopButton");
    stopButton_->setEnabled(false);
    exitButton_ = new QPushButton(QStringLiteral("Выход"), this);
    exitButton_->setObjectName("ButtonExit");
    buttons->addWidget(findButton_);
    buttons->addWidget(stopButton_);
    buttons->addStretch(1);
    buttons->addWidget(exitButton_);
    layout->addLayout(buttons);
    connect(findButton_, &QPushButton::clicked, this, &FindDeviceWindow::startSearch);
    connect(stopButton_, &QPushButton::clicked, this, &FindDeviceWindow::stopSearch);
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::close);
    resize(640, 380);
}

// A window destroyed mid-search first cancels the worker and joins it, so no posted lambda reaches
// a dead window.
FindDeviceWindow::~FindDeviceWindow() { waitForWorker(); }

void FindDeviceWindow::clearResults() {
    found_.clear();
    slowAnswers_.clear();
    list_->clear();
    // Grey marks a result that is not final. onFinished turns the list white only when something
    // was found.
    list_->setStyleSheet("QListWidget { background: lightgrey; }");
    canalCount_->setText(QStringLiteral("0"));
    deviceCount_->setText(QStringLiteral("0"));
}

void FindDeviceWindow::prepare() {
    // The working canal is recorded before startSearch closes it, so the search can try its port
    // first and onFinished can reopen it.
    hadWorkingCanal_ = s_.canal.isOpen();
    workingPort_ = hadWorkingCanal_ ? comGetPortNumber(s_.canal.handle()) : 0;
    // Blocks the valueChanged and toggled handlers, so stored values are not saved back while they
    // are loaded.
    const QSignalBlocker b1(minAddress_), b2(maxAddress_), b3(fast_);
    fast_->setChecked(Settings::fastFind());
    minAddress_->setValue(Settings::minFindAddres());
    maxAddress_->setValue(Settings::maxFindAddress());
    clearResults();
    state_->clear();
    // Bit 1 is Rs232 and bit 2 is the network; finishClosing writes back the same layout. For
    // example, mask 3 checks both boxes and mask 2 checks only the network.
    const int32_t mask = Settings::findDeviceMask();
    serial_->setChecked(mask & 1);
    network_->setChecked(mask & 2);
    openedTransducer_ = false;
}

int FindDeviceWindow::openDiscovery() {
    prepare();
    s_.ui.place(this, Placement::Standard);
    return exec();
}

DiscoveryOptions FindDeviceWindow::options() const {
    DiscoveryOptions o;
    o.serial = serial_->isChecked();
    o.network = network_->isChecked();
    o.minAddress = static_cast<uint16_t>(minAddress_->value());
    o.maxAddress = static_cast<uint16_t>(maxAddress_->value());
    o.stopAtFirstCanal = stopAtFirst_->isChecked();
    o.hadWorkingCanal = hadWorkingCanal_;
    o.workingPort = workingPort_;
    o.modeRTS = static_cast<uint32_t>(Settings::modeRTS());
    o.netHosts = Settings::netHosts();
    o.timeOutConstant = Settings::timeOutConstant();
    o.fast = fast_->isChecked();
    // A negative stored margin is clamped to 0 before the unsigned cast, so it cannot wrap to a
    // huge time-out.
    o.fastMargin = static_cast<uint32_t>(std::max(Settings::fastFindMargin(), 0));
    // A non-empty speeds_ replaces the default speed list; an empty one keeps it.
    if (!speeds_.empty()) o.speeds = speeds_;
    return o;
}

void FindDeviceWindow::startSearch() {
    // A second press while a search runs is ignored.
    if (searching()) return;
    const DiscoveryOptions o = options();
    // With no canal chosen the search never starts, and the buttons and the working canal stay as
    // they were.
    if (!o.serial && !o.network) {
        s_.ui.showError(QStringLiteral("Нет выбранных каналов связи"));
        return;
    }
    findButton_->setEnabled(false);
    exitButton_->setEnabled(false);
    stopButton_->setEnabled(true);
    s_.canal.close();  // the search opens every canal itself
    discovery_.resetCancel();
    // One cycle a pass, back to back, until something is found, the
    // cycles run out or "Прервать" is pressed.
    worker_.start(0, [this, o, left = cycles_->value()]() mutable {
        Observer observer(this);
        // Clearing is posted ahead of this pass's reports, so it runs before any of them. Each
        // pass therefore starts from an empty list.
        observer.post([w = this] { w->clearResults(); });
        const int total = discovery_.runCycle(o, observer);
        // With cycles set to 2: the first pass finds nothing and left goes to 1, the second pass
        // takes it to 0, and the third pass ends the run. So N cycles allow N+1 passes, and 0
        // allows one.
        if (total > 0 || left == 0 || discovery_.cancelled()) {
            observer.post([w = this, total] { w->onFinished(total); });
            worker_.stop();  // from the pass: the run ends after it
            return;
        }
        --left;
        observer.post([w = this, left] { w->cycles_->setValue(left); });
    });
}

// This only sets the flag. The cycle returns within one exchange, and the pass then posts
// onFinished with the cancelled state.
void FindDeviceWindow::stopSearch() { discovery_.cancel(); }

// total is the discovery's count at the report. found_ and list_ grow together, one entry per
// report.
void FindDeviceWindow::onFound(const FoundDevice &device, int total) {
    found_.push_back(device);
    list_->addItem(device.line());
    deviceCount_->setText(QString::number(total));
}

void FindDeviceWindow::onFinished(int total) {
    findButton_->setEnabled(true);
    exitButton_->setEnabled(true);
    stopButton_->setEnabled(false);
    // cancelled() is still set here because resetCancel runs only at the next start.
    QString state = discovery_.cancelled() ? QStringLiteral("Поиск прерван. Найдено устройств: %1").arg(total)
                                           : QStringLiteral("Найдено устройств: %1").arg(total);
    // A slow answer of a fast search stays in sight: the full search finds it.
    if (!slowAnswers_.isEmpty()) state += QStringLiteral(". ") + slowAnswers_.join(QStringLiteral("; "));
    state_->setText(state);
    // When devices were found, the canal stays closed so the user can pick one from the list. When
    // nothing was found, a working canal is restored at once.
    if (total > 0)
        list_->setStyleSheet("QListWidget { background: white; }");
    else if (hadWorkingCanal_)
        s_.canal.reopen();
    emit searchFinished(total);
}

void FindDeviceWindow::waitForWorker() {
    // Cancelling before stop makes the running pass return within one exchange instead of scanning
    // the rest of the range.
    discovery_.cancel();
    // Joins within one exchange; the reports still on their way are dropped,
    // so the progress texts this search pushed are popped here.
    worker_.stop();
    while (pushedProgress_ > 0) {
        s_.ui.popProgress();
        --pushedProgress_;
    }
}

bool FindDeviceWindow::findPair(FoundDevice &first, FoundDevice &second) {
    // The dialog's stored settings are loaded, and cycles is forced to 0 so exactly one pass runs.
    prepare();
    cycles_->setValue(0);
    QEventLoop loop;
    connect(this, &FindDeviceWindow::searchFinished, &loop, &QEventLoop::quit);
    startSearch();
    // If startSearch returned early (no canal chosen), nothing is searching and the loop is
    // skipped. Otherwise the loop runs until onFinished emits searchFinished.
    if (searching()) loop.exec();
    // The first two entries are taken in list order, which is the order the search reported them.
    const bool ok = found_.size() >= 2;
    if (ok) {
        first = found_[0];
        second = found_[1];
    } else {
        s_.ui.showError(QStringLiteral("Необходимо 2 дачика модели 5309"));
    }
    // The working canal is reopened whether or not the pair was found.
    s_.canal.reopen();
    return ok;
}

void FindDeviceWindow::openFound(int row) {
    // Nothing is reopened while a search holds the canals, and rows outside found_ are ignored.
    if (searching() || row < 0 || row >= static_cast<int>(found_.size())) return;
    const FoundDevice d = found_[static_cast<size_t>(row)];
    s_.canal.close();
    PortHandle h;
    if (d.canalMode == CANAL_NETWORK) {
        const QByteArray path = WorkingCanal::pipePath(d.pipeTarget).toUtf8();
        // A network entry opens its pipe with fixed port 255 and speed 2400. If that fails, the
        // network service's alternative connection is tried.
        h = s_.canal.openCanal(255, 2400, CANAL_NETWORK, RTS_NONE, path.constData());
        if (h == IO5309_INVALID_HANDLE) h = s_.canal.network().connectAlternative(d.pipeTarget);
    } else {
        h = s_.canal.openCanal(d.port, d.speed, CANAL_DIRECT, static_cast<uint32_t>(Settings::modeRTS()), nullptr);
    }
    if (h == IO5309_INVALID_HANDLE) {
        s_.ui.showError(QStringLiteral("Порт для выбранного устройства открыть невозможно"));
        return;
    }
    // From here the working canal owns the handle, even if no window opens for this device.
    s_.canal.adopt(h);
    s_.canal.showCanalState();
    // The type code picks the opener: 0x5309 goes to opener_, the listed module codes go to
    // moduleOpener_, and any other type leaves the canal open and the dialog shown.
    switch (d.typeCode) {
        case 0x5309:
            if (opener_ && opener_(h, d.address, d.identity)) {
                // Set so finishClosing does not reopen the previous canal over the one just handed
                // to the transducer window.
                openedTransducer_ = true;
                close();
            }
            break;
        case 0x7301:
        case 0x7302:
        case 0x7307:
        case 0x7310:
        case 0x7318:
        case 0x7320:
            // A window that does not open has said why itself.
            if (moduleOpener_ && moduleOpener_(static_cast<uint16_t>(d.typeCode), h, d.address)) close();
            break;
        default:
            break;
    }
}

void FindDeviceWindow::finishClosing() {
    waitForWorker();
    // Written in the bit layout that prepare reads.
    Settings::setFindDeviceMask((serial_->isChecked() ? 1 : 0) + (network_->isChecked() ? 2 : 0));
    if (!openedTransducer_) s_.canal.reopen();
}

void FindDeviceWindow::reject() {
    // "Выход", Escape and the window's close button all end here.
    if (isVisible()) finishClosing();
    QDialog::done(QDialog::Rejected);
}

}  // namespace pw
