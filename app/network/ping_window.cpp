// The loopback test window.
#include "network/ping_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "network/link_tests.h"
#include "network/speed_grid.h"
#include "shell/services/services.h"

namespace pw::net {

namespace {

// The worker's reports, handed to the window on the GUI thread.
class PostingLoopbackSink : public LoopbackSink {
public:
    // Pointers are copied into each posted call, because the call runs later on the GUI thread,
    // after the report that made it has returned.
    PostingLoopbackSink(Job &job, QLabel *cycle, SpeedGrid *speeds, Ui *ui)
        : job_(job), cycle_(cycle), speeds_(speeds), ui_(ui) {}
    void cycleText(const QString &text) override {
        job_.post([c = cycle_, text] { c->setText(text); });
    }
    void resetResults() override {
        job_.post([s = speeds_] { s->reset(); });
    }
    void speedResult(int index, SpeedState state, int errors) override {
        job_.post([s = speeds_, index, state, errors] {
            s->setState(index, state);
            // An error count is set only when positive, so a clean result shows just its state.
            if (errors > 0) s->setErrors(index, errors);
        });
    }
    void message(const QString &text) override {
        job_.post([ui = ui_, text] { ui->systemMessage(text); });
    }

private:
    Job &job_;
    QLabel *cycle_;
    SpeedGrid *speeds_;
    Ui *ui_;
};

}  // namespace

PingWindow::PingWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName("TfmmPing");
    setWindowTitle(QStringLiteral("Ping"));
    setModal(false);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Источник")), 0, 0);
    source_ = new QComboBox;
    source_->setObjectName("SourceList");
    grid->addWidget(source_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Приемник")), 1, 0);
    destination_ = new QComboBox;
    destination_->setObjectName("DestinationList");
    grid->addWidget(destination_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Циклов")), 2, 0);
    cycles_ = new QSpinBox;
    cycles_->setObjectName("CyclesEdit");
    // "Циклов" ranges over 0..99999 and starts at 3.
    cycles_->setRange(0, 99999);
    cycles_->setValue(3);
    grid->addWidget(cycles_, 2, 1);
    cycleDisplay_ = new QLabel;
    cycleDisplay_->setObjectName("CycleDisplay");
    cycleDisplay_->setMinimumWidth(60);
    grid->addWidget(cycleDisplay_, 3, 1);
    speeds_ = new SpeedGrid;
    grid->addWidget(speeds_, 4, 0, 1, 2);
    start_ = new QPushButton(QStringLiteral("Начать"));
    start_->setObjectName("StartButton");
    start_->setAutoDefault(false);
    grid->addWidget(start_, 5, 0, 1, 2);
    connect(start_, &QPushButton::clicked, this, &PingWindow::startTest);
}

// The worker's job holds this window and its widgets, so it is stopped and joined before they are
// destroyed.
PingWindow::~PingWindow() { runner_.stopAndJoin(); }

bool PingWindow::openWindow() {
    // A second open only raises the visible window; the canal is not touched.
    if (isVisible()) {
        raise();
        return true;
    }
    cycleDisplay_->clear();
    // The working canal is closed before the free ports are asked for, and reopened when the
    // window cannot be shown.
    s_.canal.close();
    uint32_t ports[4] = {};
    const uint32_t count = comGetFree(ports, 4);
    // Two ports are needed, one to send from and one to receive on.
    if (count < 2) {
        s_.ui.showError(QStringLiteral("В системе не хватает активных каналов связи"));
        s_.canal.reopen();
        return false;
    }
    source_->clear();
    destination_->clear();
    // At most four ports fit the array; with count 3 both lists get the same three ports, the
    // source set to the first and the destination to the second.
    for (uint32_t i = 0; i < count && i < 4; ++i) {
        source_->addItem(QStringLiteral("COM%1").arg(ports[i]), ports[i]);
        destination_->addItem(QStringLiteral("COM%1").arg(ports[i]), ports[i]);
    }
    source_->setCurrentIndex(0);
    destination_->setCurrentIndex(1);
    speeds_->reset();
    // Set only here, so done() reopens the canal only after a successful open.
    open_ = true;
    show();
    return true;
}

void PingWindow::startTest() {
    start_->setEnabled(false);
    // A running test is stopped and joined before the next one starts, with the button disabled
    // meanwhile.
    if (runner_.running()) runner_.stopAndJoin();
    cycleDisplay_->clear();
    start_->setEnabled(true);
    // The settings are read from the widgets here on the GUI thread and copied into the job, so
    // the worker never reads the widgets.
    LoopbackSettings settings;
    settings.source = source_->currentData().toUInt();
    settings.destination = destination_->currentData().toUInt();
    settings.cycles = cycles_->value();
    settings.checked = speeds_->checked();
    // No window is locked: "Начать" stays live, and restarts the test.
    runner_.start(nullptr, [this, settings, ui = &s_.ui](Job &job) {
        PostingLoopbackSink sink(job, cycleDisplay_, speeds_, ui);
        RunControl control;
        // The loopback run checks for stop and waits through the job, so stopAndJoin can end it.
        control.stopRequested = [&job] { return job.stopRequested(); };
        control.wait = [&job](uint32_t ms) { return job.wait(ms); };
        runLoopback(settings, sink, control);
    });
}

void PingWindow::done(int result) {
    // The test is stopped and joined before the canal is reopened.
    runner_.stopAndJoin();
    if (open_) {
        open_ = false;
        s_.canal.reopen();
    }
    QDialog::done(result);
}

}  // namespace pw::net
