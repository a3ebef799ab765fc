// The test operations window.
#include "network/test_operations_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "io5309.h"
#include "io5309_protocol.h"
#include "network/test_operations.h"
#include "shell/services/date_texts.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"
#include "shell/services/text.h"

namespace pw::net {
namespace {

// The buttons are not auto-default, so focusing one never makes it the target of Enter in the
// dialog.
QPushButton *button(const char *name, const QString &text, const QString &hint = QString()) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

QLabel *label(const char *name) {
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setMinimumWidth(60);
    return l;
}

// The run indicator: picture 5 while the inside data are read, 7 after.
void showPicture(QLabel *indicator, int picture) {
    // The property keeps the picture number readable from the widget; 5 paints yellow and any
    // other number paints lime.
    indicator->setProperty("picture", picture);
    indicator->setStyleSheet(picture == 5 ? QStringLiteral("background: yellow;")
                                          : QStringLiteral("background: lime;"));
}

}  // namespace

// The job runner is built on the ui service; it serves both the calibrator command and the
// inside-data reader.
TestOperationsWindow::TestOperationsWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName("TfmTest");
    setWindowTitle(QStringLiteral("Тестовые операции"));
    auto *top = new QVBoxLayout(this);

    auto *canalBox = new QGroupBox(QStringLiteral("Тестирование канала"));
    auto *canalRow = new QHBoxLayout(canalBox);
    addressStart_ = button("AddressStartButton", QStringLiteral("Начать"), QStringLiteral("Зпустить тест канала"));
    addressStop_ = button("AddressStopButton", QStringLiteral("Стоп"), QStringLiteral("Завершение канального теста"));
    labelPass_ = label("LabelPass");
    labelPassErr_ = label("LabelPassErr");
    for (QWidget *w : std::initializer_list<QWidget *>{addressStart_, addressStop_, labelPass_, labelPassErr_})
        canalRow->addWidget(w);
    top->addWidget(canalBox);
    connect(addressStart_, &QPushButton::clicked, this, &TestOperationsWindow::startAddressLoop);
    connect(addressStop_, &QPushButton::clicked, this, &TestOperationsWindow::stopAddressLoop);

    auto *passBox = new QGroupBox;
    auto *passRow = new QHBoxLayout(passBox);
    calibratorButton_ = button("CalibratorButton", QStringLiteral("Начать"));
    passStart_ = button("PassStartButton", QStringLiteral("Начать"));
    passStop_ = button("PassStopButton", QStringLiteral("Останов"));
    passStop_->setEnabled(false);
    sCount_ = label("SCount");
    sErr1_ = label("SErr1");
    sErr2_ = label("SErr2");
    sErr3_ = label("SErr3");
    for (QWidget *w :
         std::initializer_list<QWidget *>{calibratorButton_, passStart_, passStop_, sCount_, sErr1_, sErr2_, sErr3_})
        passRow->addWidget(w);
    top->addWidget(passBox);
    connect(calibratorButton_, &QPushButton::clicked, this, &TestOperationsWindow::sendCalibratorCommand);
    connect(passStart_, &QPushButton::clicked, this, &TestOperationsWindow::startPassCounter);
    connect(passStop_, &QPushButton::clicked, this, &TestOperationsWindow::stopPassCounter);

    auto *insideBox = new QGroupBox(QStringLiteral("Операция чтения внутренних данных"));
    auto *insideGrid = new QGridLayout(insideBox);
    // The seven choices fill rows of four, so index 5 lands at row 1, column 1. Row 2 is left for
    // the start button and the labels.
    for (int i = 0; i < kInsideDataChoices; ++i) {
        choices_[i] = new QRadioButton(insideDataChoiceText(i));
        choices_[i]->setObjectName(QStringLiteral("Choice%1").arg(i + 1));
        insideGrid->addWidget(choices_[i], i / 4, i % 4);
    }
    // One choice is checked from the start, so the start handler always finds a checked button.
    choices_[0]->setChecked(true);
    insideStart_ = button("InsideStartButton", QStringLiteral("Начать"));
    lError_ = label("LError");
    lCycle_ = label("LCycle");
    lMessage_ = label("LMessage");
    xAction_ = label("XAction");
    xAction_->setFixedSize(16, 16);
    insideGrid->addWidget(insideStart_, 2, 0);
    insideGrid->addWidget(xAction_, 2, 1);
    insideGrid->addWidget(lMessage_, 2, 2);
    insideGrid->addWidget(lCycle_, 2, 3);
    insideGrid->addWidget(lError_, 2, 4);
    top->addWidget(insideBox);
    // The handler takes the last checked index; the radio buttons share one group box, so just one
    // is checked.
    connect(insideStart_, &QPushButton::clicked, this, [this] {
        int choice = 0;
        for (int i = 0; i < kInsideDataChoices; ++i)
            if (choices_[i]->isChecked()) choice = i;
        runInsideData(choice);
    });

