/*
 * Reads a sensor's configuration block and time-slice record over a port, shows them as check
 * boxes, spin boxes and a combo box, and writes edited values back with a read-back check. prepare
 * asks for the sensor type to choose which check-box group is visible. It then runs the read job
 * on runner_ inside a local event loop, so the caller waits for the result. Read and write jobs
 * pass their data back through a shared Result, which readFinished copies into config_ and frames_
 * before showView fills the widgets. takeView overlays the widget state on the stored records, and
 * collect merges that into copies before the write.
 */
#include "config/sensor_config_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "shell/services/messages.h"
#include "shell/services/services.h"

namespace pw {

using namespace sensorcfg;

namespace {

// Pauses in milliseconds for job.wait: before the read, after the block write, after the slice
// write, and before the read-back check.
constexpr uint32_t kBeforeReadMs = 200;
constexpr uint32_t kAfterConfigMs = 300;
constexpr uint32_t kAfterFramesMs = 200;
constexpr uint32_t kBeforeCheckMs = 500;

// With autoDefault off, the button never becomes the dialog's default, so Enter pressed in a field
// does not start a read or a write.
QPushButton *button(QWidget *parent, const char *name, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// The 0-255 range matches the one-byte fields, so the uint8_t casts in takeView keep the value
// unchanged.
QSpinBox *byteEdit(QWidget *parent, const char *name) {
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(0, 255);  // limited as it changes: 300 leaves 255, -5 leaves 0
    return spin;
}

// Both records; false after the message of the one that failed.
bool readRecords(Job &job, PortHandle canal, uint16_t address, ConfigBlock &config, Frames &frames) {
    // Success is a return of exactly 1; anything else fails. When the block read fails, the slice
    // record is not requested.
    if (ipcGetConfig(canal, address, config.data()) != 1) {
        job.error(msg::noAnswer(address));
        return false;
    }
    if (ipcGetConfigFrames(canal, address, frames.data()) != 1) {
        job.error(QStringLiteral("Конфигурация временных срезов не прочитана"));
        return false;
    }
    return true;
}

}  // namespace

// Shared by the job lambda and the window: the job fills it, and the window reads it after
// finished. ok stays false unless the job completed.
struct SensorConfigWindow::Result {
    bool ok = false;
    ConfigBlock config{};
    Frames frames{};
};

SensorConfigWindow::SensorConfigWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName(QStringLiteral("TfmSensorConfig"));
    setWindowTitle(QStringLiteral("Конфигурация датчика"));

    // Both groups carry the same title, and prepare shows exactly one of them, depending on
    // slots_.
    quantityGroup_ = new QGroupBox(QStringLiteral("Запись аварийного журнала"), this);
    quantityGroup_->setObjectName(QStringLiteral("GroupBoxTU1"));
    auto *quantityLayout = new QVBoxLayout(quantityGroup_);
    for (int i = 0; i < kQuantityBoxes; ++i) {
        const Box &box = quantityBox(i);
        quantities_[i] = new QCheckBox(QString::fromUtf8(box.caption), quantityGroup_);
        quantities_[i]->setObjectName(QLatin1String(box.name));
        quantityLayout->addWidget(quantities_[i]);
    }

    slotGroup_ = new QGroupBox(QStringLiteral("Запись аварийного журнала"), this);
    slotGroup_->setObjectName(QStringLiteral("pc18GroupBox"));
    auto *slotLayout = new QGridLayout(slotGroup_);
    slotLayout->addWidget(new QLabel(QStringLiteral("Уставки"), slotGroup_), 0, 0, 1, 8);
    // Eight boxes per row from grid row 1, so i = 9 (box "10") lands in row 2, column 1.
    for (int i = 0; i < kSetBoxes; ++i) {
        sets_[i] = new QCheckBox(QString::number(i + 1), slotGroup_);
        sets_[i]->setObjectName(QStringLiteral("Set%1").arg(i + 1));
        slotLayout->addWidget(sets_[i], 1 + i / 8, i % 8);
    }
    slotLayout->addWidget(new QLabel(QStringLiteral("Телесигнализация"), slotGroup_), 3, 0, 1, 8);
    for (int i = 0; i < kTsBoxes; ++i) {
        telesignals_[i] = new QCheckBox(QString::number(i + 1), slotGroup_);
        telesignals_[i]->setObjectName(QStringLiteral("TS%1").arg(i + 1));
        // All telesignal boxes share row 4, one column each.
        slotLayout->addWidget(telesignals_[i], 4, i);
    }

