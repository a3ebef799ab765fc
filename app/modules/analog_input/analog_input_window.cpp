/*
 * Window for the single-channel analog input module, built on ModuleWindow. Opening reads the
 * module's configured mode. From then on the user can change the mode, poll readings, reset the
 * status, restart or calibrate the module, and read, write, save, load, export or plot a
 * thermocouple table. Device exchanges run through runJob or startPolling; their results reach the
 * widgets through done callbacks or worker().post. confirmed_ holds the last mode the device
 * confirmed, and the radio buttons fall back to it whenever a change fails or polling stops.
 * filling_ marks grid edits made by code, so that cellEdited validates only what the user types.
 */
#include "modules/analog_input/analog_input_window.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "io5309_protocol.h"
#include "modules/engine/module_buttons.h"
#include "modules/engine/status_indicator.h"
#include "shell/services/cp1251.h"
#include "shell/services/messages.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw {

using modules::button;
using modules::stopButton;

namespace {

// Auto-fill is needed for the label to paint the Window colour that setBackground sets.
QLabel *namedLabel(QWidget *parent, const char *name) {
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setAutoFillBackground(true);
    return l;
}

void setBackground(QLabel *label, const QColor &colour) {
    // Copying the palette and changing one role keeps every other colour the label already has.
    QPalette p = label->palette();
    p.setColor(QPalette::Window, colour);
    label->setPalette(p);
}

void setForeground(QLabel *label, const QColor &colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

const QColor kSilver(0xC0, 0xC0, 0xC0);

// Row n of each table gives the object name and hint of the indicator placed in column n of its
// status row.
const char *const kStatus1[8][2] = {{"SProcReset", "Сброс процессора"},
                                    {"SErrRWFlesh", "Ошибка записи/чтения данных  флэш памяти"},
                                    {"SErrFlashCRC", "Ошибка CRC  программной памяти"},
                                    {"SErrCanalCRC", "Ошибка CRC канальной связи"},
                                    {"SErrCanalFrame", "Ошибка канала связи"},
                                    {"SErrTermocouple", "Выход из строя термопары"},
                                    {"SErrNTPresent", "Таблица нормализации не загружена"},
                                    {"SErrJumpRange", "Превышение диапазона"}};
const char *const kStatus2[8][2] = {{"SErrWriteFlesh", "Ошибка записи флеш-памяти"},
                                    {"SErrExtMemory", "Нет готовности внешней памяти данных"},
                                    {"SErrExtMemoryCS", "Ошибка КС внешней  памяти данных"},
                                    {"SErrSenTJunction", "Ошибка датчика \"холодного\"  спая теромопары"},
                                    {"STableManufactured", "Таблица термопары загруженна производителем"},
                                    {"SErrMemProcessor", "Сбой памяти процессора"},
                                    {"SRX2", "Внешняя калибровка смещения"},
                                    {"SRX3", "Внешняя калибровка усиления"}};

}  // namespace

AnalogInputWindow::AnalogInputWindow(Services &services, QWidget *parent)
    : ModuleWindow(services, ai::TypeCode, ai::typeName(), parent) {
    setObjectName(QStringLiteral("TfmVX7310"));

    // Modes.
    auto *modeBox = new QGroupBox(QStringLiteral("Режим АЦП"), this);
    auto *modeGrid = new QGridLayout(modeBox);
    modes_ = new QButtonGroup(this);
    int i = 0;
    for (const ai::Mode &m : ai::modes()) {
        auto *r = new QRadioButton(QString::fromUtf8(m.caption), modeBox);
        r->setObjectName(QLatin1String(m.button));
        // The button id is the mode code, so checkedId returns a code and button(code) finds a
        // mode's button; a code without a button gives null.
        modes_->addButton(r, m.code);
        // The ten modes fill five rows in two columns.
        modeGrid->addWidget(r, i % 5, i / 5);
        ++i;
    }
    // The click has already checked the button; changeMode then confirms the mode with the device
    // or reverts the button.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { changeMode(static_cast<uint8_t>(id)); });

    // Value.
    data_ = namedLabel(this, "Data");
    mode_ = namedLabel(this, "LMode");
    data_->setMinimumWidth(220);
    for (QLabel *l : {data_, mode_}) setBackground(l, kSilver);

    // Status.
    auto *statusBox = new QGroupBox(QStringLiteral("Состояние"), this);
    auto *statusGrid = new QGridLayout(statusBox);
    for (int n = 0; n < 8; ++n) {
        status1_[static_cast<size_t>(n)] =
            new StatusIndicator(QLatin1String(kStatus1[n][0]), QString::fromUtf8(kStatus1[n][1]), statusBox);
        status2_[static_cast<size_t>(n)] =
            new StatusIndicator(QLatin1String(kStatus2[n][0]), QString::fromUtf8(kStatus2[n][1]), statusBox);
        statusGrid->addWidget(status1_[static_cast<size_t>(n)], 0, n);
        statusGrid->addWidget(status2_[static_cast<size_t>(n)], 1, n);
    }
    resetButton_ = button(statusBox, "ResetButton", QStringLiteral("&Сброс"));
    // Enabled only while polling runs.
    resetButton_->setEnabled(false);
    statusGrid->addWidget(resetButton_, 0, 8, 2, 1);

    // Calibration.
    auto *calibration = new QGroupBox(QStringLiteral("Калибровка"), this);
    auto *calRow = new QHBoxLayout(calibration);
    zero_ = new QRadioButton(QStringLiteral("Внешняя  нуля"), calibration);
    zero_->setObjectName(QStringLiteral("rEX_CALIBRATOR_OFFSET"));
    zero_->setChecked(true);
    gain_ = new QRadioButton(QStringLiteral("Внешняя усиления"), calibration);
    gain_->setObjectName(QStringLiteral("rEX_CALIBRATOR_GAIN"));
    internal_ = new QRadioButton(QStringLiteral("Внутренняя "), calibration);
    internal_->setObjectName(QStringLiteral("rIN_CALIBRATOR"));
    auto *ctRun = button(calibration, "CTRun", QStringLiteral("Начать"));
    auto *ctStop = button(calibration, "CTStop", QStringLiteral("Отмена"));
    for (QWidget *w : std::initializer_list<QWidget *>{zero_, gain_, internal_, ctRun, ctStop}) calRow->addWidget(w);

    // Table group.
    auto *tableGroup = new QGroupBox(QStringLiteral("Таблица"), this);
    auto *tableRow = new QHBoxLayout(tableGroup);
    auto *tNew = button(tableGroup, "ButtonTableNew", QStringLiteral("Новая"));
    auto *tRead = button(tableGroup, "ButtonTableRead", QStringLiteral("Читать"));
    auto *tLoad = button(tableGroup, "ButtonWriteNT", QStringLiteral("Загрузить"));
    pass_ = namedLabel(tableGroup, "LPass");
    result_ = namedLabel(tableGroup, "LNTRes");
    for (QLabel *l : {pass_, result_}) {
        l->setMinimumWidth(40);
        setBackground(l, kSilver);
    }
    progress_ = new QProgressBar(tableGroup);
    progress_->setObjectName(QStringLiteral("TableProgress"));
    // One step per table block; the runner's counts move the bar.
    progress_->setRange(0, thermo::Blocks);
    progress_->setValue(0);
    for (QWidget *w : std::initializer_list<QWidget *>{tNew, tRead, tLoad, pass_, result_, progress_})
        tableRow->addWidget(w);

    // The table editor.
    tableBox_ = new QGroupBox(this);
    tableBox_->setObjectName(QStringLiteral("BoxSetTable"));
    // Row 0 and column 0 hold fixed headers written by newTable, with four values per row below
    // them.
    grid_ = new QTableWidget(thermo::Values / 4 + 1, 5, tableBox_);
    grid_->setObjectName(QStringLiteral("TableData"));
    grid_->setToolTip(QStringLiteral("Формат ввода данных:  микровольты"));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setMinimumSize(360, 300);
    start_ = new QSpinBox(tableBox_);
    start_->setObjectName(QStringLiteral("TStart"));
    // This range matches the int8_t that parameters() casts the value to.
    start_->setRange(-128, 127);
    step_ = new QSpinBox(tableBox_);
    step_->setObjectName(QStringLiteral("TStep"));
    step_->setRange(0, 255);  // 0 is refused by the check, nothing wraps
    name_ = new QLineEdit(tableBox_);
    name_->setObjectName(QStringLiteral("EditTableName"));
    auto *params = new QHBoxLayout;
    params->addWidget(new QLabel(QStringLiteral("Начало"), tableBox_));
    params->addWidget(start_);
    params->addWidget(new QLabel(QStringLiteral("Шаг"), tableBox_));
    params->addWidget(step_);
    params->addWidget(new QLabel(QStringLiteral("Имя"), tableBox_));
    params->addWidget(name_);
    auto *setSensor = button(tableBox_, "ButtonSetTableSensor", QStringLiteral("Установить"));
    auto *bRead = button(tableBox_, "BTableRead", QStringLiteral("Читать"));
    auto *bNew = button(tableBox_, "BTableNew", QStringLiteral("Новая"));
    auto *bLoad = button(tableBox_, "BTableLoad", QStringLiteral("Загрузить"));
    auto *bWrite = button(tableBox_, "BTableWrite", QStringLiteral("Записать"));
    auto *bExit = button(tableBox_, "LMDShapeButton1", QStringLiteral("Выход"));
    auto *bPlot =
        button(tableBox_, "BTablePlot", QStringLiteral("График"), QStringLiteral("Микровольты по температуре"));
    auto *bCsv = button(tableBox_, "BTableCsv", QStringLiteral("CSV"), QStringLiteral("Записать таблицу в файл CSV"));
    auto *tableButtons = new QHBoxLayout;
    for (QPushButton *b : {setSensor, bRead, bNew, bLoad, bWrite, bCsv, bPlot, bExit}) tableButtons->addWidget(b);
    auto *boxLayout = new QVBoxLayout(tableBox_);
    boxLayout->addWidget(grid_);
    boxLayout->addLayout(params);
    boxLayout->addLayout(tableButtons);
    // The editor appears only when read, load, write or "Новая" in the table group show it.
    tableBox_->hide();
    connect(grid_, &QTableWidget::itemChanged, this, &AnalogInputWindow::cellEdited);

    runButton_ = button(this, "RunButton", QStringLiteral("Читать"));
    setReadButton(runButton_, false);
    restartButton_ = button(this, "ResetUsoButton", QStringLiteral("Перезапуск  устройтсва"));
    auto *stop = button(this, "StopButton", QStringLiteral("Прервать"));
    stop->hide();
    auto *exit = button(this, "ExitButton", QStringLiteral("Выход"));

    auto *valueRow = new QVBoxLayout;
    valueRow->addWidget(data_);
    valueRow->addWidget(mode_);
    auto *top = new QHBoxLayout;
    top->addWidget(identityBox());
    top->addWidget(modeBox);
    top->addLayout(valueRow);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {runButton_, restartButton_, stop}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(statusBox);
    layout->addWidget(calibration);
    layout->addWidget(tableGroup);
    layout->addWidget(tableBox_);
    layout->addLayout(buttons);

    connect(runButton_, &QPushButton::clicked, this, &AnalogInputWindow::toggleReading);
    connect(resetButton_, &QPushButton::clicked, this, &AnalogInputWindow::resetStatus);
    connect(restartButton_, &QPushButton::clicked, this, &AnalogInputWindow::restartModule);
    connect(ctRun, &QPushButton::clicked, this, &AnalogInputWindow::runCalibration);
    connect(ctStop, &QPushButton::clicked, this, &AnalogInputWindow::stopCalibration);
    connect(tNew, &QPushButton::clicked, this, [this] {
        newTable();
        showTableBox();
    });
    connect(bNew, &QPushButton::clicked, this, &AnalogInputWindow::newTable);
    connect(tRead, &QPushButton::clicked, this, &AnalogInputWindow::readTable);
    connect(bRead, &QPushButton::clicked, this, &AnalogInputWindow::readTable);
    connect(tLoad, &QPushButton::clicked, this, &AnalogInputWindow::loadTable);
    connect(bLoad, &QPushButton::clicked, this, &AnalogInputWindow::loadTable);
    connect(bWrite, &QPushButton::clicked, this, &AnalogInputWindow::saveTable);
    connect(setSensor, &QPushButton::clicked, this, &AnalogInputWindow::writeTable);
    // Hiding the editor keeps the grid contents.
    connect(bExit, &QPushButton::clicked, tableBox_, &QWidget::hide);
    connect(bPlot, &QPushButton::clicked, this, &AnalogInputWindow::plotTable);
    connect(bCsv, &QPushButton::clicked, this, &AnalogInputWindow::exportTableCsv);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);

