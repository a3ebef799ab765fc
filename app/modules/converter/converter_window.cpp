// The interface converter window.
#include "modules/converter/converter_window.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "modules/engine/module_buttons.h"
#include "shell/services/messages.h"
#include "shell/services/services.h"

namespace pw {

using namespace converter;

namespace {

// Find waits this long after each speed change before probing; set waits kWriteWaitMs after
// writing the speeds and again after switching the canal.
constexpr uint32_t kSettleMs = 50;  // after each speed change of Find
constexpr uint32_t kWriteWaitMs = 100;

// Items are added in list order, so a row index is also an index into rs232Speeds or rs485Speeds,
// which set relies on.
QListWidget *speedList(const char *name, const QString &hint, const QList<uint32_t> &speeds) {
    auto *list = new QListWidget;
    list->setObjectName(QLatin1String(name));
    list->setToolTip(hint);
    for (uint32_t s : speeds) list->addItem(QString::number(s));
    list->setMaximumHeight(150);
    return list;
}

}  // namespace

ConverterWindow::ConverterWindow(Services &services, QWidget *parent) : ModuleDialog(services, parent) {
    setObjectName("TConverter");
    setWindowTitle(QStringLiteral("Преобразователь интерфейса"));
    auto *top = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Конфигурация преобразователя интерфейса RS232 - RS485"));
    top->addWidget(heading);

    auto *lists = new QGridLayout;
    speed232_ = speedList("Speed232", QStringLiteral("Текущая скорость канала RS232"), rs232Speeds());
    speed485_ = speedList("Speed485", QStringLiteral("Текущая скорость канала RS485"), rs485Speeds());
    lists->addWidget(new QLabel(QStringLiteral("Скорость канала RS232")), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Скорость канала RS485")), 0, 1);
    lists->addWidget(speed232_, 1, 0);
    lists->addWidget(speed485_, 1, 1);
    top->addLayout(lists);
    // A click marks that side as chosen; Set needs both sides chosen.
    connect(speed232_, &QListWidget::itemClicked, this, [this] { chooseSide(0); });
    connect(speed485_, &QListWidget::itemClicked, this, [this] { chooseSide(1); });

    top->addWidget(new QLabel(QStringLiteral("    Модель и версия          Номер      Дата выпуска")));
    auto *labels = new QHBoxLayout;
    model_ = new QLabel;
    model_->setObjectName("LabelModel");
    serial_ = new QLabel;
    serial_->setObjectName("LabelSN");
    date_ = new QLabel;
    date_->setObjectName("LabelDate");
    labels->addWidget(model_, 2);
    labels->addWidget(serial_, 1);
    labels->addWidget(date_, 1);
    top->addLayout(labels);

    bar_ = new QProgressBar;
    bar_->setObjectName("ProgressBar");
    bar_->setTextVisible(false);
    bar_->setValue(0);
    top->addWidget(bar_);
    // The runner drives this bar for every job of the window.
    runner().setProgressBar(bar_);

    operations_ = new QLabel(QStringLiteral("Операции конфигурации"));
    operations_->setObjectName("OperationsLabel");
    top->addWidget(operations_);
    auto *buttons = new QHBoxLayout;
    findButton_ = modules::button(this, "FindButton", QStringLiteral("Найти"), QStringLiteral("Поиск устройства"));
    getButton_ =
        modules::button(this, "GetButton", QStringLiteral("&Получить"), QStringLiteral("Прочитать конфигурацию"));
    setButton_ =
        modules::button(this, "SetButton", QStringLiteral("&Установить"), QStringLiteral("Записать конфигурацию"));
    buildButton_ = modules::button(this, "BuildButton", QStringLiteral("Конфигурировать"),
                                   QStringLiteral("Начальная конфигурация"));
    auto *exit = modules::button(this, "ExitButton", QStringLiteral("В&ыход"));
    for (QWidget *b : std::initializer_list<QWidget *>{findButton_, getButton_, setButton_, buildButton_,
                                                       modules::stopButton(this), exit})
        buttons->addWidget(b);
    top->addLayout(buttons);
    connect(findButton_, &QPushButton::clicked, this, &ConverterWindow::find);
    connect(getButton_, &QPushButton::clicked, this, &ConverterWindow::get);
    connect(setButton_, &QPushButton::clicked, this, &ConverterWindow::set);
    connect(buildButton_, &QPushButton::clicked, this, &ConverterWindow::build);
    // Exit rejects the dialog, ending the exec started by openUser or openFactory.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void ConverterWindow::openUser(PortHandle canal) {
    prepare(canal, false);
    s_.ui.place(this, Placement::Standard);
    exec();
}

void ConverterWindow::openFactory(PortHandle canal) {
    prepare(canal, true);
    s_.ui.place(this, Placement::Standard);
    exec();
}

// Resets the window for a canal: the device is at address 0, the canal's current speed becomes the
// one Find returns to, no side is chosen and no identity is prepared, so Set starts disabled. The
// factory variant shows Конфигурировать and hides the operations label.
void ConverterWindow::prepare(PortHandle canal, bool factory) {
    setTarget(canal, 0);
    previousSpeed_ = comGetSpeed(canal);
    factory_ = factory;
    prepared_ = false;
    chosen_[0] = chosen_[1] = false;
    toWrite_ = Identity{};
    model_->clear();
    serial_->clear();
    date_->clear();
    speed232_->setCurrentRow(-1);
    speed232_->clearSelection();
    speed485_->setCurrentRow(-1);
    speed485_->clearSelection();
    setButton_->setEnabled(false);
    buildButton_->setVisible(factory);
    operations_->setVisible(!factory);
}

// Static so a job can call it without window state; the identity is read only when the speeds
// were, and ok needs both.
ConverterWindow::Reading ConverterWindow::read(PortHandle canal) {
    Reading r;
    r.ok = readSpeeds(canal, r.codes) && readIdentity(canal, r.identity);
    return r;
}

// A failed reading leaves the display untouched. A code with no row (-1) clears that list's
// selection while both sides are still marked chosen; updateSetButton then keeps Set off because
// that list has no current row.
void ConverterWindow::showReading(const Reading &r) {
    if (!r.ok) return;
    auto select = [](QListWidget *list, int row) {
        list->setCurrentRow(row);
        if (row < 0) list->clearSelection();
    };
    select(speed232_, rs232Index(r.codes[0]));
    select(speed485_, rs485Index(r.codes[1]));
    model_->setText(modelText(r.identity));
    serial_->setText(serialText(r.identity));
    date_->setText(dateText(r.identity));
    chosen_[0] = chosen_[1] = true;
}

void ConverterWindow::showCanal() { s_.canal.showCanalState(canal(), false); }

void ConverterWindow::chooseSide(int side) {
    chosen_[side] = true;
    updateSetButton();
}

void ConverterWindow::updateSetButton() {
    // In the factory variant Set waits until build has prepared an identity.
    if (factory_ && !prepared_) return;
    // Both sides chosen, and each list with an item: a side marked chosen
    // with nothing selected has no code to send.
    setButton_->setEnabled(chosen_[0] && chosen_[1] && speed232_->currentRow() >= 0 && speed485_->currentRow() >= 0);
}

// Tries each speed of findSpeeds from slowest to fastest, probing with readSpeeds; a converter at
// 9600 answers on the sixth try, after 300 to 4800 got no reply.
void ConverterWindow::find() {
    const PortHandle c = canal();
    const uint32_t previous = previousSpeed_;
    runJob(
        [this, c, previous](Job &job) {
            const QList<uint32_t> &speeds = findSpeeds();
            uint32_t found = 0;
            std::array<uint8_t, 2> codes{};
            // job.count reports the tries done before each try, then the full count once the
            // device answers.
            for (int i = 0; i < speeds.size() && !job.stopRequested(); ++i) {
                job.count(i, static_cast<int>(speeds.size()));
                // When the canal refuses the speed, the probe still runs at whatever speed the
                // canal has.
                if (comSetSpeed(c, speeds[i]) == 1) {
                    job.post([this] { showCanal(); });
                    if (!job.wait(kSettleMs)) break;
                }
                if (readSpeeds(c, codes)) {
                    found = speeds[i];
                    break;
                }
            }
            // found 0 means no answer, since no speed in the list is 0.
            if (found == 0) {
                // Not found, or stopped: the canal goes back to where it was.
                comSetSpeed(c, previous);
                job.post([this] { showCanal(); });
                // A stop ends quietly; only a search through every speed reports the device as
                // missing.
                if (!job.stopRequested()) job.error(msg::deviceNotFound());
                return;
            }
            job.count(static_cast<int>(speeds.size()), static_cast<int>(speeds.size()));
            const Reading r = read(c);
            // previousSpeed_ and the display change through job.post rather than from the job,
            // keeping window state on the main thread.
            job.post([this, found, r] {
                previousSpeed_ = found;
                showCanal();
                showReading(r);
            });
            if (!r.ok) job.error(msg::deviceNotFound());
        },
        [this](bool) { updateSetButton(); }, QStringLiteral("Поиск устройства"));
}

void ConverterWindow::get() {
    const PortHandle c = canal();
    runJob(
        [this, c](Job &job) {
            const Reading r = read(c);
            job.post([this, r] { showReading(r); });
            if (!r.ok) job.error(msg::deviceNotFound());
        },
        [this](bool) { updateSetButton(); });
}

// Factory only: reads the converter, then the finish callback builds the identity to write;
// prepared_ and toWrite_ are cleared first so Set stays off until that succeeds.
void ConverterWindow::build() {
    if (!factory_) return;
    prepared_ = false;
    toWrite_ = Identity{};
    const PortHandle c = canal();
    // Shared so the finish callback sees what the job read.
    auto reading = std::make_shared<Reading>();
    runJob(
        [this, c, reading](Job &job) {
            *reading = read(c);
            const Reading r = *reading;
            job.post([this, r] { showReading(r); });
            if (!r.ok) job.error(msg::deviceNotFound());
        },
        [this, reading](bool stopped) {
            // After a stop, a failed read or with no serial number editor, nothing is prepared and
            // Set stays off.
            if (stopped || !reading->ok || !s_.serialNumberEditor) {
                updateSetButton();
                return;
            }
            const QDate today = QDate::currentDate();
            Identity id = converter::preparedIdentity(reading->identity, today.year(), today.month(), today.day());
            uint16_t serial = id.serial;
            // The editor works on wider values; each refusal restores the prepared ones before
            // asking again, and only a confirmed result leaves the loop.
            uint32_t hardware = id.hardware, program = id.program;
            // Again and again until the identity is confirmed.
            while (!s_.serialNumberEditor->editSerialNumber(serial, hardware, program)) {
                serial = id.serial;
                hardware = id.hardware;
                program = id.program;
            }
            id.serial = serial;
            // Versions are narrowed to a byte, so an entered 300 would be stored as 44.
            id.hardware = static_cast<uint8_t>(hardware);
            id.program = static_cast<uint8_t>(program);
            toWrite_ = id;
            prepared_ = true;
            // Both sides count as chosen, so Set then depends only on each list having a row.
            chosen_[0] = chosen_[1] = true;
            updateSetButton();
        });
}

void ConverterWindow::set() {
    // Rows become speeds through the same lists that filled the widgets, then codes: RS232 row 5
    // is 9600, code 2; RS485 row 0 is 1200, code 5.
    const int row232 = speed232_->currentRow(), row485 = speed485_->currentRow();
    if (row232 < 0 || row485 < 0) return;
    const uint32_t newSpeed = rs232Speeds()[row232];
    const std::array<uint8_t, 2> codes{codeOfSpeed(newSpeed), codeOfSpeed(rs485Speeds()[row485])};
    const PortHandle c = canal();
    const bool factory = factory_;
    const Identity identity = toWrite_;
    // Filled only when a factory run succeeds and asks about another converter; the finish
    // callback reads it.
    auto again = std::make_shared<std::optional<bool>>();
    runJob(
        [this, c, newSpeed, codes, factory, identity, again](Job &job) {
            std::array<uint8_t, 2> probe{};
            // The converter must answer at the current speed before anything is written.
            if (!readSpeeds(c, probe)) {
                job.error(msg::deviceNotFound());
                return;
            }
            job.progress(QStringLiteral("Запись данных конфигурации"));
            // Each write command is preceded by openWrite, here and before the identity.
            openWrite(c);
            writeSpeeds(c, codes);
            // Once the converter takes the new RS232 speed the canal must follow it to keep
            // talking; before is where it goes back if the device then stays silent.
            const uint32_t before = comGetSpeed(c);
            if (!job.wait(kWriteWaitMs)) return;
            if (newSpeed != before) {
                comSetSpeed(c, newSpeed);
                job.post([this] { showCanal(); });
            }
            if (!job.wait(kWriteWaitMs)) return;
            // No answer at the new speed puts the canal back and reports the speed that failed.
            if (!readSpeeds(c, probe)) {
                comSetSpeed(c, before);
                job.post([this] { showCanal(); });
                job.error(QStringLiteral("На скорости %1 устройство не ответило").arg(newSpeed));
                return;
            }
            // From here on Find and a later failed write return the canal to the new speed.
            job.post([this, newSpeed] {
                previousSpeed_ = newSpeed;
                showCanal();
            });
            if (factory) {
                openWrite(c);
                writeIdentity(c, identity);
            }
            job.progress(QStringLiteral("Проверка записи данных"));
            const Reading r = read(c);
            job.post([this, r] { showReading(r); });
            if (!r.ok) {
                job.error(msg::deviceNotFound());
                return;
            }
            // The user variant compares speed codes only; the factory variant also compares the
            // identity written with the one read back.
            const QString mismatch =
                readBackMismatch(codes, r.codes, factory ? &identity : nullptr, factory ? &r.identity : nullptr);
            if (!mismatch.isEmpty()) {
                job.error(mismatch);
                return;
            }
            // The user variant ends here without a message.
            if (!factory) return;
            job.message(MessageKind::Info, QStringLiteral("Конфигурация успешно завершена"), QString(), true);
            *again = job.ask([](Ui &ui) { return ui.confirm(Confirmation::AdjustAnother); });
        },
        [this, again](bool) {
            // A value exists only after a successful factory run: yes resets the window for the
            // next converter on the same canal, no closes it; otherwise the Set button is
            // evaluated again.
            if (again->has_value()) {
                if (**again) {
                    prepare(canal(), true);  // the next converter on the same canal
                } else {
                    close();
                }
                return;
            }
            updateSetButton();
        });
}

}  // namespace pw
