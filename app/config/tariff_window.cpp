/*
 * Shows one transducer's tariff program as a tree in a modal dialog and moves programs between the
 * device, tariff text files and the tree. Each device read goes through refresh: it frees
 * program_, reads it with ipcReadTariff, converts it into device_ and rebuilds the tree through
 * buildView and buildTree. shown_ always holds what the tree displays, which is device_ or a file
 * shown by checkFile. loadFile first reads the device for its table capacities and record sizes,
 * saves the old program as a backup, and only then writes the parsed file. Every device call uses
 * canal_ and address_, which prepare sets before the window opens.
 */
#include "config/tariff_window.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/tariff/tariff_check.h"
#include "config/tariff/tariff_text.h"
#include "config/tariff/tariff_view.h"
#include "shell/services/clock.h"
#include "shell/services/cp1251.h"
#include "shell/services/messages.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"
#include "shell/services/text.h"

namespace pw {
namespace {

// A tariff file is a few kilobytes; anything over this is not one.
constexpr qint64 kMaxTariffFile = 1024 * 1024;

QString utf8(const std::string &text) { return QString::fromStdString(text); }

// Builds the widget items depth first, in the order buildTree gives. A null parent makes the node
// a top-level item of the tree; otherwise it becomes a child of parent.
void addNodes(QTreeWidgetItem *parent, QTreeWidget *tree, const std::vector<tariff::TreeNode> &nodes) {
    for (const tariff::TreeNode &node : nodes) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, utf8(node.text));
        addNodes(item, tree, node.children);
    }
}

// Writes the item, then its children one level deeper. For example, an item "A" with a child "B"
// gives "A\r\n\tB\r\n".
void appendItemLines(QString &out, const QTreeWidgetItem *item, int level) {
    out += QString(level, QLatin1Char('\t')) + item->text(0) + QStringLiteral("\r\n");
    for (int i = 0; i < item->childCount(); ++i) appendItemLines(out, item->child(i), level + 1);
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

}  // namespace

TariffWindow::TariffWindow(Services &services, QWidget *parent) : QDialog(parent), s_(services) {
    setObjectName(QStringLiteral("TfmSetTariff"));
    setWindowTitle(QStringLiteral("Тарифы"));
    setModal(true);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("TTree"));
    tree_->setHeaderLabel(QStringLiteral("Текущие тарифы"));
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->header()->setStretchLastSection(true);
    // Selecting an item also expands it, so moving through the tree with the keys opens each
    // branch it reaches.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem *item, QTreeWidgetItem *) {
        if (item) item->setExpanded(true);
    });

    auto *operations = new QGroupBox(QStringLiteral("Операции"), this);
    // Only these three buttons are kept as members, because refresh disables them while it reads
    // and enables them again afterwards.
    collapse_ = button(operations, "TCollapseButton", QStringLiteral("Свернуть"));
    expand_ = button(operations, "TExpandButton", QStringLiteral("Развернуть"));
    update_ = button(operations, "TUpdateButton", QStringLiteral("Обновить"));
    QPushButton *one = button(operations, "TOneButton", QStringLiteral("Один тариф"));
    QPushButton *load = button(operations, "TLoadButton", QStringLiteral("Загрузить"));
    QPushButton *write = button(operations, "TWriteButton", QStringLiteral("Записать"));
    QPushButton *check = button(operations, "TCheckFileButton", QStringLiteral("Проверить файл"));
    QPushButton *save = button(operations, "TSaveProgramButton", QStringLiteral("Сохранить программу"));
    auto *column = new QVBoxLayout(operations);
    for (QPushButton *b : {collapse_, expand_, update_, one, load, write, check, save}) column->addWidget(b);
    column->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(tree_, 1);
    layout->addWidget(operations);
    resize(720, 420);

    connect(collapse_, &QPushButton::clicked, this, &TariffWindow::collapseAll);
    connect(expand_, &QPushButton::clicked, this, &TariffWindow::expandAll);
    connect(update_, &QPushButton::clicked, this, [this] { refresh(); });
    connect(one, &QPushButton::clicked, this, &TariffWindow::writeOneTariff);
    connect(load, &QPushButton::clicked, this, &TariffWindow::loadFile);
    connect(write, &QPushButton::clicked, this, &TariffWindow::saveTreeReport);
    connect(check, &QPushButton::clicked, this, &TariffWindow::checkFile);
    connect(save, &QPushButton::clicked, this, &TariffWindow::saveProgram);
}

TariffWindow::~TariffWindow() { releaseProgram(); }

void TariffWindow::openTariffs(PortHandle canal, uint16_t address) {
    // The pause object lives until the function returns, so polling stays paused across both the
    // first read and the whole modal session run by exec.
    PollingPause pause(*s_.polling);
    // A failed first read frees what was read and never opens the window.
    if (!prepare(canal, address)) {
        releaseProgram();
        return;
    }
    exec();
}

bool TariffWindow::prepare(PortHandle canal, uint16_t address) {
    canal_ = canal;
    address_ = address;
    releaseProgram();
    return refresh();
}