    // Job counts drive progress_, and each count also writes the done number and "OK" into the two
    // labels.
    runner().setProgressBar(progress_);
    connect(&runner(), &JobRunner::counted, this, [this](int done, int) {
        pass_->setText(QString::number(done));
        result_->setText(QStringLiteral("OK"));
    });
    // Closing the dialog hides the editor, so the next opening starts without it.
    connect(this, &QDialog::finished, tableBox_, &QWidget::hide);
    // Lays out the header cells before the window is first shown.
    newTable();
}

// The worker is stopped first, because the polling lambda and the calls it posts use this window.
AnalogInputWindow::~AnalogInputWindow() { worker().stop(); }

// ---- opening, modes, polling ----

void AnalogInputWindow::clearDisplay() {
    // 0 is not a mode code, so selectMode(0) unchecks every mode button.
    selectMode(0);
    StatusIndicator::clear(status1_);
    StatusIndicator::clear(status2_);
    for (QLabel *l : {data_, mode_, pass_, result_}) l->clear();
    setReadButton(runButton_, false);
}

std::optional<std::vector<uint8_t>> AnalogInputWindow::openingExchange(PortHandle canal, uint16_t address) {
    uint8_t mode = 0;
    // Only a return of 1 counts as a read. The mode byte goes to openingPassed in a one-element
    // vector.
    if (vxGet7310Config(canal, address, &mode) != 1) return std::nullopt;
    return std::vector<uint8_t>{mode};
}

