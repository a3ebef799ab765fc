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
#include <cstring>

#include "config/clock_timing.h"
#include "config/device_waits.h"
#include "config/minute_sync_runner.h"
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

const QString kNoTransitions = QStringLiteral("Переход запрещен.");

}  // namespace

// ---------------------------------------------------------------------------
// TfmSensorTime

SensorTimeWindow::SensorTimeWindow(Services &services, QWidget *parent) : QDialog(parent), s_(services) {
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

    connect(get_, &QPushButton::clicked, this, [this] { readTimes(); });
    connect(set_, &QPushButton::clicked, this, [this] { setTimes(); });
    connect(seasonButton_, &QPushButton::clicked, this, [this] { writeManualSeason(); });
}

void SensorTimeWindow::setTarget(PortHandle canal, uint16_t address) {
    canal_ = canal;
    address_ = address;
}

void SensorTimeWindow::openClock(PortHandle canal, uint16_t address) {
    PollingPause pause(*s_.polling);
    setTarget(canal, address);
    exec();
}

void SensorTimeWindow::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    s_.ui.place(this, Placement::Standard);
    for (QLabel *l : {sysTime_, senTime_, diff_, sysSummer_, sysWinter_, senSummer_, senWinter_, powerOn_, powerOff_})
        l->clear();
}

void SensorTimeWindow::setButtons(bool enabled) {
    get_->setEnabled(enabled);
    set_->setEnabled(enabled);
}

bool SensorTimeWindow::readTimes() {
    setButtons(false);
    s_.ui.pushProgress(QStringLiteral("Чтение параметров времени"));
    const bool ok = readTimesInner();
    s_.ui.popProgress();
    setButtons(true);
    return ok;
}

bool SensorTimeWindow::readTimesInner() {
    const TimeZoneRules rules = timing::systemZoneRules();
    SensorSeason computerSeason{};
    xSysSeasonSensorSeason(&rules, &computerSeason);

    // The read goes out FrameTime before a second boundary; the computer's
    // time to compare with is the send sample plus FrameTime.
    const double frameTime = timing::frameTimeMs(comGetSpeed(canal_));
    timing::WallClock &clock = timing::wallClock();
    const timing::TimedSend plan = timing::planSend(clock.now(), frameTime);
    SysTime device{};
    int64_t sent = 0;
    bool ok = false;
    {
        ExchangePauseScope noPause(0);
        sent = timing::waitForInstant(clock, plan.instant);
        ok = ipcGetTimeCurrent(canal_, address_, &device) == 1;
    }
    if (!ok) return s_.ui.showError(QStringLiteral("Чтение текущего времени не выполнено"));
    const SysTime computer = timing::localTime(sent + static_cast<int64_t>(frameTime * timing::kNsPerMs));

    SensorSeason season{};
    if (ipcGetSeason(canal_, address_, &season) != 1)
        return s_.ui.showError(QStringLiteral("Чтение сезонов не выполнено"));
    devicePause(50);
    SysTime on{}, off{};
    if (ipcGetTimePowerON(canal_, address_, &on) != 1)
        return s_.ui.showError(QStringLiteral("Чтение времени включения не выполнено"));
    devicePause(50);
    if (ipcGetTimePowerOFF(canal_, address_, &off) != 1)
        return s_.ui.showError(QStringLiteral("Чтение времени выключения не выполнено"));
    devicePause(50);

    sysTime_->setText(longDateTimeMsText(computer));
    senTime_->setText(longDateTimeMsText(device));
    powerOn_->setText(longDateTimeMsText(on));
    powerOff_->setText(longDateTimeMsText(off));
    sysSummer_->setText(transition(computerSeason.SummerMonth, computerSeason.SummerWeek, computerSeason.SummerHour));
    sysWinter_->setText(transition(computerSeason.WinterMonth, computerSeason.WinterWeek, computerSeason.WinterHour));
    if (season.SummerMonth == 0) {
        senSummer_->setText(kNoTransitions);
        senWinter_->setText(kNoTransitions);
    } else {
        senSummer_->setText(transition(season.SummerMonth, season.SummerWeek, season.SummerHour));
        senWinter_->setText(transition(season.WinterMonth, season.WinterWeek, season.WinterHour));
    }
    diff_->setText(QString::fromStdString(timing::differenceText(computer, device)));
    return true;
}