    auto *periods = new QGroupBox(QStringLiteral("Фиксация  и превышение лимитов мощности"), this);
    auto *periodsLayout = new QGridLayout(periods);
    fixPeriod_ = byteEdit(periods, "FixPeriod");
    powerPeriod_ = byteEdit(periods, "PowerPeriod");
    periodsLayout->addWidget(new QLabel(QStringLiteral("Период фиксации данных (мин)"), periods), 0, 0);
    periodsLayout->addWidget(fixPeriod_, 0, 1);
    periodsLayout->addWidget(new QLabel(QStringLiteral("Период превышения мощности  (мин)"), periods), 1, 0);
    periodsLayout->addWidget(powerPeriod_, 1, 1);

    auto *slices = new QGroupBox(QStringLiteral("Параметры временных срезов мощности"), this);
    auto *slicesLayout = new QGridLayout(slices);
    framesType_ = new QComboBox(slices);
    framesType_->setObjectName(QStringLiteral("FramesType"));
    // Items are added in kind order, so the combo index is the View's powerEntry value, both when
    // showView sets it and when takeView reads it back.
    for (int e = 0; e < kPowerKinds; ++e) framesType_->addItem(QString::fromUtf8(powerKindText(e)));
    periodTime_ = byteEdit(slices, "PeriodTime");
    // A change counts as an edit only outside showView. The clamped value that showView sets, for
    // example 255 for a stored 300, must not mark the interval for writing.
    connect(periodTime_, &QSpinBox::valueChanged, this, [this] {
        if (!showing_) intervalEdited_ = true;
    });
    slicesLayout->addWidget(new QLabel(QStringLiteral("Виды мощности"), slices), 0, 0);
    slicesLayout->addWidget(framesType_, 0, 1);
    slicesLayout->addWidget(new QLabel(QStringLiteral("Временной интервал срезов (мин)"), slices), 1, 0);
    slicesLayout->addWidget(periodTime_, 1, 1);

