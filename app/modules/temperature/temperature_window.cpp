/*
 * Drives the temperature controller. Opening raises the port's read time-out, and each reading
 * first fetches the sensor count, then runs a periodic Task whose passes read the temperatures on
 * the worker and post the lines back to fill the list and the trend. Calibration, initialisation
 * and heater commands run as jobs through runJob; calibration stops the reading around its command
 * and initialisation pauses it. reading_ records whether cyclic reading is on, sensors_ holds the
 * last count read and bounds every temperature request, and compact_ chooses which of the two
 * reading calls and line formats is used.
 */
#include "modules/temperature/temperature_window.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>
#include <memory>

#include "modules/engine/module_buttons.h"
#include "modules/engine/status_indicator.h"
#include "modules/temperature/temperature_texts.h"
#include "modules/temperature/temperature_trend.h"
#include "shell/services/messages.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"
#include "shell/services/text.h"

namespace pw {

using modules::button;

namespace {

// The result of the count query, filled on the worker and read in the job's completion. ok is
// false unless the call returned 1.
struct CountReply {
    bool ok = false;
    uint8_t count = 0;
    uint8_t origin = 0;  // 1: calibrated by the maker
};

CountReply readCount(PortHandle canal, uint16_t address) {
    uint8_t out[2] = {};
    CountReply r;
    // Both bytes are copied even when the call fails (they stay 0 then), so callers check ok
    // before using them.
    r.ok = vx7318GetSensorCount(canal, address, out) == 1;
    r.count = out[0];
    r.origin = out[1];
    return r;
}

QLabel *namedLabel(QWidget *parent, const char *name, const QString &text = QString()) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

}  // namespace

// ---- the time-out guard ----

void ReadTimeoutGuard::set(PortHandle canal, uint32_t milliseconds) {
    // restore comes first so a second set puts the original time-out back before saving, rather
    // than saving the raised one as the value to return to.
    restore();
    canal_ = canal;
    previous_ = comSetTimeOutConstant(canal, milliseconds);
}

void ReadTimeoutGuard::restore() {
    // With nothing saved this does nothing, so calling it several times, or without a set, is
    // harmless.
    if (!previous_) return;
    comSetTimeOutConstant(canal_, *previous_);
    previous_.reset();
}

// ---- the window ----

TemperatureWindow::TemperatureWindow(Services &services, QWidget *parent)
    : ModuleWindow(services, t7318::TypeCode, QStringLiteral("Контроллер температурных сенсоров"), parent) {
    setObjectName(QStringLiteral("Tfm7318"));

    getT_ = button(this, "GetT", QStringLiteral("Температура"), QStringLiteral("Цикловое чтение температуры"));
    lFunc_ = namedLabel(this, "LFunc", QStringLiteral("Читать"));
    lsCount_ = namedLabel(this, "LSCount");
    lsCount_->setMinimumWidth(30);
    sRead_ = new StatusIndicator(QStringLiteral("SRead"), QString(), this);
    manufactured_ = new StatusIndicator(QStringLiteral("Manufactured"), QString(), this);
    auto *top = new QHBoxLayout;
    top->addWidget(getT_);
    top->addWidget(lFunc_);
    top->addWidget(sRead_);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("Сенсоров"), this));
    top->addWidget(lsCount_);
    top->addWidget(manufactured_);
    top->addStretch();

    boxT_ = new QTreeWidget(this);
    boxT_->setObjectName(QStringLiteral("BoxT"));
    boxT_->setRootIsDecorated(false);
    boxT_->setHeaderLabels({QStringLiteral("N"), QStringLiteral("Адрес"), QStringLiteral("T"), QStringLiteral("CRC")});
    boxT_->setMinimumSize(360, 180);

    auto *format = new QGroupBox(QStringLiteral("   Выбор формата считывания темпрературы "), this);
    auto *formatRow = new QHBoxLayout(format);
    typeT_ = new QCheckBox(format);
    typeT_->setObjectName(QStringLiteral("TypeT"));
    typeTLabel_ = namedLabel(format, "TypeTLabel", QStringLiteral("Адресный"));
    formatRow->addWidget(typeT_);
    formatRow->addWidget(typeTLabel_);
    formatRow->addStretch();
    auto *csv = button(this, "CsvButton", QStringLiteral("CSV"), QStringLiteral("Список сенсоров в файл CSV"));
    formatRow->addWidget(csv);
    auto *plot =
        button(this, "TrendButton", QStringLiteral("График"), QStringLiteral("Температура сенсоров во времени"));
    formatRow->addWidget(plot);
    trend_ = new TemperatureTrend(this);

    auto *reference = new QGroupBox(QStringLiteral("По образцовой температуре"), this);
    auto *referenceRow = new QHBoxLayout(reference);
    temperature_ = new QDoubleSpinBox(reference);
    temperature_->setObjectName(QStringLiteral("TemperatureEdit"));
    // x 16 stays within the signed 16 bits of the reference code.
    temperature_->setRange(-2048.0, 2047.9375);
    temperature_->setDecimals(4);
    temperature_->setValue(25.0);
    c1Run_ = button(reference, "C1Run", QStringLiteral("Ok"));
    referenceRow->addWidget(new QLabel(QStringLiteral("Температура"), reference));
    referenceRow->addWidget(temperature_);
    referenceRow->addWidget(c1Run_);

    auto *init = new QGroupBox(QStringLiteral("Инициализация"), this);
    auto *initRow = new QHBoxLayout(init);
    bInit_ = button(init, "BInit", QStringLiteral("Ok"));
    initRow->addWidget(bInit_);

    auto *heater = new QGroupBox(QStringLiteral("По величине тока"), this);
    auto *heaterGrid = new QGridLayout(heater);
    calcSim_ = new QSpinBox(heater);
    calcSim_->setObjectName(QStringLiteral("CalcSIM"));
    calcSim_->setRange(0, t7318::MaxHeaterLevel);  // a level never wraps
    c2Lin_ = button(heater, "C2Lin", QStringLiteral("Run"));
    c2Stop_ = button(heater, "C2Stop", QStringLiteral("Stop"));
    iLin_ = new StatusIndicator(QStringLiteral("ILin"), QString(), heater);
    iStop_ = new StatusIndicator(QStringLiteral("IStop"), QString(), heater);
    getS_ = button(heater, "GetS", QStringLiteral("ШИМ"), QStringLiteral("Однократное чтение"));
    lsim_ = namedLabel(heater, "LSIM");
    heaterGrid->addWidget(new QLabel(QStringLiteral("Значение ШИМ"), heater), 0, 0);
    heaterGrid->addWidget(calcSim_, 0, 1);
    heaterGrid->addWidget(c2Lin_, 0, 2);
    heaterGrid->addWidget(iLin_, 0, 3);
    heaterGrid->addWidget(c2Stop_, 0, 4);
    heaterGrid->addWidget(iStop_, 0, 5);
    heaterGrid->addWidget(getS_, 1, 2);
    heaterGrid->addWidget(lsim_, 1, 3, 1, 3);

    auto *exit = button(this, "ExitButton", QStringLiteral("&Выход"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(modules::stopButton(this));
    bottom->addStretch();
    bottom->addWidget(exit);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(boxT_);
    layout->addWidget(format);
    layout->addWidget(reference);
    layout->addWidget(init);
    layout->addWidget(heater);
    layout->addLayout(bottom);

    connect(getT_, &QPushButton::clicked, this, &TemperatureWindow::toggleReading);
    // The check box only sets compact_; the next pass or single read uses it to choose the call
    // and the line format.
    connect(typeT_, &QCheckBox::toggled, this, [this](bool compact) {
        compact_ = compact;
        typeTLabel_->setText(compact ? QStringLiteral("Обычный") : QStringLiteral("Адресный"));
    });
    connect(csv, &QPushButton::clicked, this, &TemperatureWindow::exportCsv);
    connect(plot, &QPushButton::clicked, this, &TemperatureWindow::showTrend);
    connect(c1Run_, &QPushButton::clicked, this, &TemperatureWindow::calibrate);
    connect(bInit_, &QPushButton::clicked, this, &TemperatureWindow::initialise);
    connect(c2Lin_, &QPushButton::clicked, this, &TemperatureWindow::heaterRun);
    connect(c2Stop_, &QPushButton::clicked, this, &TemperatureWindow::heaterStop);
    connect(getS_, &QPushButton::clicked, this, &TemperatureWindow::readHeater);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
    // finished comes with any way of closing the dialog, so the reading, the trend window and the
    // time-out are all undone there.
    connect(this, &QDialog::finished, this, &TemperatureWindow::closedWindow);
}

TemperatureWindow::~TemperatureWindow() {
    // The task is stopped first so no pass is still using the window on the worker; then the
    // port's time-out is put back.
    task_.stop();
    timeout_.restore();
}

uint8_t TemperatureWindow::makerFlag() const { return s_.factoryMode ? 1 : 0; }

bool TemperatureWindow::openTemperature(PortHandle canal, uint16_t address) {
    // A second open while one is under way or the window is shown is refused before the time-out
    // is touched.
    if (opening() || isVisible()) return false;
    timeout_.set(canal, t7318::ReadTimeoutMs);
    // The raised time-out stays only while the window is shown; an opening that ends without
    // showing it restores it through this one-shot connection.
    connect(
        this, &ModuleWindow::openingEnded, this,
        [this](bool shown) {
            if (!shown) timeout_.restore();
        },
        Qt::SingleShotConnection);
    // On failure both this line and the connection may call restore; the second call finds nothing
    // saved.
    if (openModule(canal, address)) return true;
    timeout_.restore();
    return false;
}

void TemperatureWindow::clearDisplay() {
    clearList();
    lsCount_->clear();
    lsim_->clear();
    sRead_->setLook(Look::Off);
    iStop_->setLook(Look::Off);
    iLin_->setLook(Look::Off);
    manufactured_->setLook(Look::Off);
    lFunc_->setText(QStringLiteral("Читать"));
}

bool TemperatureWindow::openingPassed(const std::optional<std::vector<uint8_t>> &) {
    setWindowTitle(QStringLiteral("Контроллер температурных сенсоров") + QStringLiteral(" VX7318-") +
                   QString::number(hardVersion()) + u'.' + QString::number(softVersion()) + QStringLiteral("  SN:") +
                   QString::number(serialNumber()));
    // Software version 1 gets the heater level box disabled.
    const bool firstVersion = softVersion() == 1;
    calcSim_->setEnabled(!firstVersion);
    // The heater commands are the factory's.
    for (QPushButton *b : {c2Lin_, c2Stop_, getS_}) b->setEnabled(s_.factoryMode);
    // create refuses after its first success, so the callback and the read period stay those of
    // the first successful opening.
    task_.create([this](Task &t) { readPass(t); }, static_cast<uint32_t>(Settings::sleepRead()));
    return true;
}

void TemperatureWindow::closedWindow() {
    // stopTask returns at once when no reading is on, so closing an idle window only hides the
    // trend and restores the time-out.
    stopTask();
    trend_->hide();
    timeout_.restore();
}

void TemperatureWindow::clearList() {
    boxT_->clear();
    lines_.clear();
}

void TemperatureWindow::showLines(const QStringList &lines) {
    // The whole list at once: one repaint.
    boxT_->setUpdatesEnabled(false);
    // Items are reused by position and the surplus deleted after the loop, so each pass updates
    // the list in place instead of rebuilding it.
    for (int i = 0; i < lines.size(); ++i) {
        QTreeWidgetItem *item = boxT_->topLevelItem(i);
        if (!item) item = new QTreeWidgetItem(boxT_);
        const QStringList cells = lines[i].split(u';');
        // value gives an empty cell where a line has fewer than four fields.
        for (int c = 0; c < 4; ++c) item->setText(c, cells.value(c));
    }
    while (boxT_->topLevelItemCount() > lines.size()) delete boxT_->takeTopLevelItem(lines.size());
    boxT_->setUpdatesEnabled(true);
    lines_ = lines;
    QList<double> celsius;
    // The third field is the temperature in both formats; a field that doesn't parse adds 0. The
    // trend gets one value per line, so its series follow this pass's sensor count.
    for (const QString &line : lines) celsius << line.section(u';', 2, 2).toDouble();
    trend_->add(celsius);
    emit linesShown();
}

void TemperatureWindow::countThen(std::function<void(int)> then) {
    const PortHandle c = canal();
    const uint16_t a = address();
    // Shared ownership lets the worker's result outlive the job lambda and reach the completion.
    auto reply = std::make_shared<CountReply>();
    runJob([c, a, reply](Job &) { *reply = readCount(c, a); },
           [this, a, reply, then = std::move(then)](bool stopped) {
               // A stopped job calls nothing. A failed reply calls then with 0 and leaves sensors_
               // and the origin indicator as they were.
               if (stopped) return;
               if (!reply->ok) {
                   lsCount_->setText(QStringLiteral(" "));
                   s_.ui.noAnswer(a);
                   return then(0);
               }
               lsCount_->setText(QString::number(reply->count));
               const bool maker = reply->origin == 1;
               manufactured_->setLook(maker ? Look::Active : Look::Off);
               manufactured_->setToolTip(maker ? QStringLiteral("Калиброванно фирмой \"Вектрония\"")
                                               : QStringLiteral("Калиброванно пользователем"));
               sensors_ = reply->count;
               if (reply->count == 0) s_.ui.showError(QStringLiteral("Нет присоединенных устройств"));
               then(reply->count);
           });
}

void TemperatureWindow::readPass(Task &t) {
    // sensors_ can exceed eight; capping it keeps the 80-byte buffer large enough for either
    // format (compact needs 2n + 1 bytes). No sensors means the pass neither reads nor posts.
    const size_t n = t7318::sensorsToRead(static_cast<uint8_t>(sensors_));
    if (n == 0) return;
    const PortHandle c = canal();
    const uint16_t a = address();
    std::array<uint8_t, t7318::MaxSensors * t7318::RecordSize> buffer{};
    QStringList lines;
    bool ok = false;
    if (compact_) {
        ok = vx7318GetTemperature2(c, a, buffer.data(), static_cast<uint32_t>(n)) == 1;
        if (ok) lines = t7318::compactLines(buffer.data(), n);
    } else {
        ok = vx7318GetTemperature(c, a, buffer.data(), static_cast<uint32_t>(n)) == 1;
        if (ok) lines = t7318::addressedLines(buffer.data(), n);
    }
    // Dropped by the worker once the task is stopped.
    t.worker().post(this, [this, lines, ok, a] {
        if (ok) showLines(lines);
        // Status field 3 reports every pass, navy on success and red on failure, even when the
        // list stays unchanged.
        if (ShellView *v = s_.ui.view()) v->setStatusText(3, readingStatusText(a, ok), ok ? navyColor() : redColor());
    });
}

void TemperatureWindow::readOnce() {
    const PortHandle c = canal();
    const uint16_t a = address();
    const size_t n = t7318::sensorsToRead(static_cast<uint8_t>(sensors_));
    // The count and format are copied on the main thread before the job starts, so the job uses
    // only its own copies.
    const bool compact = compact_;
    // An empty optional means the call failed. The completion ignores the stopped flag and reports
    // the outcome in either case.
    auto lines = std::make_shared<std::optional<QStringList>>();
    runJob(
        [c, a, n, compact, lines](Job &) {
            std::array<uint8_t, t7318::MaxSensors * t7318::RecordSize> buffer{};
            const auto count = static_cast<uint32_t>(n);
            if (compact ? vx7318GetTemperature2(c, a, buffer.data(), count) == 1
                        : vx7318GetTemperature(c, a, buffer.data(), count) == 1)
                *lines = compact ? t7318::compactLines(buffer.data(), n) : t7318::addressedLines(buffer.data(), n);
        },
        [this, lines, a](bool) {
            if (*lines) showLines(**lines);
            if (ShellView *v = s_.ui.view())
                v->setStatusText(3, readingStatusText(a, lines->has_value()), *lines ? navyColor() : redColor());
        });
}

void TemperatureWindow::startTask() {
    // The list and the trend are cleared before the first pass, so its lines land on an empty list
    // and start a fresh trend.
    clearList();
    sRead_->setLook(Look::Active);
    if (ShellView *v = s_.ui.view()) v->setStatusText(2, QStringLiteral("ВХ ") + hex4(typeCode()), navyColor());
    lFunc_->setText(QStringLiteral("Останов"));
    getT_->setText(QStringLiteral("Температура"));
    // This progress entry is popped only by stopTask. reading_ pairs the two, so it is pushed and
    // popped once per reading.
    s_.ui.pushProgress(Ui::readingDataText(), true);
    trend_->clear();
    reading_ = true;
    task_.start();
}

void TemperatureWindow::stopTask() {
    // A second stop returns here, so the progress entry is never popped twice.
    if (!reading_) return;
    reading_ = false;
    task_.stop();
    s_.ui.popProgress();
    lsCount_->clear();
    clearList();
    sRead_->setLook(Look::Off);
    lFunc_->setText(QStringLiteral("Читать"));
    if (ShellView *v = s_.ui.view()) {
        v->setStatusText(2, QStringLiteral(" "), navyColor());
        v->setStatusText(3, QStringLiteral(" "), navyColor());
    }
}

void TemperatureWindow::toggleReading() {
    if (reading_) return stopTask();
    // The count is read again before each start. The reading starts only with at least one sensor
    // and while the window is still shown, since it may close during the job.
    countThen([this](int count) {
        if (count > 0 && isVisible()) startTask();
    });
}

void TemperatureWindow::calibrate() {
    if (!s_.ui.confirm(Confirmation::Destructive)) return;
    const auto code = t7318::referenceCode(temperature_->value());
    // The spin box range keeps the value within 16 bits, but a code that doesn't fit still raises
    // the input alert and sends nothing.
    if (!code) return s_.ui.inputAlert();
    const bool wasRunning = reading_;
    // stopTask clears the display. The reading comes back through toggleReading, which reads the
    // count again first.
    stopTask();
    const PortHandle c = canal();
    const uint16_t a = address();
    const uint8_t maker = makerFlag();
    // The signed code goes out as its 16-bit pattern: -1.0 degree is code -16, sent as 0xFFF0.
    const auto reference = static_cast<uint16_t>(*code);
    runJob(
        [c, a, reference, maker](Job &job) {
            // If the first wait returns false, the calibrator command is never sent.
            if (!job.wait(200)) return;
            vx7318TCalibrator(c, a, reference, maker);
            // The pause after the command comes before the completion, which may restart the
            // reading.
            job.wait(1200);
        },
        [this, wasRunning](bool) {
            if (wasRunning) toggleReading();
        });
}

void TemperatureWindow::initialise() {
    if (!s_.ui.confirm(Confirmation::Destructive)) return;
    // The reading's display stays; only its passes pause.
    const bool wasRunning = reading_;
    // Stopping the task directly, not through stopTask, keeps reading_ set and the progress entry
    // pushed, so a later stopTask still undoes both.
    task_.stop();
    clearList();
    const PortHandle c = canal();
    const uint16_t a = address();
    const uint8_t maker = makerFlag();
    auto reply = std::make_shared<CountReply>();
    runJob(
        [c, a, maker, reply](Job &job) {
            vx7318Init(c, a, maker);
            // If this wait returns false, the count isn't read and reply stays not ok.
            if (!job.wait(2000)) return;
            *reply = readCount(c, a);
        },
        [this, a, reply, wasRunning](bool stopped) {
            int count = 0;
            if (!stopped && !reply->ok) {
                lsCount_->setText(QStringLiteral(" "));
                s_.ui.noAnswer(a);
            } else if (!stopped) {
                count = reply->count;
                sensors_ = count;
                lsCount_->setText(QString::number(count));
                manufactured_->setLook(reply->origin == 1 ? Look::Active : Look::Off);
                if (count == 0) s_.ui.showError(QStringLiteral("Нет присоединенных устройств"));
            }
            // Zero covers a stopped job, no answer and no sensors alike. Each ends a paused
            // reading through stopTask, which does nothing when reading_ is false.
            if (count == 0) {
                stopTask();  // the reading, when it was on, ends here
                return;
            }
            clearList();
            // A paused reading resumes its passes; otherwise a single read shows the new list.
            if (wasRunning)
                task_.start();
            else
                readOnce();
        },
        QStringLiteral("Инициализация...."));
}

void TemperatureWindow::heaterRun() {
    const uint16_t level = t7318::heaterLevel(calcSim_->value());
    // The spin box range already limits the entry to 0 to 1000, so writing back normally leaves it
    // unchanged and shows the level actually sent.
    calcSim_->setValue(level);
    // The indicators change as soon as the button is pressed, before the job's result is known.
    iLin_->setLook(Look::Active);
    iStop_->setLook(Look::Off);
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a, level](Job &job) {
        if (vx7318TCalibrator2Run(c, a, level) != 1) job.error(msg::noAnswer(a));
    });
}

