/*
 * Lays out a dialog of spin boxes, five per phase in three phase columns and then the common
 * words, each with a comparison label beside it. It moves the adjustment block between these
 * fields, the device and files. Device reads and writes run as jobs on runner_, with polling
 * paused through pause_. runRead and write set run_ and result_. finishRun, connected to the
 * runner's finished signal, releases the pause and loads a successful read into both the edits and
 * the labels. The file buttons go through chooseFile and update block_, and markDifferences
 * recolours the edits whenever a value or the comparison changes.
 */
#include "factory/coefficients_window.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "factory/factory_job.h"
#include "shell/services/services.h"

namespace pw {

namespace {

using Block = AdjustmentCoefficients;

const char *const kPhaseNames[Block::PhaseFields] = {"CurrentD1Edit", "VoltageEdit", "PowerD1Edit", "CurrentD2Edit",
                                                     "PowerD2Edit"};
const char *const kRowCaptions[Block::PhaseFields] = {"Ток: Диапазон 1", "Напряжение", "Мощность: Диапазон 1",
                                                      "Ток:  Диапазон 2", "Мощность: Диапазон 2"};
const char *const kPhaseAHints[Block::PhaseFields] = {
    "Коэффициент тока первого диапазона фазы А", "Коэффициент напряжения фазы A",
    "Коэффициент мощности: диапазон 1- фаза A", "Коэффициент тока второго диапазона фазы А",
    "Коэффициент мощности: диапазон 2 - фаза A"};

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint = QString()) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// Field 7 gives 'B' plus kPhaseNames[2], that is "BPowerD1Edit". Any field from 15 that is neither
// Frequency nor PulseCount is named KRecalIm.
QString CoefficientsWindow::editName(int field) {
    if (field < 15) return QLatin1Char("ABC"[field / 5]) + QLatin1String(kPhaseNames[field % 5]);
    if (field == Block::Frequency) return QStringLiteral("KFreqEdit");
    if (field == Block::PulseCount) return QStringLiteral("KCountIm");
    return QStringLiteral("KRecalIm");
}

CoefficientsWindow::CoefficientsWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName(QStringLiteral("TfmK"));
    setWindowTitle(QStringLiteral("Коэффициенты "));

    auto *grid = new QGridLayout;
    // Each phase caption spans two columns, the edit and its comparison label.
    for (int p = 0; p < 3; ++p)
        grid->addWidget(new QLabel(QStringLiteral("Фаза ") + QLatin1Char("ABC"[p]), this), 0, 1 + 2 * p, 1, 2,
                        Qt::AlignCenter);
    for (int f = 0; f < Block::Fields; ++f) {
        auto *edit = new QSpinBox(this);
        edit->setObjectName(editName(f));
        // These ranges match the widths startValues checks: 8 bits for Recalculation, 16 bits for
        // every other field.
        edit->setRange(0, f == Block::Recalculation ? 0xFF : 0xFFFF);
        edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
        edit->setMinimumWidth(70);
        auto *label = new QLabel(this);
        // The comparison label takes the edit's name with 'o' appended, for example
        // "AVoltageEdito".
        label->setObjectName(editName(f) + u'o');
        label->setMinimumWidth(50);
        edits_[f] = edit;
        labels_[f] = label;
        // Any single edit change recolours every field against its label.
        connect(edit, &QSpinBox::valueChanged, this, [this] { markDifferences(); });
        int row = 0, column = 0;
        // Phase fields go to rows 1..5 in their phase's column pair. The other fields stack from
        // row 6 in column 1, level with the "Частота" caption.
        if (f < 15) {
            row = 1 + f % 5;
            column = 1 + 2 * (f / 5);
            // Only the phase A edits get tooltips.
            if (f < 5) edit->setToolTip(QString::fromUtf8(kPhaseAHints[f]));
        } else {
            row = 6 + (f - 15);
            column = 1;
        }
        grid->addWidget(edit, row, column);
        grid->addWidget(label, row, column + 1);
    }
    for (int r = 0; r < Block::PhaseFields; ++r)
        grid->addWidget(new QLabel(QString::fromUtf8(kRowCaptions[r]), this), 1 + r, 0);
    grid->addWidget(new QLabel(QStringLiteral("Частота"), this), 6, 0);
    edits_[Block::Frequency]->setToolTip(QStringLiteral("Коэффициент частоты"));
    edits_[Block::PulseCount]->setToolTip(QStringLiteral("К определяющий количество импульсов на Квт"));
    edits_[Block::Recalculation]->setToolTip(QStringLiteral("К пересчета импульсов в Квт"));