void TariffWindow::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    s_.ui.place(this, Placement::Beside);
}

void TariffWindow::done(int result) {
    // Closing empties the tree, frees the program and forgets both table sets, so the next prepare
    // starts from nothing.
    tree_->collapseAll();
    tree_->clear();
    releaseProgram();
    shown_ = device_ = {};
    QDialog::done(result);
}

void TariffWindow::releaseProgram() {
    // After the free, program_ is reset to a default TariffProgram, so later reads and frees start
    // from an empty value.
    ipcFreeTariff(&program_);
    program_ = TariffProgram{};
}

bool TariffWindow::supportsTariffs(const QString &unreadableText) {
    SensorType type{};
    // Both failures report through showError and return its result. True comes only from a
    // readable type that passes one of the two model checks.
    if (ipcGetType(canal_, address_, &type) != 1) return s_.ui.showError(unreadableText);
    if (Is5309Model18(&type, 0) != 1 && Is5309Model17Ver10(&type, 10) != 1)
        return s_.ui.showError(QStringLiteral("Устройство не поддерживает тарифы"));
    return true;
}

bool TariffWindow::refresh() {
    s_.ui.pushProgress(QStringLiteral("Чтение тарифов..."));
    // While the read runs, the tree is hidden and emptied and the three tree buttons are disabled.
    // Both branches below enable them and show the tree again.
    for (QPushButton *b : {collapse_, expand_, update_}) b->setEnabled(false);
    tree_->hide();
    tree_->collapseAll();
    tree_->clear();
    releaseProgram();
    shown_ = device_ = {};
    bool ok = false;
    if (supportsTariffs(QStringLiteral("Не могу прочитать тип датчика"))) {
        uint32_t failed = 0;
        ok = ipcReadTariff(canal_, address_, &program_, &failed) == 1;
        // The progress is popped before any error box. On a failed read, whatever ipcReadTariff
        // left in program_ is still converted and shown.
        s_.ui.popProgress();
        if (!ok) s_.ui.showError(msg::journalReadError(failed));
        // What was read is shown, also after a failure.
        device_ = tariff::tablesFromDevice(program_);
        show(device_);
    } else {
        s_.ui.popProgress();
    }
    for (QPushButton *b : {collapse_, expand_, update_}) b->setEnabled(true);
    tree_->show();
    // The result reports only the read itself; openTariffs uses it to decide whether the window
    // opens.
    return ok;
}

void TariffWindow::show(const tariff::TariffTables &tables) {
    // shown_ is updated together with the tree, so shownTables always describes the displayed
    // program.
    shown_ = tables;
    tree_->clear();
    addNodes(nullptr, tree_, tariff::buildTree(tariff::buildView(tables)));
}

QString TariffWindow::treeText() const {
    QString out;
    // The text is built from the widget items rather than from the tables, so it matches what is
    // displayed, including a file shown by checkFile.
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) appendItemLines(out, tree_->topLevelItem(i), 0);
    return out;
}

void TariffWindow::collapseAll() { tree_->collapseAll(); }
void TariffWindow::expandAll() { tree_->expandAll(); }

void TariffWindow::writeOneTariff() {
    // The progress is pushed before the password prompt. Declining the password skips the write
    // but still pops the progress and re-reads the device.
    s_.ui.pushProgress(QStringLiteral("Установка единого тарифа..."));
    uint32_t password = 0;
    if (s_.ui.askPassword(password, QStringLiteral("Пароль на очистку журнала"))) {
        uint32_t failed = 0;
        if (ipcSetOneTariff(canal_, address_, &failed, password) != 1) {
            s_.ui.popProgress();
            s_.ui.showError(msg::journalWriteError(failed));
            // The device may have lost its program: show what it holds now.
            refresh();
            return;
        }
    }
    s_.ui.popProgress();
    refresh();
}

std::optional<QByteArray> TariffWindow::readTariffFile(const QString &path) {
    QFile file(path);
    // A file whose reported size is over 1 MiB is refused before anything is read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxTariffFile) {
        s_.ui.showError(msg::readError(QFileInfo(path).fileName()));
        return std::nullopt;
    }
    // Reading one byte past the limit catches a file that grew after the size check: a result of
    // 1048577 bytes is over 1048576 and is refused like an unreadable file.
    QByteArray bytes = file.read(kMaxTariffFile + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxTariffFile) {
        s_.ui.showError(msg::readError(QFileInfo(path).fileName()));
        return std::nullopt;
    }
    return bytes;
}

bool TariffWindow::writeFile(const QString &path, const QByteArray &bytes) {
    // The parent directory is created first. QSaveFile writes to a temporary file and replaces
    // path only on commit, so a short write or a failed commit leaves an existing file as it was.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return true;
    // True comes only after a full write and a successful commit; on any failure the result of
    // showError is returned.
    return s_.ui.showError(QStringLiteral("Ошибка записи файла: ") + path);
}