bool SensorTimeWindow::setClockAtSecond() {
    // One sample gives the instant and the value: the local second that
    // begins where the frame's last bit arrives.
    const double frameTime = timing::frameTimeMs(comGetSpeed(canal_));
    timing::WallClock &clock = timing::wallClock();
    const timing::TimedSend plan = timing::planSend(clock.now(), frameTime);
    const SysTime value = timing::localTime(plan.boundary);
    bool ok = false;
    {
        ExchangePauseScope noPause(0);
        timing::waitForInstant(clock, plan.instant);
        ok = ipcSetTime(canal_, address_, &value) == 1;
    }
    devicePause(1500);
    return ok;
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
    if (!setSeason_->isChecked()) season.SummerMonth = season.SummerWeek = season.SummerHour = 0;

    setButtons(false);
    s_.ui.pushProgress(QStringLiteral("Синхронизация времени"));
    bool ok = false;
    if (ipcSetSeason(canal_, address_, &season) != 1) {
        s_.ui.showError(QStringLiteral("Установка сезонов не выполнена"));
    } else {
        devicePause(200);
        if (!setClockAtSecond()) {
            s_.ui.showError(QStringLiteral("Установка времени не выполнена"));
        } else {
            devicePause(200);
            ok = true;
        }
    }
    s_.ui.popProgress();
    setButtons(true);
    if (!ok) return false;
    devicePause(200);
    return readTimes();
}

bool SensorTimeWindow::writeManualSeason() {
    const SensorSeason season = {
        static_cast<uint8_t>(summerMonth_->value()), static_cast<uint8_t>(summerDay_->value()),
        static_cast<uint8_t>(summerHour_->value()),  static_cast<uint8_t>(winterMonth_->value()),
        static_cast<uint8_t>(winterDay_->value()),   static_cast<uint8_t>(winterHour_->value())};
    if (ipcSetSeason(canal_, address_, &season) != 1)
        return s_.ui.showError(QStringLiteral("Установка сезонов не выполнена"));
    devicePause(200);
    SensorSeason back{};
    if (ipcGetSeason(canal_, address_, &back) != 1)
        return s_.ui.showError(QStringLiteral("Установка сезонов не выполнена"));
    if (std::memcmp(&back, &season, sizeof season) != 0)
        return s_.ui.showError(QStringLiteral("Принятые и переданные данные не совпадают"));
    return true;
}

// ---------------------------------------------------------------------------
// TfmSynkTime

SyncTimeWindow::SyncTimeWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(new MinuteSyncRunner(this)) {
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
    connect(stop_, &QPushButton::clicked, this, &SyncTimeWindow::stopSync);
    connect(runner_, &MinuteSyncRunner::progress, progress_, &QProgressBar::setValue);
    connect(runner_, &MinuteSyncRunner::finished, this, [this](bool sent) {
        if (!sent) progress_->setValue(0);
        ok_->setEnabled(true);
        stop_->setEnabled(false);
        emit syncFinished(sent);
    });
}

SyncTimeWindow::~SyncTimeWindow() { runner_->stopAndJoin(); }

void SyncTimeWindow::prepare(PortHandle canal, uint16_t address) {
    canal_ = canal;
    SensorType type{};
    if (ipcGetType(canal, address, &type) != 1) return;  // nothing is reported
    if (Is5309Model17Ver10(&type, 10) != 1 && Is5309Model18(&type, 0) != 1) {
        s_.ui.showError(QStringLiteral("Фунция не поддерживается данным устройством"));
        return;
    }
    progress_->setValue(0);
}

void SyncTimeWindow::openSync(PortHandle canal, uint16_t address) {
    PollingPause pause(*s_.polling);
    prepare(canal, address);
    exec();
}

void SyncTimeWindow::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    s_.ui.place(this, Placement::Standard);
}

void SyncTimeWindow::startSync() {
    if (!runner_->start(canal_)) return;
    ok_->setEnabled(false);
    stop_->setEnabled(true);
    progress_->setValue(0);
}

void SyncTimeWindow::stopSync() { runner_->stop(); }

bool SyncTimeWindow::running() const { return runner_->running(); }

void SyncTimeWindow::done(int result) {
    runner_->stopAndJoin();
    ok_->setEnabled(true);
    stop_->setEnabled(false);
    QDialog::done(result);
}

}  // namespace pw