    auto *readButton = button(this, "ReadButton", QStringLiteral("Читать"), QStringLiteral("Чтение коэффициентов"));
    auto *saveButton = button(this, "SaveButton", QStringLiteral("Писать"), QStringLiteral("Запись коэффициентов"));
    auto *loadFileButton = button(this, "ReadFileButton", QStringLiteral("Читать из файла"));
    auto *saveFileButton = button(this, "WriteFileButton", QStringLiteral("Писать в файл"));
    auto *exitButton = button(this, "ExitButton", QStringLiteral("Выход"));
    selectPath_ = new QCheckBox(QStringLiteral("Альтернативный Путь"), this);
    selectPath_->setObjectName(QStringLiteral("SelectPath"));
    auto *buttons = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{readButton, saveButton, loadFileButton, saveFileButton,
                                                       selectPath_, exitButton})
        buttons->addWidget(w);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(readButton, &QPushButton::clicked, this, &CoefficientsWindow::read);
    connect(saveButton, &QPushButton::clicked, this, &CoefficientsWindow::write);
    connect(loadFileButton, &QPushButton::clicked, this, &CoefficientsWindow::loadFile);
    connect(saveFileButton, &QPushButton::clicked, this, &CoefficientsWindow::saveFile);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::close);
    connect(&runner_, &JobRunner::finished, this, &CoefficientsWindow::finishRun);
}

CoefficientsWindow::~CoefficientsWindow() = default;

AdjustmentCoefficients CoefficientsWindow::editedBlock() const {
    Block block;
    // Each spin box keeps its value inside the range set in the constructor, so the cast never
    // sees a negative value.
    for (int f = 0; f < Block::Fields; ++f) block.setField(f, static_cast<uint32_t>(edits_[f]->value()));
    return block;
}

void CoefficientsWindow::setEdits(const AdjustmentCoefficients &block) {
    for (int f = 0; f < Block::Fields; ++f) {
        // Blocking signals stops each setValue from triggering markDifferences; it runs once after
        // the loop instead.
        const QSignalBlocker quiet(edits_[f]);
        edits_[f]->setValue(static_cast<int>(block.field(f)));
    }
    markDifferences();
}

void CoefficientsWindow::setComparison(const AdjustmentCoefficients &block) {
    for (int f = 0; f < Block::Fields; ++f) labels_[f]->setText(QString::number(block.field(f)));
    markDifferences();
}

// Beyond the window's first form: a field whose value differs from its
// comparison label shows red.
void CoefficientsWindow::markDifferences() {
    for (int f = 0; f < Block::Fields; ++f) {
        // The comparison is by text, so a label that has never been given a value (empty text)
        // marks its field red, even at zero.
        const bool differs = labels_[f]->text() != QString::number(edits_[f]->value());
        edits_[f]->setStyleSheet(differs ? QStringLiteral("color: red") : QString());
    }
}

void CoefficientsWindow::startOpening(PortHandle canal, uint16_t address) {
    canal_ = canal;
    address_ = address;
    runRead(Run::Opening);
}

void CoefficientsWindow::showBlocks(PortHandle canal, uint16_t address, const AdjustmentCoefficients &work,
                                    const AdjustmentCoefficients &comparison) {
    canal_ = canal;
    address_ = address;
    block_ = work;
    setEdits(work);
    setComparison(comparison);
}

