/*
 * Builds the two clock dialogs and the device sequences behind them. SensorTimeWindow reads a
 * transducer's clock, seasons and power times, sets its season and clock from the computer, or
 * writes a season typed by hand. Each of its buttons hands a sequence to its JobRunner through
 * run(), and results come back to the labels through job.post. SyncTimeWindow sends one broadcast
 * at the next minute boundary less the frame time through timing::MinuteSync, showing progress on
 * its bar. Each timed exchange samples the wall clock once, waits under an ExchangePauseScope of 0
 * until the planned instant, and then sends.
 */
#include "config/clock_windows.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>
#include <cstring>
#include <optional>

#include "config/clock_timing.h"
#include "io5309_protocol.h"
#include "shell/services/date_texts.h"
#include "shell/services/library_config.h"
#include "shell/services/services.h"

namespace pw {
namespace {

QLabel *valueLabel(QWidget *parent, const char *name) {
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setMinimumWidth(260);
    return l;
}

QSpinBox *numberEdit(QWidget *parent, const char *name, int min, int max) {
    auto *e = new QSpinBox(parent);
    e->setObjectName(QLatin1String(name));
    e->setRange(min, max);
    return e;
}

QString transition(int month, int week, int hour) {
    return QString::fromStdString(timing::transitionText(month, week, hour));
}

// Shown for both transducer transitions when the transducer's season has summer month 0.
const QString kNoTransitions = QStringLiteral("Переход запрещен.");

}  // namespace

// What "Получить" reads, made on the worker and shown at once.
struct ClockReadings {
    // computer is the local time at which the read frame's last bit arrived; device, on and off
    // are what the transducer answered.
    SysTime computer{}, device{}, on{}, off{};
    // computerSeason comes from the computer's zone rules, season from the transducer.
    SensorSeason computerSeason{}, season{};
};

namespace {

// The read of the device's clock, seasons and power times; on failure its
// message and nothing.
std::optional<ClockReadings> readClock(Job &job, PortHandle canal, uint16_t address) {
    ClockReadings r;
    // Done before the clock sample, so the zone lookup adds no time between the sample and the
    // send.
    const TimeZoneRules rules = timing::systemZoneRules();
    xSysSeasonSensorSeason(&rules, &r.computerSeason);

    // The read goes out FrameTime before a second boundary; the computer's
    // time to compare with is the send sample plus FrameTime.
    const double frameTime = timing::frameTimeMs(comGetSpeed(canal));
    timing::WallClock &clock = timing::wallClock();
    // Uses the default period of one second, so the request's last bit lands on a second boundary.
    const timing::TimedSend plan = timing::planSend(clock.now(), frameTime);
    int64_t sent = 0;
    bool ok = false;
    {
        // The scope covers only the wait and the time read; the later reads, with their 50 ms
        // waits, run outside it.
        ExchangePauseScope noPause(0);
        // sent is the sample at which the spin ended, which is at or after plan.instant, not the
        // planned instant itself.
        sent = timing::waitForInstant(clock, plan.instant);
        ok = ipcGetTimeCurrent(canal, address, &r.device) == 1;
    }
    // Reports the failing step's message through the job and gives an empty result, so each
    // failure skips the remaining reads.
    const auto failed = [&job](const char *text) {
        job.error(QString::fromUtf8(text));
        return std::nullopt;
    };
    if (!ok) return failed("Чтение текущего времени не выполнено");
    // Adding the frame time gives the moment the request's last bit arrived: at 18.75 ms, a sample
    // of 11.98125 s becomes 12.000 s.
    r.computer = timing::localTime(sent + static_cast<int64_t>(frameTime * timing::kNsPerMs));
    if (ipcGetSeason(canal, address, &r.season) != 1) return failed("Чтение сезонов не выполнено");
    // A 50 ms gap after each reply before the next request.
    job.wait(50);
    if (ipcGetTimePowerON(canal, address, &r.on) != 1) return failed("Чтение времени включения не выполнено");
    job.wait(50);
    if (ipcGetTimePowerOFF(canal, address, &r.off) != 1) return failed("Чтение времени выключения не выполнено");
    job.wait(50);
    return r;
}

// One sample gives the instant and the value: the local second that begins
// where the frame's last bit arrives.
bool setClockAtSecond(Job &job, PortHandle canal, uint16_t address) {
    const double frameTime = timing::frameTimeMs(comGetSpeed(canal));
    timing::WallClock &clock = timing::wallClock();
    const timing::TimedSend plan = timing::planSend(clock.now(), frameTime);
    // Computed before the wait, so no work falls between reaching the instant and sending the
    // frame.
    const SysTime value = timing::localTime(plan.boundary);
    bool ok = false;
    {
        ExchangePauseScope noPause(0);
        timing::waitForInstant(clock, plan.instant);
        ok = ipcSetTime(canal, address, &value) == 1;
    }
    // The 1500 ms wait happens whatever the result; only the exchange's own result decides the
    // return value.
    job.wait(1500);
    return ok;
}

}  // namespace

bool setClockFromComputer(Job &job, PortHandle canal, uint16_t address) {
    const TimeZoneRules rules = timing::systemZoneRules();
    // A zone without transitions yields no season to write, so nothing is sent.
    if (!timing::hasTransitions(rules)) {
        job.error(QStringLiteral("Не корректные данные.(Включите в системе переход на летнее время и обратно.)"));
        return false;
    }
    SensorSeason season{};
    // The zone rules are turned into the transducer's season record, which is written before the
    // clock.
    xSysSeasonSensorSeason(&rules, &season);
    if (ipcSetSeason(canal, address, &season) != 1) {
        job.error(QStringLiteral("Установка сезонов не выполнена"));
        return false;
    }
    // 200 ms between the season write and the timed clock set.
    job.wait(200);
    if (!setClockAtSecond(job, canal, address)) {
        job.error(QStringLiteral("Установка времени не выполнена"));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// TfmSensorTime

SensorTimeWindow::SensorTimeWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName(QStringLiteral("TfmSensorTime"));
    setWindowTitle(QStringLiteral("Корректировка времени"));
    setModal(true);

    auto *times = new QGroupBox(this);
    auto *grid = new QGridLayout(times);
    grid->addWidget(new QLabel(QStringLiteral("Время системы"), times), 0, 0);
    grid->addWidget(sysTime_ = valueLabel(times, "LabelSysTime"), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Время датчика"), times), 1, 0);
    grid->addWidget(senTime_ = valueLabel(times, "LabelSenTime"), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Расхождение"), times), 2, 0);
    grid->addWidget(diff_ = valueLabel(times, "DiffTime"), 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Лето"), times), 3, 0);
    grid->addWidget(sysSummer_ = valueLabel(times, "SystemSummer"), 3, 1);
    grid->addWidget(senSummer_ = valueLabel(times, "SensorSummer"), 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("Зима"), times), 4, 0);
    grid->addWidget(sysWinter_ = valueLabel(times, "SystemWinter"), 4, 1);
    grid->addWidget(senWinter_ = valueLabel(times, "SensorWinter"), 4, 2);

    auto *power = new QGroupBox(QStringLiteral("Время последнего включения и выключения"), this);
    auto *powerForm = new QFormLayout(power);
    powerForm->addRow(QStringLiteral("Включение"), powerOn_ = valueLabel(power, "LabelPowerON"));
    powerForm->addRow(QStringLiteral("Выключение"), powerOff_ = valueLabel(power, "LabelPowerOFF"));

    auto *manual =
        new QGroupBox(QStringLiteral("Установика зимнего и летнего перевода времени (только для экспирементов)"), this);
    auto *manualGrid = new QGridLayout(manual);
    manualGrid->addWidget(new QLabel(QStringLiteral("Переход зима/лето"), manual), 0, 0, 1, 4);
    manualGrid->addWidget(new QLabel(QStringLiteral("Месяц"), manual), 1, 1);
    manualGrid->addWidget(new QLabel(QStringLiteral("День"), manual), 1, 2);
    manualGrid->addWidget(new QLabel(QStringLiteral("Час"), manual), 1, 3);
    manualGrid->addWidget(new QLabel(QStringLiteral("Лето"), manual), 2, 0);
    manualGrid->addWidget(summerMonth_ = numberEdit(manual, "SummerMonth", 1, 12), 2, 1);
    // The day boxes take 1-5, the week numbers of the week-of-month form that weekName names,
    // where 5 is the last week.
    manualGrid->addWidget(summerDay_ = numberEdit(manual, "SummerDay", 1, 5), 2, 2);
    manualGrid->addWidget(summerHour_ = numberEdit(manual, "SummerHour", 0, 23), 2, 3);
    manualGrid->addWidget(new QLabel(QStringLiteral("Зима"), manual), 3, 0);
    manualGrid->addWidget(winterMonth_ = numberEdit(manual, "VinterMonth", 1, 12), 3, 1);
    manualGrid->addWidget(winterDay_ = numberEdit(manual, "VinterDay", 1, 5), 3, 2);
    manualGrid->addWidget(winterHour_ = numberEdit(manual, "VinterHour", 0, 23), 3, 3);
    seasonButton_ = new QPushButton(QStringLiteral("Установить сезон"), manual);
    seasonButton_->setObjectName(QStringLiteral("RxSpeedButton1"));
    manualGrid->addWidget(seasonButton_, 4, 0, 1, 4);

    get_ = new QPushButton(QStringLiteral("Получить"), this);
    get_->setObjectName(QStringLiteral("ButtonGetTime"));
    set_ = new QPushButton(QStringLiteral("Установить"), this);
    set_->setObjectName(QStringLiteral("ButtonSetTime"));
    setSeason_ = new QCheckBox(this);
    setSeason_->setObjectName(QStringLiteral("SetSeason"));
    // Checked by default, so "Установить" also writes the computer's season.
    setSeason_->setChecked(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(get_);
    buttons->addWidget(set_);
    buttons->addWidget(setSeason_);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(times);
    layout->addWidget(power);
    layout->addWidget(manual);
    layout->addLayout(buttons);

    // The lambdas drop the bool each slot returns; how the job ended arrives through
    // operationDone.
    connect(get_, &QPushButton::clicked, this, [this] { readTimes(); });
    connect(set_, &QPushButton::clicked, this, [this] { setTimes(); });
    connect(seasonButton_, &QPushButton::clicked, this, [this] { writeManualSeason(); });
}

void SensorTimeWindow::setTarget(PortHandle canal, uint16_t address) {
    canal_ = canal;
    address_ = address;
}

void SensorTimeWindow::openClock(PortHandle canal, uint16_t address) {
    // The pause object lives through the whole modal exec(), so polling resumes when the dialog
    // closes.
    PollingPause pause(*s_.polling);
    setTarget(canal, address);
    exec();
}

void SensorTimeWindow::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    s_.ui.place(this, Placement::Standard);
    // Clears the previous readings, so a reopened window shows nothing until "Получить" is
    // pressed.
    for (QLabel *l : {sysTime_, senTime_, diff_, sysSummer_, sysWinter_, senSummer_, senWinter_, powerOn_, powerOff_})
        l->clear();
}

bool SensorTimeWindow::run(const QString &progress, std::function<bool(Job &)> sequence) {
    // Shared so that the worker lambda and the finished handler both see the result after run
    // returns.
    auto ok = std::make_shared<bool>(false);
    const bool started = runner_.start(
        this, [ok, sequence = std::move(sequence)](Job &job) { *ok = sequence(job); }, progress);
    // When the runner refuses to start, no handler is connected and operationDone is not emitted.
    if (!started) return false;
    connect(
        &runner_, &JobRunner::finished, this, [this, ok] { emit operationDone(*ok); }, Qt::SingleShotConnection);
    return true;
}

bool SensorTimeWindow::readAndShow(Job &job, PortHandle canal, uint16_t address) {
    const auto readings = readClock(job, canal, address);
    if (!readings) return false;
    // The readings are copied into the posted lambda, so the labels are filled on the main thread
    // from that copy.
    job.post([this, r = *readings] { showReadings(r); });
    return true;
}

void SensorTimeWindow::showReadings(const ClockReadings &r) {
    sysTime_->setText(longDateTimeMsText(r.computer));
    senTime_->setText(longDateTimeMsText(r.device));
    powerOn_->setText(longDateTimeMsText(r.on));
    powerOff_->setText(longDateTimeMsText(r.off));
    const SensorSeason &c = r.computerSeason;
    sysSummer_->setText(transition(c.SummerMonth, c.SummerWeek, c.SummerHour));
    sysWinter_->setText(transition(c.WinterMonth, c.WinterWeek, c.WinterHour));
    // A transducer summer month of 0 means the transducer has no transitions.
    if (r.season.SummerMonth == 0) {
        senSummer_->setText(kNoTransitions);
        senWinter_->setText(kNoTransitions);
    } else {
        senSummer_->setText(transition(r.season.SummerMonth, r.season.SummerWeek, r.season.SummerHour));
        senWinter_->setText(transition(r.season.WinterMonth, r.season.WinterWeek, r.season.WinterHour));
    }
    // Compares the computer's arrival-time reading with the transducer's reply.
    diff_->setText(QString::fromStdString(timing::differenceText(r.computer, r.device)));
}

bool SensorTimeWindow::readTimes() {
    // Copies are taken now, so a later setTarget does not change a job that has already been
    // queued.
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    return run(QStringLiteral("Чтение параметров времени"),
               [this, canal, address](Job &job) { return readAndShow(job, canal, address); });
}

bool SensorTimeWindow::setTimes() {
    const TimeZoneRules rules = timing::systemZoneRules();
    // Without transitions the season cannot come from the computer; with
    // "SetSeason" cleared none is wanted, so the clock is still set.
    if (setSeason_->isChecked() && !timing::hasTransitions(rules))
        return s_.ui.showError(
            QStringLiteral("Не корректные данные.(Включите в системе переход на летнее время и обратно.)"));
    SensorSeason season{};
    xSysSeasonSensorSeason(&rules, &season);
    // With the box cleared, the summer fields go out as 0, which showReadings later displays as no
    // transitions.
    if (!setSeason_->isChecked()) season.SummerMonth = season.SummerWeek = season.SummerHour = 0;

    const PortHandle canal = canal_;
    const uint16_t address = address_;
    // Writes the season, waits 200 ms, sets the clock on a second boundary, then waits twice 200
    // ms before the read that refills the labels.
    return run(QStringLiteral("Синхронизация времени"), [this, canal, address, season](Job &job) {
        if (ipcSetSeason(canal, address, &season) != 1) {
            job.error(QStringLiteral("Установка сезонов не выполнена"));
            return false;
        }
        job.wait(200);
        if (!setClockAtSecond(job, canal, address)) {
            job.error(QStringLiteral("Установка времени не выполнена"));
            return false;
        }
        job.wait(200);
        job.wait(200);
        job.progress(QStringLiteral("Чтение параметров времени"));
        return readAndShow(job, canal, address);
    });
}

bool SensorTimeWindow::writeManualSeason() {
    // The brace order is summer month, day and hour, then winter month, day and hour; the spin box
    // ranges keep each value within uint8_t.
    const SensorSeason season = {
        static_cast<uint8_t>(summerMonth_->value()), static_cast<uint8_t>(summerDay_->value()),
        static_cast<uint8_t>(summerHour_->value()),  static_cast<uint8_t>(winterMonth_->value()),
        static_cast<uint8_t>(winterDay_->value()),   static_cast<uint8_t>(winterHour_->value())};
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    // This job is started with an empty progress text.
    return run(QString(), [canal, address, season](Job &job) {
        if (ipcSetSeason(canal, address, &season) != 1) {
            job.error(QStringLiteral("Установка сезонов не выполнена"));
            return false;
        }
        job.wait(200);
        SensorSeason back{};
        if (ipcGetSeason(canal, address, &back) != 1) {
            job.error(QStringLiteral("Установка сезонов не выполнена"));
            return false;
        }
        // The whole record is compared byte for byte with what the device returns, so any field
        // the device changed or refused fails the write.
        if (std::memcmp(&back, &season, sizeof season) != 0) {
            job.error(QStringLiteral("Принятые и переданные данные не совпадают"));
            return false;
        }
        return true;
    });
}

// ---------------------------------------------------------------------------
// TfmSynkTime

SyncTimeWindow::SyncTimeWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName(QStringLiteral("TfmSynkTime"));
    setWindowTitle(QStringLiteral("Синхронизация времени"));
    setModal(true);
    ok_ = new QPushButton(QStringLiteral("Ok"), this);
    ok_->setObjectName(QStringLiteral("SinkButton"));
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    stop_->setObjectName(QStringLiteral("StopButton"));
    stop_->setEnabled(false);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(stop_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(progress_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &SyncTimeWindow::startSync);
}

// Joins the worker before the members go, since its lambdas capture this and progress_.
SyncTimeWindow::~SyncTimeWindow() { runner_.stopAndJoin(); }

void SyncTimeWindow::prepare(PortHandle canal, uint16_t address) {
    canal_ = canal;
    SensorType type{};
    // A device that does not answer leaves the function without a message and leaves the bar
    // untouched.
    if (ipcGetType(canal, address, &type) != 1) return;  // nothing is reported
    // Only a type that passes one of these two model checks gets the bar reset; any other type
    // gets the message.
    if (Is5309Model17Ver10(&type, 10) != 1 && Is5309Model18(&type, 0) != 1) {
        s_.ui.showError(QStringLiteral("Фунция не поддерживается данным устройством"));
        return;
    }
    progress_->setValue(0);
}

void SyncTimeWindow::openSync(PortHandle canal, uint16_t address) {
    PollingPause pause(*s_.polling);
    // The window is shown modally whatever prepare found.
    prepare(canal, address);
    exec();
}

void SyncTimeWindow::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    s_.ui.place(this, Placement::Standard);
}

// The broadcast command 27 with an all-zero block to every device, no
// reply, at the next minute less FrameTime; the exchange pause is 0 while
// it waits. "Stop" (the runner's stop button) ends the wait.
void SyncTimeWindow::startSync() {
    const PortHandle canal = canal_;
    const double frameTime = timing::frameTimeMs(comGetSpeed(canal));
    // Shared between the worker and the finished handler, which reads it after the job ends.
    auto sent = std::make_shared<bool>(false);
    // The pause is held for the whole minute wait and is released when the job finishes or fails
    // to start.
    pause_ = std::make_unique<ExchangePauseScope>(0);
    progress_->setValue(0);
    const bool started = runner_.start(this, [this, canal, frameTime, sent](Job &job) {
        // Uses whichever clock is installed at the moment the job runs.
        timing::MinuteSync sync(timing::wallClock(), frameTime);
        *sent =
            sync.run([&job] { return job.stopRequested(); },
                     [this, &job](int percent) { job.post([this, percent] { progress_->setValue(percent); }); },
                     [canal] {
                         // IO5309_PARAM_SIZE zero bytes; the call passes no reply buffer.
                         const std::array<uint8_t, IO5309_PARAM_SIZE> zero{};
                         ipcCmdRun(canal, IO5309_BROADCAST, IO5309_CMD_SET_TARIFF_ZONE, zero.data(), nullptr, 0, 0, 0);
                     });
    });
    if (!started) {
        pause_.reset();
        return;
    }
    connect(
        &runner_, &JobRunner::finished, this,
        [this, sent] {
            pause_.reset();
            // A stopped sync leaves the bar at 0, while a sent one leaves it at the 100 that run
            // reported last.
            if (!*sent) progress_->setValue(0);
            emit syncFinished(*sent);
        },
        Qt::SingleShotConnection);
}

// Only requests the stop; the worker sees it at its next stopped() check, which comes about every
// 10 ms while it waits.
void SyncTimeWindow::stopSync() { runner_.requestStop(); }

bool SyncTimeWindow::running() const { return runner_.running(); }

void SyncTimeWindow::done(int result) {
    // Closing during a sync stops and joins the worker first, then resets the pause and the bar
    // here as well.
    if (runner_.running()) {
        runner_.stopAndJoin();
        pause_.reset();
        progress_->setValue(0);
    }
    QDialog::done(result);
}

}  // namespace pw