    readButton_ = button(this, "ReadButton", QStringLiteral("&Получить"));
    saveButton_ = button(this, "SaveButton", QStringLiteral("&Установить"));
    connect(readButton_, &QPushButton::clicked, this, &SensorConfigWindow::readConfig);
    connect(saveButton_, &QPushButton::clicked, this, &SensorConfigWindow::writeConfig);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(readButton_);
    buttons->addWidget(saveButton_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(quantityGroup_);
    layout->addWidget(slotGroup_);
    layout->addWidget(periods);
    layout->addWidget(slices);
    layout->addLayout(buttons);
}

SensorConfigWindow::~SensorConfigWindow() = default;

// canal_ and address_ are stored first, because startRead and writeConfig take them from the
// members.
bool SensorConfigWindow::prepare(PortHandle canal, uint16_t address) {
    canal_ = canal;
    address_ = address;
    SensorType type{};
    if (ipcGetType(canal, address, &type) != 1) {
        s_.ui.noAnswer(address);
        return false;
    }
    // A result of 1 selects the set/telesignal layout; any other value selects the quantity boxes.
    slots_ = Is5309Model18(&type, 0) == 1;
    quantityGroup_->setVisible(!slots_);
    slotGroup_->setVisible(slots_);
    // quit is connected before startRead connects readFinished. On the single finished emission,
    // readFinished runs before exec returns, so the widgets are already filled when prepare
    // returns true.
    QEventLoop loop;
    connect(&runner_, &JobRunner::finished, &loop, &QEventLoop::quit);
    if (!startRead()) return false;
    loop.exec();
    // Removes the quit connection so later reads from the open window do not touch the destroyed
    // loop.
    disconnect(&runner_, &JobRunner::finished, &loop, nullptr);
    // result_ is the Result created by this startRead; ok is true only when both records were
    // read.
    return result_ && result_->ok;
}

void SensorConfigWindow::openConfig(PortHandle canal, uint16_t address) {
    if (!prepare(canal, address)) return;
    // The dialog is shown only after a complete read; a failed prepare leaves it closed.
    s_.ui.place(this, Placement::Standard);
    exec();
}

void SensorConfigWindow::readConfig() {
    // Ignored while a job runs, so two jobs never share result_.
    if (runner_.running()) return;
    startRead();
}

// A fresh Result per read prevents data from an earlier job from being shown. The lambda copies
// the port, the address and the shared pointer rather than touching window members.
bool SensorConfigWindow::startRead() {
    result_ = std::make_shared<Result>();
    auto result = result_;
    const PortHandle c = canal_;
    const uint16_t a = address_;
    // The single-shot connection is removed again when start refuses, so the next read does not
    // end up with two readFinished connections.
    connect(&runner_, &JobRunner::finished, this, &SensorConfigWindow::readFinished, Qt::SingleShotConnection);
    const bool started = runner_.start(
        this,
        [c, a, result](Job &job) {
            // A stopped wait returns before any I/O, leaving ok false.
            if (!job.wait(kBeforeReadMs)) return;
            result->ok = readRecords(job, c, a, result->config, result->frames);
        },
        Ui::readingDataText());
    if (!started) disconnect(&runner_, &JobRunner::finished, this, nullptr);
    return started;
}

void SensorConfigWindow::readFinished(bool stopped) {
    // A stopped or failed read leaves config_, frames_ and the widgets as they were.
    if (stopped || !result_ || !result_->ok) return;
    config_ = result_->config;
    frames_ = result_->frames;
    showView();
}

void SensorConfigWindow::showView() {
    // view() turns the raw records into widget values. showing_ brackets the setters so the
    // interval handler ignores them.
    const View v = view(config_, frames_, slots_);
    showing_ = true;
    for (int i = 0; i < kQuantityBoxes; ++i) quantities_[i]->setChecked(v.quantities[i]);
    for (int i = 0; i < kSetBoxes; ++i) sets_[i]->setChecked(v.sets[i]);
    for (int i = 0; i < kTsBoxes; ++i) telesignals_[i]->setChecked(v.telesignals[i]);
    fixPeriod_->setValue(v.fixPeriod);
    powerPeriod_->setValue(v.powerPeriod);
    framesType_->setCurrentIndex(v.powerEntry);  // -1: no entry selected
    // The spin box holds at most 255, so a stored 300 shows as 255. intervalEdited_ is reset
    // afterwards so that value is not written unless the user changes it.
    periodTime_->setValue(std::min<int>(v.interval, 255));
    intervalEdited_ = false;
    showing_ = false;
}

View SensorConfigWindow::takeView() const {
    // Starting from the stored records keeps every member not overwritten below, such as an
    // untouched interval, at its read value.
    View v = view(config_, frames_, slots_);
    for (int i = 0; i < kQuantityBoxes; ++i) v.quantities[i] = quantities_[i]->isChecked();
    for (int i = 0; i < kSetBoxes; ++i) v.sets[i] = sets_[i]->isChecked();
    for (int i = 0; i < kTsBoxes; ++i) v.telesignals[i] = telesignals_[i]->isChecked();
    v.fixPeriod = static_cast<uint8_t>(fixPeriod_->value());
    v.powerPeriod = static_cast<uint8_t>(powerPeriod_->value());
    v.powerEntry = framesType_->currentIndex();
    // An interval above 255 that nobody touched goes back as read.
    if (intervalEdited_) v.interval = static_cast<uint16_t>(periodTime_->value());
    return v;
}

void SensorConfigWindow::writeConfig() {
    if (runner_.running()) return;
    if (framesType_->currentIndex() < 0) {
        // The device's power kind has no entry: one must be chosen first.
        s_.ui.inputAlert();
        framesType_->setFocus();
        return;
    }
    // Working on copies leaves config_ and frames_ unchanged until the read-back replaces them
    // through readFinished.
    ConfigBlock config = config_;
    Frames frames = frames_;
    collect(takeView(), config, frames);
    const PortHandle c = canal_;
    const uint16_t a = address_;
    result_ = std::make_shared<Result>();
    auto result = result_;
    const bool started = runner_.start(
        this,
        [c, a, config, frames, result](Job &job) mutable {
            // Order of the exchange: block with kRecordingSelector, pause, slice record, pause,
            // progress text, pause, then both read back. Each failure ends the job with ok false.
            if (ipcSetConfig(c, a, kRecordingSelector, config.data()) != 1) {
                job.error(msg::noAnswer(a));
                return;
            }
            if (!job.wait(kAfterConfigMs)) return;
            if (ipcSetConfigFrames(c, a, frames.data()) != 1) {
                job.error(msg::noAnswer(a));
                return;
            }
            if (!job.wait(kAfterFramesMs)) return;
            job.progress(Ui::checkingWriteText());
            if (!job.wait(kBeforeCheckMs)) return;
            ConfigBlock readConfig{};
            Frames readFrames{};
            // The || short-circuits, so the slice record is not read when the block read-back
            // fails.
            if (ipcGetConfig(c, a, readConfig.data()) != 1 || ipcGetConfigFrames(c, a, readFrames.data()) != 1) {
                job.error(msg::noAnswer(a));
                return;
            }
            // ok is set before the comparison, so even a mismatch shows the device's actual
            // contents through readFinished.
            result->config = readConfig;
            result->frames = readFrames;
            result->ok = true;
            if (!sameConfig(config, readConfig) || frames != readFrames)
                job.error(msg::writeReadMismatch(QStringLiteral("Конфигурация")));
        },
        QStringLiteral("Запись данных конфигурации"));
    // readFinished is attached only when the job started, so a refused start leaves no pending
    // connection.
    if (started)
        connect(&runner_, &JobRunner::finished, this, &SensorConfigWindow::readFinished, Qt::SingleShotConnection);
}

}  // namespace pw