void CoefficientsWindow::read() { runRead(Run::Reading); }

void CoefficientsWindow::runRead(Run kind) {
    // A second read or write is ignored while a job is running.
    if (runner_.running()) return;
    run_ = kind;
    // Each run gets a fresh shared result that the job fills through its own copy. finishRun
    // therefore only sees what this run produced.
    result_ = std::make_shared<std::optional<AdjustmentCoefficients>>();
    // Polling stays paused from here until finishRun, or a failed start, resets the pause.
    pause_.emplace(*s_.polling);
    // The job captures copies of canal and address, not this, so later changes to the window's
    // target do not reach a running read.
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    auto result = result_;
    const bool started = runner_.start(
        kind == Run::Opening ? nullptr : this,
        [canal, address, result](Job &job) {
            Block block;
            if (factory::readCoefficients(canal, address, block))
                *result = block;
            else
                job.error(factory::coefficientsReadFailed());
        },
        factory::readingCoefficientsText());
    // If the runner refuses to start, the pause and run kind are undone here, and an opening still
    // answers opened(false).
    if (!started) {
        pause_.reset();
        run_ = Run::None;
        if (kind == Run::Opening) emit opened(false);
    }
}

void CoefficientsWindow::write() {
    if (runner_.running()) return;
    run_ = Run::Writing;
    // A write leaves no result, so finishRun keeps the edits and comparison as they are even after
    // a good write.
    result_.reset();
    pause_.emplace(*s_.polling);
    const PortHandle canal = canal_;
    const uint16_t address = address_;
    const Block block = editedBlock();
    if (!runner_.start(this, [canal, address, block](Job &job) {
            JobSink sink(job);
            // Its outcome reaches the user only through the sink's messages.
            factory::writeCoefficientsChecked(canal, address, block, sink);
        })) {
        pause_.reset();
        run_ = Run::None;
    }
}

void CoefficientsWindow::finishRun(bool stopped) {
    pause_.reset();
    const Run kind = run_;
    run_ = Run::None;
    // ok needs a run that was not stopped and that filled the result; a write never fills it.
    const bool ok = !stopped && result_ && result_->has_value();
    if (ok) {
        // The edits and the comparison both take the read block, so no field is red afterwards.
        block_ = **result_;
        setEdits(block_);
        setComparison(block_);
    }
    if (kind == Run::Opening) emit opened(ok);
}

QString CoefficientsWindow::chooseFile(bool save) {
    const QString fallback = factory::defaultCoefficientFile();
    if (!selectPath_->isChecked()) return fallback;
    const QString filter = QStringLiteral("Коэффициенты (*.s)");
    const QString dir = QFileInfo(fallback).absolutePath();
    const std::optional<QString> chosen =
        save ? s_.ui.saveFileName(windowTitle(), dir, {filter}) : s_.ui.openFileName(windowTitle(), dir, filter);
    // Cancelling the dialog or choosing nothing falls back to the default file; it does not abort.
    if (!chosen || chosen->isEmpty()) return fallback;  // cancelled: the default file
    QString path = *chosen;
    // "coef" becomes "coef.s", while an existing suffix such as in "coef.txt" is kept.
    if (save && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".s");
    return path;
}

void CoefficientsWindow::loadFile() {
    // Loading into a copy leaves block_ unchanged when the load fails.
    Block block = block_;
    if (!factory::loadCoefficientFile(chooseFile(false), block)) {
        s_.ui.showError(factory::fileNotFoundText());
        return;
    }
    block_ = block;
    setEdits(block_);
    setComparison(block_);
}

void CoefficientsWindow::saveFile() {
    const Block block = editedBlock();
    if (!factory::saveCoefficientFile(chooseFile(true), block)) {
        s_.ui.showError(factory::fileNotWrittenText());
        return;
    }
    // Only block_ changes on save; the comparison labels keep their values, so red marks stay.
    block_ = block;
}

}  // namespace pw