bool TariffWindow::saveBackup(const tariff::TariffTables &tables) {
    const auto text = tariff::writeTariffText(tables);
    if (!text) return s_.ui.showError(QStringLiteral("Программа устройства не записывается в файл: индекс больше 99"));
    // The backup name joins the address, as hex2 formats it, with the local date and time, in the
    // form "Tariff-<address>-<yyyyMMdd>-<HHmmss>.txt" in the report directory. Each load therefore
    // keeps its own backup.
    const QString name =
        QStringLiteral("Tariff-%1-%2.txt")
            .arg(hex2(address_), QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    return writeFile(QDir(Settings::reportDir()).filePath(name), QByteArray::fromStdString(*text));
}

void TariffWindow::loadFile() {
    // Read-only files are offered too: a file is only ever read.
    const auto chosen = s_.ui.openFileName(QString(), Settings::reportDir(), QString());
    if (!chosen || chosen->isEmpty()) return;
    const QString path = *chosen;
    if (!supportsTariffs(QStringLiteral("Тип датчика не читается"))) return;

    // The device's program gives each table's capacity and record size.
    releaseProgram();
    uint32_t failed = 0;
    // On a failed read the partial program is shown and the load stops before the file is read.
    if (ipcReadTariff(canal_, address_, &program_, &failed) != 1) {
        s_.ui.showError(msg::journalReadError(failed));
        show(tariff::tablesFromDevice(program_));
        return;
    }
    const tariff::TariffTables previous = tariff::tablesFromDevice(program_);
    std::array<uint16_t, 4> capacities{};
    std::array<uint8_t, 4> recordSizes{};
    // The capacities, record sizes and the power period below are copied out because program_ is
    // freed before the file is parsed, and DeviceProgram needs them for the write.
    for (size_t i = 0; i < 4; ++i) {
        capacities[i] = program_.Tables[i].Capacity;
        recordSizes[i] = program_.Tables[i].RecordSize;
    }
    const uint8_t powerPeriod = program_.PowerPeriod;
    releaseProgram();

    const auto bytes = readTariffFile(path);
    if (!bytes) return;
    const tariff::TariffTables loaded =
        tariff::parseTariffText(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())));
    // The record counts are checked against the device's capacities before checkProgram runs.
    // Either failure ends the load with a message and no write.
    if (const auto journal = tariff::overCapacity(loaded, capacities)) {
        s_.ui.showError(QStringLiteral("Число записей превышает емкость журнала:") + journalName(*journal));
        return;
    }
    if (const auto failure = tariff::checkProgram(loaded)) {
        s_.ui.showError(utf8(failure->message()));
        return;
    }
    // The old program is saved before the password is asked, so even a cancelled load leaves a
    // backup file. A failed backup stops the load.
    if (!saveBackup(previous)) return;

    s_.ui.pushProgress(QStringLiteral("Установка тарифов..."));
    uint32_t password = 0;
    if (!s_.ui.askPassword(password, QStringLiteral("Пароль на очистку журнала"))) {
        s_.ui.popProgress();
        return;
    }
    const tariff::DeviceProgram device(loaded, powerPeriod, recordSizes, capacities);
    // A failed write is only reported; the refresh below still runs, so the tree shows what the
    // device holds after the attempt.
    if (ipcWriteTariff(canal_, address_, &device.program(), password) != 1)
        s_.ui.showError(QStringLiteral("Ошибка записи тарифов"));
    clock::sleep(100);  // the device settles before the refresh reads it back
    s_.ui.popProgress();
    refresh();
}

void TariffWindow::checkFile() {
    // Read-only files are offered too: a file is only ever read.
    const auto chosen = s_.ui.openFileName(QString(), Settings::reportDir(), QString());
    if (!chosen || chosen->isEmpty()) return;
    const QString path = *chosen;
    const auto bytes = readTariffFile(path);
    if (!bytes) return;
    const tariff::TariffTables loaded =
        tariff::parseTariffText(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())));
    // The file is shown even when checkProgram then reports a fault. No device exchange happens
    // here, and device_ keeps the last device read.
    show(loaded);
    if (const auto failure = tariff::checkProgram(loaded)) s_.ui.showError(utf8(failure->message()));
}

void TariffWindow::saveProgram() {
    // This saves device_, the program last read from the device, not shown_. A file displayed by
    // checkFile is therefore never what gets saved.
    const auto text = tariff::writeTariffText(device_);
    if (!text) {
        s_.ui.showError(QStringLiteral("Программа устройства не записывается в файл: индекс больше 99"));
        return;
    }
    const QString suggested = QDir(Settings::reportDir()).filePath(QStringLiteral("Tariff-%1.txt").arg(hex2(address_)));
    const auto path = s_.ui.saveFileName(QString(), suggested, {});
    if (!path || path->isEmpty()) return;
    writeFile(*path, QByteArray::fromStdString(*text));
}

void TariffWindow::saveTreeReport() {
    // The report is rebuilt from the tree widget each time, converted to Windows-1251, and
    // overwrites TreeT.txt in the report directory.
    writeFile(QDir(Settings::reportDir()).filePath(QStringLiteral("TreeT.txt")), toCp1251(treeText()));
}

}  // namespace pw
