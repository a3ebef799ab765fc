/*
 * Gives module dialogs a target (canal and address) and one job at a time, and gives the module
 * window its opening check and its periodic reading. openModule runs the type probe on a separate
 * opener job with the parent disabled; endOpening then judges the reply, stores the identity, asks
 * the subclass through openingPassed, and only when both pass places and opens the window and
 * emplaces pause_ on the shared polling. startPolling and stopPolling drive the worker and the
 * status bar slots; closing or finishing the window stops the worker and resets pause_.
 */
#include "modules/engine/module_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cstring>
#include <memory>

#include "shell/services/services.h"
#include "shell/services/settings.h"
#include "shell/services/text.h"

namespace pw {

// ---- ModuleDialog ----

ModuleDialog::ModuleDialog(Services &services, QWidget *parent) : QDialog(parent), s_(services), runner_(services.ui) {}

ModuleDialog::~ModuleDialog() = default;

void ModuleDialog::setTarget(PortHandle canal, uint16_t address) {
    canal_ = canal;
    address_ = address;
}

bool ModuleDialog::runJob(JobRunner::Sequence work, std::function<void(bool)> done, const QString &progressText) {
    // A second job while one runs is refused with false and its done is never called.
    if (runner_.running()) return false;
    if (!runner_.start(this, std::move(work), progressText)) return false;
    // SingleShotConnection ties this done to this job's finished only, so an earlier job's done
    // never runs again; jobEnded follows done.
    connect(
        &runner_, &JobRunner::finished, this,
        [this, done = std::move(done)](bool stopped) {
            if (done) done(stopped);
            emit jobEnded();
        },
        Qt::SingleShotConnection);
    return true;
}

// ---- ModuleWindow ----

ModuleWindow::ModuleWindow(Services &services, uint16_t typeCode, QString typeName, QWidget *parent)
    : ModuleDialog(services, parent), typeCode_(typeCode), typeName_(std::move(typeName)), opener_(services.ui) {
    setWindowTitle(typeName_);
    connect(this, &QDialog::finished, this, &ModuleWindow::closed);
}

ModuleWindow::~ModuleWindow() { worker_.stop(); }

// identity_ is read as raw bytes: byte 2 the hard version, byte 3 the soft version, bytes 4 and 5
// the serial.
uint8_t ModuleWindow::hardVersion() const {
    uint8_t bytes[32];
    std::memcpy(bytes, &identity_, sizeof bytes);
    return bytes[2];
}

uint8_t ModuleWindow::softVersion() const {
    uint8_t bytes[32];
    std::memcpy(bytes, &identity_, sizeof bytes);
    return bytes[3];
}

uint16_t ModuleWindow::serialNumber() const {
    uint8_t bytes[32];
    std::memcpy(bytes, &identity_, sizeof bytes);
    // Little-endian: bytes {0x34, 0x12} give 0x1234 = 4660.
    return static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
}

void ModuleWindow::setReadButton(QPushButton *button, bool running) {
    button->setText(running ? QStringLiteral("Останов") : QStringLiteral("Читать"));
    button->setToolTip(running ? QStringLiteral("Остановить чтение данных") : QStringLiteral("Чтение данных"));
}

QGroupBox *ModuleWindow::identityBox() {
    // Built once; later calls return the same box, and fillIdentity does nothing until it exists.
    if (identityBox_) return identityBox_;
    identityBox_ = new QGroupBox(this);
    identityBox_->setObjectName(QStringLiteral("IdentityBox"));
    auto *form = new QFormLayout(identityBox_);
    auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setMinimumWidth(60);
        return l;
    };
    series_ = label("LabelMC");
    type_ = label("LabelTypeMC");
    version_ = label("LabelVersion");
    serial_ = label("LabelSN");
    form->addRow(QStringLiteral("Серия"), series_);
    form->addRow(QStringLiteral("Тип"), type_);
    form->addRow(QStringLiteral("Версия"), version_);
    form->addRow(QStringLiteral("Номер"), serial_);
    return identityBox_;
}

