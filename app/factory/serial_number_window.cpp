/*
 * Sets a transducer's identity, or edits a converter's three numbers. prepareFor or prepareEditor
 * picks the variant and presets the fields, and then the dialog runs. In the transducer variant,
 * apply range-checks the entry and sends it. About 100 ms later, readBack reads the identity again
 * and accepts only if the serial number came back as written. Each exchange with the device runs
 * under a PollingPause.
 */
#include "factory/serial_number_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/services/clock.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw {

namespace {

constexpr uint8_t kModel3 = 3;
constexpr uint8_t kModel17 = 0x17;
constexpr uint32_t kReadBackWaitMs = 100;

// The hint doubles as the form row label, because the constructor passes toolTip() to addRow.
QSpinBox *numberField(QWidget *parent, const char *name, int maximum, const QString &hint) {
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, maximum);
    box->setToolTip(hint);
    return box;
}

}  // namespace

SerialNumberWindow::SerialNumberWindow(Services &services, QWidget *parent) : QDialog(parent), s_(services) {
    setObjectName(QStringLiteral("TfmmSetSerialNumber"));
    serial_ = numberField(this, "SetSerialNumber", 0xFFFF, QStringLiteral("Ввод серийного номера"));
    version_ = numberField(this, "SetInputVType", 0xFF, QStringLiteral("Ввод номера модели"));
    revision_ = numberField(this, "SetPowerVType", 0xFF, QStringLiteral("Ввод номера ревизии"));
    radio5_ = new QRadioButton(QStringLiteral("5 mA"), this);
    radio5_->setObjectName(QStringLiteral("Radio5Ma"));
    radio20_ = new QRadioButton(QStringLiteral("20 mA"), this);
    radio20_->setObjectName(QStringLiteral("Radio20Ma"));
    curve_ = new QCheckBox(QStringLiteral("Наличие аппаратной поддержки кривой"), this);
    curve_->setObjectName(QStringLiteral("BoxCurveSet"));
    auto *setButton = new QPushButton(QStringLiteral("Установить"), this);
    setButton->setObjectName(QStringLiteral("SetButton"));
    // Without autoDefault, Enter in a spin box does not press either button.
    setButton->setAutoDefault(false);
    auto *exitButton = new QPushButton(QStringLiteral("Выход"), this);
    exitButton->setObjectName(QStringLiteral("ExitButton"));
    exitButton->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(serial_->toolTip(), serial_);
    form->addRow(version_->toolTip(), version_);
    form->addRow(revision_->toolTip(), revision_);
    auto *radios = new QHBoxLayout;
    radios->addWidget(radio5_);
    radios->addWidget(radio20_);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(setButton);
    buttons->addWidget(exitButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(radios);
    layout->addWidget(curve_);
    layout->addLayout(buttons);

    connect(setButton, &QPushButton::clicked, this, &SerialNumberWindow::apply);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool SerialNumberWindow::prepareFor(PortHandle canal, uint16_t address) {
    // Resets what the editor variant changed: the mode flag here, the serial maximum next, and the
    // hidden controls below.
    editor_ = false;
    serial_->setMaximum(0xFFFF);
    canal_ = canal;
    address_ = address;
    setWindowTitle(QStringLiteral("Серийный номер, модель и ревизия дачика"));
    SensorType type{};
    {
        // Polling stays paused only for this read. The scope ends before the widgets are filled.
        PollingPause pause(*s_.polling);
        // When the device does not answer, this returns the value of noAnswer, and the fields keep
        // their previous contents.
        if (ipcGetType(canal, address, &type) != 1) return s_.ui.noAnswer(address);
    }
    // Model number 3 gets no choice of analog current. The curve box is enabled only from model
    // number 0x17 upwards.
    radio5_->setEnabled(type.ModelNumber != kModel3);
    radio20_->setEnabled(type.ModelNumber != kModel3);
    curve_->setEnabled(type.ModelNumber >= kModel17);
    radio5_->setVisible(true);
    radio20_->setVisible(true);
    curve_->setVisible(true);
    serial_->setValue(type.SerialNumber);
    version_->setValue(type.Version);
    revision_->setValue(type.Revision);
    (type.AnalogCurrent == 5 ? radio5_ : radio20_)->setChecked(true);
    curve_->setChecked(type.CurveIsYes != 0);
    return true;
}

void SerialNumberWindow::prepareEditor(uint16_t serial, uint32_t version, uint32_t revision) {
    editor_ = true;
    setWindowTitle(QStringLiteral("Серийный номер, версия и ревизия конвертора"));
    // When blank, all three fields show 0, whatever the version and revision are.
    const bool blank = serial == 0xFFFF;
    // 0xFFFF is the converter's "not set": never a number to write.
    serial_->setMaximum(0xFFFE);
    serial_->setValue(blank ? 0 : serial);
    // Clamped to the field's 0..0xFF range. For example, version 300 shows as 255.
    version_->setValue(blank ? 0 : static_cast<int>(std::min<uint32_t>(version, 0xFF)));
    revision_->setValue(blank ? 0 : static_cast<int>(std::min<uint32_t>(revision, 0xFF)));
    radio5_->setVisible(false);
    radio20_->setVisible(false);
    curve_->setVisible(false);
}

uint16_t SerialNumberWindow::serial() const { return static_cast<uint16_t>(serial_->value()); }
uint32_t SerialNumberWindow::version() const { return static_cast<uint32_t>(version_->value()); }
uint32_t SerialNumberWindow::revision() const { return static_cast<uint32_t>(revision_->value()); }

void SerialNumberWindow::apply() {
    // The editor variant writes nothing itself. The caller reads serial(), version() and
    // revision() after Accepted.
    if (editor_) {
        accept();
        return;
    }
    factory::IdentityEntry entry;
    entry.serial = serial();
    entry.version = version();
    entry.revision = revision();
    entry.twentyMa = radio20_->isChecked();
    entry.curve = curve_->isChecked();
    // The check is against the revision limits from the settings. When it fails, nothing is sent
    // and the window stays open.
    if (!factory::identityInRange(entry, Settings::maxRevA(), Settings::maxRevB())) {
        s_.ui.showError(factory::identityNotSupportedText());
        return;
    }
    {
        PollingPause pause(*s_.polling);
        if (!factory::sendIdentity(canal_, address_, entry)) return;  // refused: no message, the window stays
    }
    // Kept so readBack can compare against it.
    written_ = entry.serial;
    // Disabled until readBack, so no second "Установить" can start during the wait.
    setEnabled(false);
    QTimer::singleShot(pw::clock::wait(kReadBackWaitMs), this, &SerialNumberWindow::readBack);
}

void SerialNumberWindow::readBack() {
    // Re-enabled first, so every outcome below leaves the window usable.
    setEnabled(true);
    SensorType type{};
    PollingPause pause(*s_.polling);
    if (ipcGetType(canal_, address_, &type) != 1) {
        s_.ui.noAnswer(address_);
        return;
    }
    // Only the serial number is compared. The other identity fields are not checked.
    if (type.SerialNumber != written_) {
        s_.ui.showError(factory::identityMismatchText());
        return;
    }
    accept();
}

}  // namespace pw