bool AnalogInputWindow::openingPassed(const std::optional<std::vector<uint8_t>> &extra) {
    // The caption is set before the check, so it names the module even when the mode read failed.
    setWindowTitle(ai::openedCaption(typeCode(), hardVersion(), softVersion(), serialNumber()));
    // Returns whatever showError returns.
    if (!extra || extra->empty()) return s_.ui.showError(msg::configReadError(ai::TypeCode, address()));
    // confirmed_ starts as the mode the device reported.
    confirmed_ = extra->front();
    selectMode(confirmed_);
    return true;
}

uint8_t AnalogInputWindow::checkedMode() const {
    const int id = modes_->checkedId();
    // -1 means no button is checked, and it is mapped to 0.
    return id < 0 ? 0 : static_cast<uint8_t>(id);
}

void AnalogInputWindow::selectMode(uint8_t code) {
    if (QAbstractButton *b = modes_->button(code)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group will not uncheck its checked button, so exclusivity is lifted while every
    // button is cleared.
    modes_->setExclusive(false);
    for (QAbstractButton *b : modes_->buttons()) b->setChecked(false);
    modes_->setExclusive(true);
}

void AnalogInputWindow::changeMode(uint8_t code) {
    const PortHandle c = canal();
    const uint16_t a = address();
    // Shared because the job sets it and the done callback reads it.
    auto confirmed = std::make_shared<bool>(false);
    const bool started = runJob(
        [c, a, code, confirmed](Job &job) {
            if (vxSet7310Config(c, a, &code) != 1) return;  // no message for a refused write
            // The job waits 2000 ms before reading back; a false from wait ends the job without a
            // message.
            if (!job.wait(2000)) return;
            uint8_t read = 0;
            if (vxGet7310Config(c, a, &read) != 1)
                return job.error(QStringLiteral("Режим не установлен, датчик не ответил"));
            // The read-back must equal the code written: writing 5 and reading 1 shows this error
            // and keeps the old mode.
            if (read != code) return job.error(QStringLiteral("Режим не установлен"));
            *confirmed = true;
        },
        [this, code, confirmed](bool) {
            if (*confirmed) confirmed_ = code;
            // Runs whatever the outcome: the radio shows the new mode when it was confirmed, and
            // otherwise returns to confirmed_.
            selectMode(confirmed_);
        });
    // If no job started, the clicked radio is reverted at once.
    if (!started) selectMode(confirmed_);
}

void AnalogInputWindow::toggleReading() {
    if (polling()) {
        stopPolling();
        return;
    }
    const PortHandle c = canal();
    const uint16_t a = address();
    // Each poll decodes the reply before posting, so only the Reading reaches showReading.
    // showPassResult gets every poll's result, failed ones included.
    const bool started = startPolling([this, c, a] {
        std::array<uint8_t, 7> reply{};
        const bool ok = vxGet7310Data(c, a, reply.data()) == 1;
        if (ok) worker().post(this, [this, r = ai::readingOf(reply.data())] { showReading(r); });
        showPassResult(ok);
    });
    // If polling did not start, the buttons and labels stay as they were.
    if (!started) return;
    restartButton_->setEnabled(false);
    resetButton_->setEnabled(true);
    setReadButton(runButton_, true);
    for (QLabel *l : {data_, mode_}) setBackground(l, Qt::white);
}

void AnalogInputWindow::showReading(const ai::Reading &r) {
    // A reading posted before polling stopped can arrive afterwards; it is dropped so it cannot
    // refill the cleared labels.
    if (!polling()) return;
    StatusIndicator::apply(status1_, statusLooks(r.status1, kModuleStatus));
    StatusIndicator::apply(status2_, statusLooks(r.status2, kAnalogStatus2));
    // The radio follows the mode the module reports, but confirmed_ is not changed.
    if (checkedMode() != r.mode) selectMode(r.mode);
    const ai::ReadingTexts t = ai::readingTexts(r);
    data_->setText(t.data);
    mode_->setText(t.mode);
    // Red when the range is exceeded, black otherwise, set again on every reading.
    setForeground(mode_, t.exceeded ? redColor() : QColor(Qt::black));
    emit readingShown();
}

void AnalogInputWindow::pollingStopped() {
    setReadButton(runButton_, false);
    StatusIndicator::clear(status1_);
    StatusIndicator::clear(status2_);
    data_->clear();
    mode_->clear();
    // Undoes any mode that showReading put on the radio buttons during polling.
    selectMode(confirmed_);
    resetButton_->setEnabled(false);
    restartButton_->setEnabled(true);
    for (QLabel *l : {data_, mode_}) setBackground(l, kSilver);
}

void AnalogInputWindow::resetStatus() {
    const PortHandle c = canal();
    const uint16_t a = address();
    // The reset command's result is not checked.
    runJob([c, a](Job &) { vx7310ResetStatus(c, a); });
}

void AnalogInputWindow::restartModule() {
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a](Job &job) {
        uint8_t params[9] = {};
        // Sends nine zero parameter bytes, then waits 600 ms before the job ends.
        ipcCmdRun(c, a, IO5309_7310_RESTART, params, nullptr, 0, 0, 0);
        job.wait(600);
    });
}