    auto *verifyBox = new QGroupBox(QStringLiteral("Тестирование поверки"));
    auto *verifyRow = new QHBoxLayout(verifyBox);
    verifyStart_ = button("VerifyStartButton", QStringLiteral("Начать"));
    verifyStop_ = button("VerifyStopButton", QStringLiteral("Стоп"));
    verifyTotalLabel_ = label("VerifyTotal");
    verifyErrorLabel_ = label("VerifyErrors");
    for (QWidget *w : std::initializer_list<QWidget *>{verifyStart_, verifyStop_, verifyTotalLabel_, verifyErrorLabel_})
        verifyRow->addWidget(w);
    top->addWidget(verifyBox);
    connect(verifyStart_, &QPushButton::clicked, this, &TestOperationsWindow::startVerification);
    connect(verifyStop_, &QPushButton::clicked, this, &TestOperationsWindow::stopVerification);

    auto *exit = button("ExitButton", QStringLiteral("Выход"));
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(exit);
    top->addLayout(bottom);
    passWorker_.setRealTime(true);  // the pass counter runs at the polling's priority
    // This fires after every runner_ job, the calibrator command included, and each time
    // re-enables the inside-data button and emits insideDataFinished.
    connect(&runner_, &JobRunner::finished, this, [this] {
        insideStart_->setEnabled(true);
        emit insideDataFinished();
    });
}

TestOperationsWindow::~TestOperationsWindow() {
    // The running job is stopped and joined before the loops are stopped, because the job's
    // lambdas capture this.
    runner_.stopAndJoin();
    stopAll();
}

void TestOperationsWindow::openTests() {
    prepare();
    s_.ui.place(this, Placement::Standard);
    exec();
}

void TestOperationsWindow::prepare() {
    insideAddress_ = 0;
    lError_->clear();
    lCycle_->clear();
    lMessage_->clear();
}

// ---- the address loop ----

void TestOperationsWindow::startAddressLoop() {
    // A second click while the loop runs is ignored, so there is never more than one address loop.
    if (addressWorker_.running()) return;
    // Both counters restart at zero on each start; lastAddress_ keeps the value from the previous
    // run until a query succeeds.
    passes_ = 0;
    passErrors_ = 0;
    const PortHandle canal = s_.canal.handle();
    // "sleep 10 ms, then one period" after every query
    const uint32_t interval = 10u + static_cast<uint16_t>(Settings::sleepRead());
    // The query runs on the worker thread, with the canal handle copied at start. Only the result
    // is posted, so passes_, passErrors_ and the labels change on the GUI thread alone.
    const bool started = addressWorker_.start(interval, [this, canal] {
        uint16_t address = 0;
        const bool ok = ipcGetAddress(canal, 255, &address) == 1;
        addressWorker_.post(this, [this, ok, address] { onAddressPass(ok, address); });
    });
    if (started) addressStart_->setEnabled(false);
}

// A failed query leaves lastAddress_ as it was, so the label keeps showing the last address that
// answered while the error count grows.
void TestOperationsWindow::onAddressPass(bool ok, uint16_t address) {
    if (ok)
        lastAddress_ = address;
    else
        ++passErrors_;
    ++passes_;
    labelPass_->setText(passLabelText(passes_, lastAddress_));
    labelPassErr_->setText(QString::number(passErrors_));
}

void TestOperationsWindow::stopAddressLoop() {
    addressWorker_.stop();
    addressStart_->setEnabled(true);
    // Only the pass label is cleared; the error count stays visible after stopping.
    labelPass_->clear();
}

// ---- the clock calibrator command and the pass counter ----

void TestOperationsWindow::sendCalibratorCommand() {
    const PortHandle canal = s_.canal.handle();
    // The command runs as a runner_ job, so it occupies the same runner that runInsideData checks
    // before it starts.
    runner_.start(this, [canal](Job &) {
        uint8_t block[9];
        _MakeParametrs(block, 5);
        ipcCmdRun(canal, 1, 41, block, nullptr, 0, IO5309_PRE_ACCESS, 0);  // no reply; the result is not looked at
    });
}

void TestOperationsWindow::startPassCounter() {
    if (passWorker_.running()) return;
    // All four counters are reset on each start.
    for (uint32_t &c : counters_) c = 0;
    const PortHandle canal = s_.canal.handle();
    // Every 500 ms the three checks run off the GUI thread, and their flags are posted back.
    const bool started = passWorker_.start(500, [this, canal] {
        const PassChecks failed = runPassChecks(canal);
        passWorker_.post(this, [this, failed] {
            // Each flag adds 0 or 1. A pass where the address and data checks fail makes counters_
            // go from {0,0,0,0} to {1,1,0,1}.
            counters_[1] += failed.address;
            counters_[2] += failed.type;
            counters_[3] += failed.data;
            ++counters_[0];
            showPassCounters();
        });
    });
    // If the worker did not start, both buttons stay as they were.
    if (!started) return;
    passStop_->setEnabled(true);
    passStart_->setEnabled(false);
}

void TestOperationsWindow::showPassCounters() {
    sCount_->setText(QString::number(counters_[0]));
    sErr1_->setText(QString::number(counters_[1]));
    sErr2_->setText(QString::number(counters_[2]));
    sErr3_->setText(QString::number(counters_[3]));
}