void TemperatureWindow::heaterStop() {
    iStop_->setLook(Look::Active);
    iLin_->setLook(Look::Off);
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a](Job &job) {
        if (vx7318TCalibrator2Stop(c, a) != 1) job.error(msg::noAnswer(a));
    });
}

void TemperatureWindow::readHeater() {
    const PortHandle c = canal();
    const uint16_t a = address();
    auto level = std::make_shared<std::optional<uint16_t>>();
    runJob(
        [c, a, level](Job &job) {
            uint16_t l = 0;
            // Only a reply of 1 fills the level; otherwise the job reports no answer.
            if (vx7318GetSIM(c, a, &l) == 1)
                *level = l;
            else
                job.error(msg::noAnswer(a));
        },
        [this, level](bool) {
            // After a failed read, the label keeps its previous value.
            if (*level) lsim_->setText(QString::number(**level));
        });
}

void TemperatureWindow::showTrend() {
    trend_->show();
    trend_->raise();
}

bool TemperatureWindow::exportCsv() {
    const auto path =
        s_.ui.saveFileName(QStringLiteral("Список сенсоров"), Settings::reportDir(), {QStringLiteral("CSV (*.csv)")});
    // An empty result (the dialog cancelled) writes nothing and returns false.
    if (!path) return false;
    QString file = *path;
    // "report" becomes "report.csv", while "report.txt" keeps its suffix.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".csv");
    // The file holds lines_, the last list shown, which stopTask and clearList empty.
    const QByteArray bytes = t7318::listCsv(lines_);
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a short
    // write leaves an existing file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return s_.ui.showError(msg::fileNotWritten(file));
    return true;
}

}  // namespace pw