void AnalogInputWindow::runCalibration() {
    // The kind is 1 for external zero, 2 for external gain and 4 for internal calibration.
    const uint8_t kind = zero_->isChecked() ? 1 : gain_->isChecked() ? 2 : 4;
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a, kind](Job &) { vx7310CalibratorRun(c, a, kind); });
}

void AnalogInputWindow::stopCalibration() {
    const PortHandle c = canal();
    const uint16_t a = address();
    runJob([c, a](Job &) { vx7310CalibratorStop(c, a); });
}

// ---- the table ----

QString AnalogInputWindow::cellName(int n) const {
    // The cell's position in words, used in error messages.
    return QStringLiteral("строка %1, столбец %2").arg(thermo::gridRow(n)).arg(thermo::gridColumn(n));
}

int32_t AnalogInputWindow::cellValue(int n) const {
    const QTableWidgetItem *item = grid_->item(thermo::gridRow(n), thermo::gridColumn(n));
    bool ok = false;
    const int v = item ? item->text().trimmed().toInt(&ok) : 0;
    // A missing item, empty text or any non-integer gives EmptyCell, the value that means an empty
    // cell.
    return ok ? v : thermo::EmptyCell;
}

void AnalogInputWindow::setCellValue(int n, int32_t microvolts) {
    // filling_ keeps cellEdited from validating the item just set.
    filling_ = true;
    grid_->setItem(thermo::gridRow(n), thermo::gridColumn(n), new QTableWidgetItem(QString::number(microvolts)));
    filling_ = false;
}