void ModuleWindow::fillIdentity() {
    if (!series_) return;
    series_->setText(QStringLiteral("VX"));
    type_->setText(hex4(typeCode_));
    // Shown as hard.soft: versions 2 and 42 give "2.42".
    version_->setText(QString::number(hardVersion()) + u'.' + QString::number(softVersion()));
    serial_->setText(QString::number(serialNumber()));
}

bool ModuleWindow::openModule(PortHandle canal, uint16_t address) {
    // Refused while a check runs or while the window is already shown.
    if (opener_.running() || isVisible()) return false;
    setTarget(canal, address);
    setWindowTitle(typeName_);
    // The old identity and data are cleared before the check, so nothing from the last module
    // shows during it.
    for (QLabel *l : {series_, type_, version_, serial_})
        if (l) l->clear();
    clearDisplay();

    auto probe = std::make_shared<ModuleProbe>();
    auto extra = std::make_shared<std::optional<std::vector<uint8_t>>>();
    const uint16_t expected = typeCode_;
    // The main window's commands wait for the check (the window holding
    // them is the parent; its child windows come back with it).
    QWidget *main = parentWidget();
    if (main) main->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The probe runs first; the opening exchange only when the module answered with the expected
    // type, otherwise extra stays empty.
    const bool started = opener_.start(nullptr, [this, canal, address, expected, probe, extra](Job &) {
        *probe = probeModuleType(canal, address);
        if (probe->answered && probe->found == expected) *extra = openingExchange(canal, address);
    });
    auto release = [main] {
        QApplication::restoreOverrideCursor();
        if (main) main->setEnabled(true);
    };
    // A job that did not start gives cursor and parent back at once.
    if (!started) {
        release();
        return false;
    }
    connect(
        &opener_, &JobRunner::finished, this,
        [this, probe, extra, release](bool) {
            release();
            // The cursor and parent come back before endOpening, so its messages and the opened
            // window find the main window enabled.
            endOpening(*probe, *extra);
        },
        Qt::SingleShotConnection);
    return true;
}

void ModuleWindow::endOpening(const ModuleProbe &probe, const std::optional<std::vector<uint8_t>> &extra) {
    // A wrong or missing type ends with openingEnded(false) and the window stays closed.
    if (!judgeModuleType(probe, address(), typeCode_)) {
        emit openingEnded(false);
        return;
    }
    identity_ = probe.type;
    fillIdentity();
    // The subclass can still refuse on the opening exchange's bytes; the identity stays filled but
    // the window is not opened.
    if (!openingPassed(extra)) {
        emit openingEnded(false);
        return;
    }
    s_.ui.place(this, Placement::Standard);
    pause_.emplace(*s_.polling);
    open();
    emit openingEnded(true);
}

bool ModuleWindow::startPolling(PeriodicWorker::Pass pass) {
    if (worker_.running()) return false;
    // Status slot 2 shows the module type while polling.
    if (ShellView *v = s_.ui.view()) v->setStatusText(2, QStringLiteral("ВХ ") + hex4(typeCode_), navyColor());
    return worker_.start(static_cast<uint32_t>(Settings::sleepRead()), std::move(pass));
}

void ModuleWindow::stopPolling() {
    // pollingStopped is called only when a worker was running, so a second stop does not repeat
    // it.
    const bool was = worker_.stop();
    if (ShellView *v = s_.ui.view()) {
        v->setStatusText(2, QStringLiteral(" "), navyColor());
        v->setStatusText(3, QStringLiteral(" "), navyColor());
    }
    if (was) pollingStopped();
}

void ModuleWindow::showPassResult(bool ok) {
    const uint16_t a = address();
    // The status text goes through worker_.post with this as context; slot 3 is navy after a good
    // pass, red after a failed one.
    worker_.post(this, [this, a, ok] {
        if (ShellView *v = s_.ui.view()) v->setStatusText(3, readingStatusText(a, ok), ok ? navyColor() : redColor());
    });
}

void ModuleWindow::closeEvent(QCloseEvent *event) {
    // Both a close event and the dialog's finished signal stop the worker; only closed also resets
    // pause_.
    if (polling()) stopPolling();
    ModuleDialog::closeEvent(event);
}

void ModuleWindow::closed() {
    if (polling()) stopPolling();
    pause_.reset();
}

}  // namespace pw