void TestOperationsWindow::stopPassCounter() {
    passWorker_.stop();
    passStop_->setEnabled(false);
    passStart_->setEnabled(true);
}

// ---- the inside data ----

void TestOperationsWindow::runInsideData(int choice) {
    // Just one runner job at a time; a click while a job, even the calibrator command, is running
    // does nothing.
    if (runner_.running()) return;
    insideStart_->setEnabled(false);
    lError_->clear();
    lCycle_->clear();
    lMessage_->clear();
    const PortHandle canal = s_.canal.handle();
    const InsideDataChoice c = insideDataChoice(choice);
    // The known address is copied into the job, so the worker thread never reads insideAddress_; 0
    // makes the job scan the canal first.
    const uint16_t known = insideAddress_;
    const bool started = runner_.start(this, [this, canal, c, known](Job &job) {
        uint16_t address = known;
        if (address == 0) {
            job.progress(QStringLiteral("Сканирование канала..."));
            // The scan tries addresses 1 to 10 and stops at the first device readsInsideData
            // accepts, or when a stop is requested.
            for (uint16_t a = 1; a <= 10 && address == 0 && !job.stopRequested(); ++a) {
                SensorType type{};
                if (ipcGetType(canal, a, &type) == 1 && readsInsideData(type)) address = a;
            }
            job.progress(QString());
            // If no device is found, the labels are cleared on the GUI thread, the error is
            // reported through the job, and no report file is touched.
            if (address == 0) {
                job.post([this] {
                    lError_->clear();
                    lCycle_->clear();
                    lMessage_->clear();
                });
                job.error(QStringLiteral("В канале нет устройства 5309-04-06"));
                return;
            }
        }
        // The found address is stored through a post, so later runs skip the scan until prepare()
        // sets it back to 0.
        job.post([this, address] {
            insideAddress_ = address;
            lMessage_->setText(QStringLiteral("Aдрес:") + hex2(address));  // Latin A
            showPicture(xAction_, 5);
        });
        InsideDataReport report;
        // If the file cannot be opened, start returns false and append only returns false, while
        // the reading still runs.
        report.start(localSysTimeNow());
        // For choice 2 the loop reads 14 blocks: block 0 is sent with code 0x04 and blocks 1 to 13
        // with code 0. The loop index goes to the device as the block number.
        for (int i = 0; i < c.cycles && !job.stopRequested(); ++i) {
            std::array<uint8_t, IO5309_INSIDE_DATA_SIZE> bytes{};
            // The area is chosen by the first block; the others keep it.
            const uint8_t code = i == 0 ? c.code : 0;
            // On the first failed read, LError shows "1" and the loop ends; the report is still
            // closed below with its "Стоп : " line.
            if (ipcXGetInsideData(canal, address, code, static_cast<uint8_t>(i), bytes.data()) != 1) {
                job.post([this] { lError_->setText(QStringLiteral("1")); });
                break;
            }
            report.append(insideDataLine(i, code, bytes));
            // LCycle shows the index of the last block written, so it reads 13 after a full
            // 14-block run.
            job.post([this, i] { lCycle_->setText(QString::number(i)); });
        }
        report.stop(localSysTimeNow());
        // The indicator turns to picture 7 whether the run ended normally, on a read error or on a
        // stop request.
        job.post([this] { showPicture(xAction_, 7); });
    });
    // If the runner refused the job, the button is enabled again, because no finished signal will
    // do it.
    if (!started) insideStart_->setEnabled(true);
}

// ---- the verification loop ----

void TestOperationsWindow::startVerification() {
    if (verifyWorker_.running()) return;
    verifyTotal_ = 0;
    verifyErrors_ = 0;
    verifyTotalLabel_->setText(QStringLiteral("0"));
    const PortHandle canal = s_.canal.handle();
    // Every 100 ms the command goes to address 0 with nine zero parameter bytes, and the reply
    // bytes are not used.
    const bool started = verifyWorker_.start(100, [this, canal] {
        uint8_t params[9] = {};
        uint8_t reply[40];
        const bool ok = ipcCmdRun(canal, 0, 18, params, reply, sizeof reply, 0, 0) == 1;
        // Every attempt raises the total, but the error label is rewritten only when an attempt
        // fails.
        verifyWorker_.post(this, [this, ok] {
            if (!ok) verifyErrorLabel_->setText(QString::number(++verifyErrors_));
            verifyTotalLabel_->setText(QString::number(++verifyTotal_));
        });
    });
    if (started) verifyStart_->setEnabled(false);
}

void TestOperationsWindow::stopVerification() {
    verifyWorker_.stop();
    verifyStart_->setEnabled(true);
}

// Only the three periodic loops are stopped here; a runner job is stopped by the destructor.
void TestOperationsWindow::stopAll() {
    stopAddressLoop();
    stopPassCounter();
    stopVerification();
}

// Every way of closing, "Выход" and Esc among them, passes through done, so the loops stop before
// the dialog hides.
void TestOperationsWindow::done(int result) {
    stopAll();
    QDialog::done(result);
}

}  // namespace pw::net