std::array<int32_t, thermo::Values> AnalogInputWindow::gridValues() const {
    std::array<int32_t, thermo::Values> v{};
    for (int n = 0; n < thermo::Values; ++n) v[static_cast<size_t>(n)] = cellValue(n);
    return v;
}

// Only integers go into a cell: anything else is an input alert and
// leaves the cell empty (which counts as 32767).
void AnalogInputWindow::cellEdited(QTableWidgetItem *item) {
    // Skips changes made by code and the header row and column.
    if (filling_ || item->row() == 0 || item->column() == 0) return;
    const QString text = item->text().trimmed();
    bool ok = true;
    // Empty text stays valid, because ok starts true.
    if (!text.isEmpty()) text.toInt(&ok);
    if (ok) return;
    s_.ui.inputAlert();
    // Clearing the text fires itemChanged again; filling_ keeps that call from re-entering the
    // check.
    filling_ = true;
    item->setText(QString());
    filling_ = false;
}

void AnalogInputWindow::newTable() {
    filling_ = true;
    // clearContents removes every item, headers included, so the headers are rebuilt below.
    grid_->clearContents();
    auto fixed = [](const QString &text) {
        auto *item = new QTableWidgetItem(text);
        // The headers are only enabled: neither editable nor selectable.
        item->setFlags(Qt::ItemIsEnabled);
        return item;
    };
    for (int col = 1; col <= 4; ++col) grid_->setItem(0, col, fixed(QString::number(col)));
    for (int row = 1; row <= thermo::Values / 4; ++row) grid_->setItem(row, 0, fixed(QString::number(row)));
    filling_ = false;
    name_->clear();
    start_->setValue(0);
    // With the step at 0, checkTable refuses to write or save until a step is entered.
    step_->setValue(0);
}

