/*
 * Builds two modal settings windows, the IO parameters and the COM port table, which
 * SettingsWindows creates under the menu host's dialog parent and attaches to menu items. Each
 * menu action places its window and runs it with exec. Both windows reload their controls from
 * Settings in showEvent, so changes that were not saved are dropped on the next opening. Saving
 * the IO window hands the values to the library and then stores them; saving the port table stores
 * first, reads the flags back, and then pushes flags and paths to the library.
 */
#include "shell/dialogs/settings_windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "shell/services/library_config.h"
#include "shell/services/menu_host.h"
#include "shell/services/menu_items.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw {

SettingsWindows::SettingsWindows(Services &s, MenuHost &host)
    : io_(std::make_unique<DllConfigDialog>(host.dialogParent())),
      ports_(std::make_unique<UsedComPortDialog>(host.dialogParent())) {
    // The lambdas keep a reference to Services and a raw window pointer, so both must outlive the
    // menu entries.
    attach(
        host, item::DllConfig, io_.get(),
        [&s, w = io_.get()] {
            s.ui.place(w, Placement::Standard);
            w->exec();
        },
        QStringLiteral("Вести лог ошибок и прочитанных пакетов"));
    attach(host, item::UsedPorts, ports_.get(), [&s, w = ports_.get()] {
        s.ui.place(w, Placement::Standard);
        w->exec();
    });
}

SettingsWindows::~SettingsWindows() = default;

// ---- TfmmDllConfig ----

DllConfigDialog::DllConfigDialog(QWidget *parent) : QDialog(parent) {
    setObjectName("TfmmDllConfig");
    setWindowTitle(QStringLiteral("Параметры IO"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Задержка IO (ms)"), this));
    delay_ = new QDoubleSpinBox(this);
    delay_->setObjectName("DllTransactionTimeouValue");
    delay_->setDecimals(3);
    // The upper bound is the int32 maximum, matching the clamp in save.
    delay_->setRange(0, 2147483647.0);
    delay_->setToolTip(QStringLiteral("Задержка между пакетами в миллисекундах"));
    row->addWidget(delay_);
    layout->addLayout(row);
    log_ = new QCheckBox(QStringLiteral("Вести  лог  пакетов"), this);
    log_->setObjectName("EnableLogCheckBox");
    log_->setToolTip(QStringLiteral("Файл io5309.log  содержит лог обмена."));
    layout->addWidget(log_);
    auto *run = new QPushButton(QStringLiteral("Сохранить"), this);
    run->setObjectName("ButtonRun");
    // With autoDefault off, Enter in the spin box does not press "Сохранить".
    run->setAutoDefault(false);
    connect(run, &QPushButton::clicked, this, &DllConfigDialog::save);
    layout->addWidget(run);
}

// Loading before the base handler means every opening shows the stored values.
void DllConfigDialog::showEvent(QShowEvent *event) {
    load();
    QDialog::showEvent(event);
}

void DllConfigDialog::load() {
    log_->setChecked(Settings::enableLog() != 0);
    delay_->setValue(Settings::ioDelay());
}

void DllConfigDialog::save() {
    const double v = std::trunc(delay_->value());
    // The value is truncated, then clamped to the int32 range, e.g. 12.75 gives 12.
    int32_t delay = v >= 2147483647.0 ? 2147483647 : v <= 0 ? 0 : static_cast<int32_t>(v);
    int32_t log = log_->isChecked() ? 1 : 0;
    // The library takes the values before Settings stores them.
    setExchangePause(delay);
    setExchangeLog(log != 0);
    Settings::setIODelay(delay);
    Settings::setEnableLog(log);
}

// ---- serial devices ----

QStringList listSerialDevices(const QString &root) {
    QStringList out;
    // Natural order: ttyS2 before ttyS10 (the trailing number compared as a number).
    auto split = [](const QString &n) {
        int i = static_cast<int>(n.size());
        while (i > 0 && n[i - 1].isDigit()) --i;
        // The prefix is compared first and then the number, so "ttyS10" gives ("ttyS",10) and
        // sorts after ("ttyS",2). A name with no trailing digits gets -1, which puts it first
        // among names with that prefix.
        return std::make_pair(n.left(i), n.mid(i).isEmpty() ? -1ll : n.mid(i).toLongLong());
    };
    auto sorted = [&](QStringList l) {
        std::sort(l.begin(), l.end(), [&](const QString &a, const QString &b) { return split(a) < split(b); });
        return l;
    };
    const QDir byId(root + "/serial/by-id");
    // Device nodes are listed only with QDir::System; a missing folder gives an empty list.
    for (const QString &n : sorted(byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)))
        out << byId.absoluteFilePath(n);
    const QDir dev(root);
    // Each pattern is sorted on its own, so all ttyUSB names come before ACM and S names.
    for (const char *pattern : {"ttyUSB*", "ttyACM*", "ttyS*"})
        for (const QString &n : sorted(dev.entryList({QLatin1String(pattern)}, QDir::System | QDir::Files)))
            out << dev.absoluteFilePath(n);
    return out;
}

// ---- TfmUsedComPort ----

namespace {
// Shared by every instance and not touched by load. Starting true, the first click makes it false
// and unchecks all ten boxes.
bool gSelectAll = true;  // set (all selected) when the application starts
}

bool UsedComPortDialog::selectAllState() { return gSelectAll; }

UsedComPortDialog::UsedComPortDialog(QWidget *parent) : QDialog(parent) {
    setObjectName("TfmUsedComPort");
    setWindowTitle(QStringLiteral("COM Порты"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Порт"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Устройство (пусто: по умолчанию)"), this), 0, 1);
    // Row i is port i+1, from COM1 to COM10.
    for (int i = 0; i < 10; ++i) {
        boxes_[i] = new QCheckBox(QStringLiteral("COM%1").arg(i + 1), this);
        boxes_[i]->setObjectName(QStringLiteral("COM%1").arg(i + 1));
        paths_[i] = new QComboBox(this);
        paths_[i]->setObjectName(QStringLiteral("PortPath%1").arg(i + 1));
        paths_[i]->setEditable(true);
        // Editable so a path not in the list can be typed; NoInsert keeps typed text out of the
        // item list.
        paths_[i]->setInsertPolicy(QComboBox::NoInsert);
        paths_[i]->setMinimumWidth(320);
        grid->addWidget(boxes_[i], i + 1, 0);
        grid->addWidget(paths_[i], i + 1, 1);
    }
    layout->addLayout(grid);
    auto *row = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("Сохранить"), this);
    save->setObjectName("ButtonSave");
    toggle_ = new QPushButton(QStringLiteral("Выделить Все"), this);
    toggle_->setObjectName("ButtonSelectAll");
    auto *exit = new QPushButton(QStringLiteral("Выход"), this);
    exit->setObjectName("ButtonExit");
    for (auto *b : {save, toggle_, exit}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    connect(save, &QPushButton::clicked, this, &UsedComPortDialog::save);
    connect(toggle_, &QPushButton::clicked, this, &UsedComPortDialog::toggleAll);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(row);
}

