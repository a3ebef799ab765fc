// The canal test window.
#include "network/canal_test_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "network/link_tests.h"
#include "network/speed_grid.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"
#include "shell/services/text.h"

namespace pw::net {

namespace {

// The value labels: object name and caption.
const char *const kValues[][2] = {
    {"CycleValue", "Цикл"},     {"PacketValue", "Пакет"},          {"SpeedValue", "Скорость"},
    {"DeviceValue", "Устройство"}, {"PortValue", "Порт"},           {"AddressValue", "Адрес"},
    {"WaitChangeValue", "Wait Change"}, {"WaitSpeedValue", "Wait Speed"},
};

// The worker's reports, handed to the window on the GUI thread.
class PostingCanalSink : public CanalTestSink {
public:
    // Reports come from the worker thread. Every display change goes through job_.post so it runs
    // on the GUI thread, and errors and progress go to the job.
    PostingCanalSink(Job &job, CanalTestWindow *w, Ui *ui) : job_(job), w_(w), ui_(ui) {}
    void error(const QString &text) override { job_.error(text); }
    void progress(const QString &text) override { job_.progress(text); }
    // The found canal is handed over at once through the atomic, not posted, so done() and the
    // destructor close it even when the posted display never runs.
    void found(const FoundDevice &d, const QString &port) override {
        w_->adoptTestCanal(d.canal);  // kept even when the run is stopped before the display follows
        job_.post([w = w_, text = deviceText(d.identity), port, address = d.address] {
            w->foundDevice(text, port, address);
        });
    }
    void cycle(int number) override { set("CycleValue", QString::number(number)); }
    void speed(uint32_t baud) override {
        set("SpeedValue", QString::number(baud));
        job_.post([w = w_] { w->showTestCanalState(); });
    }
    void waitChange(int total, uint32_t baud) override {
        set("WaitChangeValue", QString::number(total));
        set("WaitSpeedValue", QString::number(baud));
    }
    // Status slot 3 shows whether the query to this address was answered, in red when it was not;
    // cycleDone blanks it again.
    void packet(int k, bool answered, uint16_t address) override {
        set("PacketValue", QString::number(k));
        job_.post([ui = ui_, answered, address] {
            if (ShellView *v = ui->view())
                v->setStatusText(3, readingStatusText(address, answered), answered ? navyColor() : QColor(Qt::red));
        });
    }
    void speedErrors(int index, int errors) override {
        job_.post([w = w_, index, errors] { w->speeds()->setErrors(index, errors); });
    }
    void speedResult(int index, SpeedState state) override {
        job_.post([w = w_, index, state] { w->speeds()->setState(index, state); });
    }
    void cycleDone() override {
        job_.post([ui = ui_] {
            if (ShellView *v = ui->view()) v->setStatusText(3, QStringLiteral(" "), navyColor());
        });
    }

private:
    // The name is one of kValues' object names; setValue ignores any other.
    void set(const char *name, const QString &text) {
        job_.post([w = w_, name, text] { w->setValue(name, text); });
    }
    Job &job_;
    CanalTestWindow *w_;
    Ui *ui_;
};

}  // namespace

CanalTestWindow::CanalTestWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName("TfmTestCanal");
    setWindowTitle(QStringLiteral("Тестирование канала"));
    auto *grid = new QGridLayout(this);
    int row = 0;
    // Each value label is keyed by its object name in values_, which is how setValue finds it.
    for (const auto &v : kValues) {
        grid->addWidget(new QLabel(QString::fromUtf8(v[1])), row, 0);
        auto *label = new QLabel;
        label->setObjectName(v[0]);
        label->setMinimumWidth(120);
        grid->addWidget(label, row, 1);
        values_.insert(v[0], label);
        ++row;
    }
    grid->addWidget(new QLabel(QStringLiteral("Циклов")), row, 0);
    cycles_ = new QSpinBox;
    cycles_->setObjectName("CyclesEdit");
    cycles_->setRange(0, 99999);
    cycles_->setValue(3);
    grid->addWidget(cycles_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Пакетов")), row, 0);
    packets_ = new QSpinBox;
    packets_->setObjectName("PacketsEdit");
    packets_->setRange(0, 99999);
    packets_->setValue(20);
    grid->addWidget(packets_, row++, 1);
    speeds_ = new SpeedGrid;
    grid->addWidget(speeds_, row++, 0, 1, 2);
    auto *start = new QPushButton(QStringLiteral("Начать"));
    start->setObjectName("StartButton");
    auto *stop = new QPushButton(QStringLiteral("Стоп"));
    stop->setObjectName("StopButton");
    stop->setVisible(false);
    auto *exit = new QPushButton(QStringLiteral("Выход"));
    exit->setObjectName("ExitButton");
    // Auto-default off keeps Enter in the dialog from pressing one of these buttons.
    for (QPushButton *b : {start, stop, exit}) b->setAutoDefault(false);
    grid->addWidget(start, row, 0);
    grid->addWidget(stop, row, 1);
    grid->addWidget(exit, row + 1, 0, 1, 2);
    connect(start, &QPushButton::clicked, this, &CanalTestWindow::startTest);
    // Exit goes through done(), which stops the run and reopens the working canal.
    connect(exit, &QPushButton::clicked, this, [this] { done(0); });
}

CanalTestWindow::~CanalTestWindow() {
    // The worker is joined before the canal is closed, so it cannot adopt a new canal after
    // closeTestCanal has run.
    runner_.stopAndJoin();
    closeTestCanal();
}

void CanalTestWindow::prepare() {
    // Both the test canal and the working canal are closed; prepared_ tells done() to reopen the
    // working one.
    closeTestCanal();
    s_.canal.close();
    resetDisplay();
    prepared_ = true;
}

void CanalTestWindow::openWindow() {
    prepare();
    s_.ui.place(this, QPoint(7, 186));
    // Blocks until done() ends the dialog.
    exec();
}

void CanalTestWindow::resetDisplay() {
    for (QLabel *l : values_) l->clear();
    speeds_->reset();
    // Slot 2 holds the found device's name; foundDevice sets it again.
    if (ShellView *v = s_.ui.view()) v->setStatusText(2, QString(), navyColor());
}

void CanalTestWindow::setValue(const char *name, const QString &text) {
    if (QLabel *l = values_.value(QLatin1String(name))) l->setText(text);
}

void CanalTestWindow::showTestCanalState() {
    const PortHandle canal = testCanal_.load();
    // Shown only once the worker has adopted a canal.
    if (canal != IO5309_INVALID_HANDLE) s_.canal.showCanalState(canal, false);
}

void CanalTestWindow::foundDevice(const QString &device, const QString &port, uint16_t address) {
    setValue("DeviceValue", device);
    setValue("PortValue", port);
    setValue("AddressValue", QString::number(address));
    if (ShellView *v = s_.ui.view()) v->setStatusText(2, device, navyColor());
}

void CanalTestWindow::closeTestCanal() {
    // The exchange leaves the invalid handle behind, so a second call, as from done() and then the
    // destructor, does not close the same canal twice.
    const PortHandle canal = testCanal_.exchange(IO5309_INVALID_HANDLE);
    if (canal != IO5309_INVALID_HANDLE) comCloseDevice(canal);
}

void CanalTestWindow::startTest() {
    // A second press while a run is going is ignored.
    if (runner_.running()) return;
    resetDisplay();
    closeTestCanal();
    CanalTestSettings settings;
    settings.cycles = cycles_->value();
    settings.packets = packets_->value();
    settings.checked = speeds_->checked();
    // An RTS mode setting outside RTS_SYSTEM..RTS_NONE falls back to RTS_NONE.
    const int32_t mode = Settings::modeRTS();
    settings.modeRTS = mode >= RTS_SYSTEM && mode <= RTS_NONE ? static_cast<uint32_t>(mode) : RTS_NONE;
    runner_.start(
        this,
        [this, settings, ui = &s_.ui](Job &job) {
            PostingCanalSink sink(job, this, ui);
            RunControl control;
            // RunControl hands the job's stop request and its wait to the cycle loop.
            control.stopRequested = [&job] { return job.stopRequested(); };
            control.wait = [&job](uint32_t ms) { return job.wait(ms); };
            FoundDevice device;
            const bool found = searchDevice(
                sink,
                [mode = settings.modeRTS](uint32_t port) {
                    // Each port searchDevice tries is opened at 19200 baud in direct mode with the
                    // chosen RTS mode.
                    return WorkingCanal::openDevice(port, 19200, CANAL_DIRECT, mode, nullptr);
                },
                device);
            // No device, or a stop during the search, ends the run before any cycle.
            if (!found || job.stopRequested()) return;
            job.progress(QStringLiteral("Тестирование канала связи...."));
            runCanalCycles(settings, device, sink, control);
        },
        QStringLiteral("Поиск активных устройств...."));
}

void CanalTestWindow::done(int result) {
    // The worker is stopped and joined first so it adopts no canal after the close. The working
    // canal is reopened only once per prepare(), since prepared_ is reset here.
    runner_.stopAndJoin();
    closeTestCanal();
    if (prepared_) {
        prepared_ = false;
        s_.canal.reopen();
    }
    QDialog::done(result);
}

}  // namespace pw::net