thermo::Parameters AnalogInputWindow::parameters() const {
    // The name is kept as Windows-1251 bytes; start and step are cast to the types their spin
    // ranges fit.
    return {static_cast<int8_t>(start_->value()), static_cast<uint8_t>(step_->value()),
            toCp1251(name_->text()).toStdString()};
}

void AnalogInputWindow::showParameters(const thermo::Parameters &p) {
    start_->setValue(p.start);
    step_->setValue(p.step);
    const QString name = fromCp1251(QByteArray::fromStdString(p.name));
    // "НЕТ" stands for no name, and checkTable refuses it.
    name_->setText(name.isEmpty() ? QStringLiteral("НЕТ") : name);
}

bool AnalogInputWindow::checkTable() {
    // Each failure returns showError's result. The name length is counted in characters before
    // encoding.
    if (step_->value() < 1) return s_.ui.showError(QStringLiteral("Неверен шаг температуры"));
    const QString name = name_->text();
    if (name.isEmpty() || name == QStringLiteral("НЕТ")) return s_.ui.showError(QStringLiteral("Введите имя таблицы"));
    if (name.size() > thermo::MaxName) return s_.ui.showError(QStringLiteral("Имя таблицы не более 5 символов !"));
    return true;
}

void AnalogInputWindow::showTableBox() { tableBox_->show(); }

void AnalogInputWindow::clearProgressLabels() {
    pass_->clear();
    result_->clear();
    progress_->setValue(0);
}