void UsedComPortDialog::showEvent(QShowEvent *event) {
    load();
    QDialog::showEvent(event);
}

void UsedComPortDialog::load() {
    const QStringList devices = listSerialDevices();
    for (int i = 0; i < 10; ++i) {
        boxes_[i]->setChecked(Settings::useCom(i + 1));
        const QString path = Settings::portPath(i + 1);
        paths_[i]->clear();
        // The empty first item lets the user choose the default path.
        paths_[i]->addItem(QString());
        paths_[i]->addItems(devices);
        // Set after the items, so a stored path shows even when its device is absent.
        paths_[i]->setEditText(path);
        const char *now = comGetPortPath(static_cast<uint32_t>(i + 1));
        // When the field is empty, the placeholder shows the path the library currently uses for
        // that port; a null pointer leaves none.
        paths_[i]->lineEdit()->setPlaceholderText(now ? QString::fromLocal8Bit(now) : QString());
    }
}

void UsedComPortDialog::save() {
    for (int i = 0; i < 10; ++i) {
        Settings::setUseCom(i + 1, boxes_[i]->isChecked());
        // Trimming turns a blank entry into an empty path, which means the default.
        Settings::setPortPath(i + 1, paths_[i]->currentText().trimmed());
    }
    // Read back, then hand the flags and the paths to the library.
    for (int i = 0; i < 10; ++i) boxes_[i]->setChecked(Settings::useCom(i + 1));
    pushUsablePorts();
    pushPortPaths();
}

void UsedComPortDialog::toggleAll() {
    gSelectAll = !gSelectAll;
    for (auto *b : boxes_) b->setChecked(gSelectAll);
    toggle_->setText(gSelectAll ? QStringLiteral("Убрать Все") : QStringLiteral("Выделить Все"));
}

}  // namespace pw