void AnalogInputWindow::readTable() {
    const PortHandle c = canal();
    const uint16_t a = address();
    // Shared between the job, which fills it, and the done callback, which reads it.
    struct Read {
        std::array<int16_t, thermo::Values> codes{};
        std::optional<thermo::Parameters> parameters;
    };
    auto read = std::make_shared<Read>();
    clearProgressLabels();
    const bool started = runJob(
        [c, a, read](Job &job) {
            for (int k = 0; k < thermo::Blocks; ++k) {
                uint8_t block[thermo::BlockBytes] = {};
                if (vx7310ReadTableBlock(c, a, static_cast<uint8_t>(k), block) != 1)
                    return job.error(QStringLiteral("Невозможно прочитать таблицу"));
                thermo::takeCodeBlock(read->codes, k, block);
                // Passes k, the number of blocks finished before this one; the bar reaches Blocks
                // only after the parameters are read.
                job.count(k, thermo::Blocks);
                // A stop leaves parameters empty, so the done callback does not touch the grid.
                if (job.stopRequested()) return;
            }
            uint8_t info[thermo::ParameterBytes] = {};
            if (vx7310ReadTableInfo(c, a, info) != 1)
                return job.error(QStringLiteral("Невозможно прочитать  параметры таблицы"));
            job.count(thermo::Blocks, thermo::Blocks);
            // Set last, so it marks a complete read; the grid is filled only when it is present.
            read->parameters = thermo::parseParameters(info);
        },
        [this, read](bool) {
            clearProgressLabels();
            if (read->parameters) {
                for (int n = 0; n < thermo::Values; ++n)
                    setCellValue(n, thermo::microvoltsOfCode(read->codes[static_cast<size_t>(n)]));
                showParameters(*read->parameters);
            }
            showTableBox();  // also after a failed read
        });
    // If no job started, the editor is shown with its current contents.
    if (!started) showTableBox();
}

void AnalogInputWindow::writeTable() {
    // Hidden during the write; the done callback shows it again, as does a refused value below.
    tableBox_->hide();
    if (!checkTable()) return;
    const thermo::Parameters p = parameters();
    std::array<int16_t, thermo::Values> codes{};
    for (int n = 0; n < thermo::Values; ++n) {
        const int32_t code = thermo::codeOfMicrovolts(cellValue(n));
        // The first cell whose module code does not fit 16 bits stops the write before any
        // exchange, and its position is named.
        if (!thermo::fits16(code)) {
            s_.ui.showError(
                QStringLiteral("Таблица не записана: значение (%1) вне диапазона кодов модуля").arg(cellName(n)));
            showTableBox();
            return;
        }
        codes[static_cast<size_t>(n)] = static_cast<int16_t>(code);
    }
    // In factory mode, 1 is passed to the table-end command.
    const uint32_t maker = s_.factoryMode ? 1 : 0;
    const PortHandle c = canal();
    const uint16_t a = address();
    clearProgressLabels();
    const bool started = runJob(
        [c, a, p, codes, maker](Job &job) {
            for (int k = 0; k < thermo::Blocks; ++k) {
                const auto block = thermo::codeBlock(codes, k);
                vx7310WriteTableBlock(c, a, static_cast<uint8_t>(k), block.data());  // judged by the read-back
                // 50 ms between write and read-back; a false from wait ends the job without a
                // message.
                if (!job.wait(50)) return;
                uint8_t check[thermo::BlockBytes] = {};
                if (vx7310ReadTableBlock(c, a, static_cast<uint8_t>(k), check) != 1)
                    return job.error(QStringLiteral("Блок данных таблицы не прочитан"));
                // Each block is compared byte for byte with what was sent.
                if (!std::equal(block.begin(), block.end(), check))
                    return job.error(QStringLiteral("Чтение  блока данных не адекватно записи"));
                job.count(k, thermo::Blocks);
            }
            const auto info = thermo::parameterBlock(p);
            vx7310WriteTableInfo(c, a, info.data());
            if (!job.wait(50)) return;
            uint8_t check[thermo::ParameterBytes] = {};
            if (vx7310ReadTableInfo(c, a, check) != 1)
                return job.error(QStringLiteral("Блок параметров таблицы не прочитан"));
            job.count(thermo::Blocks, thermo::Blocks);
            if (check[0] != info[0] || check[1] != info[1])  // the name is not compared
                return job.error(QStringLiteral("Чтение параметров таблицы не адекватно записи"));
            // Sent only after every block and the first two parameter bytes matched.
            vx7310WriteTableEnd(c, a, maker);
            job.wait(50);
        },
        [this](bool) {
            clearProgressLabels();
            showTableBox();
        },
        QStringLiteral("Установка таблицы термопары..."));
    if (!started) showTableBox();
}

bool AnalogInputWindow::saveTable() {
    if (!checkTable()) return false;
    thermo::Table table{parameters(), gridValues()};
    // Checked before encoding, naming the first cell outside 16 bits.
    if (const auto n = thermo::firstBeyond16Bits(table.values))
        return s_.ui.showError(
            QStringLiteral("Файл не записан: значение (%1) вне пределов -32768..32767").arg(cellName(*n)));
    const auto bytes = thermo::encodeFile(table);
    // An encoding failure returns false without a message.
    if (!bytes) return false;
    const auto path = s_.ui.saveFileName(QStringLiteral("Сохранить таблицу"), Settings::reportDir(),
                                         {QStringLiteral("Таблицы термопар (*.tnt)")});
    if (!path) return false;
    QString file = *path;
    // .tnt is added only when the name has no suffix at all.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".tnt");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return s_.ui.showError(QStringLiteral("Невозможно создать Файл"));
    const auto size = static_cast<qint64>(bytes->size());
    if (out.write(reinterpret_cast<const char *>(bytes->data()), size) != size || !out.commit())
        return s_.ui.showError(QStringLiteral("Невозможно записать Файл"));
    return true;
}

bool AnalogInputWindow::exportTableCsv() {
    const auto path =
        s_.ui.saveFileName(QStringLiteral("Таблица термопары"), Settings::reportDir(), {QStringLiteral("CSV (*.csv)")});
    if (!path) return false;
    QString file = *path;
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".csv");
    // Uses the spin boxes and grid as they stand, without checkTable; a step of 0 gives every row
    // the start temperature.
    const QByteArray bytes = ai::tableCsv(start_->value(), step_->value(), gridValues());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return s_.ui.showError(msg::fileNotWritten(file));
    return true;
}

void AnalogInputWindow::plotTable() {
    // A new series and chart are built on each call from the current fields.
    auto *series = new QLineSeries;
    series->setName(QStringLiteral("мкВ"));
    for (const auto &[temperature, microvolts] : thermo::curvePoints(parameters(), gridValues()))
        series->append(temperature, microvolts);
    auto *chart = new QChart;
    chart->addSeries(series);
    chart->createDefaultAxes();
    chart->legend()->hide();
    chart->setTitle(name_->text());
    // The plot dialog is built once and reused for later plots.
    if (!plot_) {
        plot_ = new QDialog(this);
        plot_->setObjectName(QStringLiteral("TablePlot"));
        plot_->setWindowTitle(QStringLiteral("Таблица термопары"));
        auto *view = new QChartView(plot_);
        view->setObjectName(QStringLiteral("TableChart"));
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(480, 320);
        auto *layout = new QVBoxLayout(plot_);
        layout->addWidget(view);
    }
    auto *view = plot_->findChild<QChartView *>(QStringLiteral("TableChart"));
    QChart *old = view->chart();
    view->setChart(chart);
    // setChart releases the previous chart without deleting it, so it is deleted here once the
    // view no longer uses it.
    delete old;
    plot_->show();
    plot_->raise();
}

bool AnalogInputWindow::loadTable() {
    const auto path = s_.ui.openFileName(QStringLiteral("Загрузить таблицу"), Settings::reportDir(),
                                         QStringLiteral("Таблицы термопар (*.tnt)"));
    if (!path) return false;
    QFile in(*path);
    if (!in.open(QIODevice::ReadOnly)) return s_.ui.showError(QStringLiteral("Невозможно открыть Файл"));
    // Reads at most FileBytes; decodeFile decides whether the length and content form a table.
    const QByteArray bytes = in.read(static_cast<qint64>(thermo::FileBytes));
    const auto table =
        thermo::decodeFile(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size()));
    if (!table) return s_.ui.showError(QStringLiteral("Невозможно прочитать Файл"));
    start_->setValue(table->parameters.start);
    step_->setValue(table->parameters.step);
    name_->setText(fromCp1251(QByteArray::fromStdString(table->parameters.name)));
    // setCellValue sets filling_, so the loaded values bypass cellEdited.
    for (int n = 0; n < thermo::Values; ++n) setCellValue(n, table->values[static_cast<size_t>(n)]);
    showTableBox();
    return true;
}

}  // namespace pw
