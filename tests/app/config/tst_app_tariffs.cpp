// The tariff window on the simulated line: the demo program, loading a
// file (frames in order, the backup, the tree), the refusals before any
// exchange, the single-tariff program, a write failing part way, the tree
// report and the files it reads and writes.
#include <QDir>
#include <QFile>
#include <QTreeWidget>
#include <clocale>

#include "config/tariff_window.h"
#include "devsim/transducer.h"
#include "io5309_protocol.h"
#include "shell/services/cp1251.h"
#include "support/app_test_support.h"

namespace {

// The profile has 0x17 with soft 10 at address 1, 0x18 at address 2, and 0x17 with soft 9 at
// address 3. Address 3 is the one refused as having no tariffs, and a profile that fails to parse
// aborts the run.
devsim::LineProfile testProfile() {
    auto p = devsim::parseProfile(R"(
transducer 01 9600 model=0x17 version=3 revision=1 soft=10 serial=1701
transducer 02 9600 model=0x18 version=3 revision=1 soft=10 serial=1801
transducer 03 9600 model=0x17 version=3 revision=1 soft=9 serial=1709
)");
    if (!p) qFatal("profile");
    return *p;
}

// The program has four zones, one scheme, two seasons ending 31-03 and 31-12, and one exceptional
// day in 2008. Each line ends with CR LF, as in the backups and saved programs checked below.
const char kTwoDays[] =
    "ZONE=07:00 02 0\r\nZONE=23:59 01 100\r\nZONE=12:00 01 0\r\nZONE=23:59 02 0\r\n"
    "SCHEME=00 02 02\r\nSEASON=31-03 00\r\nSEASON=31-12 00\r\nDAYEX=01-01-2008 2\r\n";

}  // namespace

class TestTariffs : public QObject {
    Q_OBJECT
private slots:
    // The C locale is set to Russian UTF-8 for the whole run. If that locale is not installed,
    // setlocale returns null and the locale stays unchanged.
    void initTestCase() { std::setlocale(LC_ALL, "ru_RU.UTF-8"); }
    void init();
    void cleanup();
    void opensWithTheDemoProgram();
    void deviceWithoutTariffs();
    void loadWritesTheFileInOrder();
    void refusalsSendNoWrite_data();
    void refusalsSendNoWrite();
    void unreadableAndOversizedFiles();
    void singleTariff();
    void writeFailingPartWayShowsWhatTheDeviceHolds();
    void replyLostMidWrite();
    void treeReportAndSavedProgram();
    void checkFileWithoutExchange();

private:
    PortHandle canal() { return pw::services().canal.handle(); }
    QString writeFile(const QString &name, const QByteArray &bytes);
    std::vector<devsim::ReceivedFrame> writeFrames();
    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::SimLine> line_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<pw::TariffWindow> window_;
};

// Reports and backups go into the temporary directory. The services' canal is reopened on the new
// simulated line before the window is built on it.
void TestTariffs::init() {
    settings_ = std::make_unique<pwtest::TempSettings>();
    line_ = std::make_unique<pwtest::SimLine>(1, testProfile());
    s_ = std::make_unique<pwtest::ScriptedServices>();
    dir_ = std::make_unique<QTemporaryDir>();
    pw::Settings::setReportDir(dir_->filePath("reports"));
    QVERIFY(pw::services().canal.reopen());
    window_ = std::make_unique<pw::TariffWindow>(pw::services());
}

void TestTariffs::cleanup() {
    // The window is destroyed before the services and the line it uses, and the temporary
    // directory goes after them.
    window_.reset();
    s_.reset();
    line_.reset();
    dir_.reset();
    settings_.reset();
}

QString TestTariffs::writeFile(const QString &name, const QByteArray &bytes) {
    const QString path = dir_->filePath(name);
    QFile f(path);
    // A file that cannot be created aborts the run. The file is closed when f goes out of scope,
    // before the caller uses the path.
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

// The frames that change the device: configuration writes, journal clears
// and table appends.
std::vector<devsim::ReceivedFrame> TestTariffs::writeFrames() {
    std::vector<devsim::ReceivedFrame> out;
    for (const auto &f : line_->line().journal())
        if (f.command == IO5309_CMD_SET_CONFIG || f.command == IO5309_CMD_CLEAR_JOURNAL ||
            f.command == IO5309_CMD_WRITE_JOURNAL)
            out.push_back(f);
    return out;
}

void TestTariffs::opensWithTheDemoProgram() {
    // Device 1 holds the demo program: seven zones, the first ending at hour 6, and three seasons.
    // There are no errors and no progress left shown.
    QVERIFY(window_->prepare(canal(), 1));
    const auto &t = window_->shownTables();
    QCOMPARE(t.zones.size(), size_t(7));
    QCOMPARE(t.zones.front().EndHour, uint8_t(6));  // the written order
    QCOMPARE(t.seasons.size(), size_t(3));
    const QString text = window_->treeText();
    QVERIFY(text.startsWith(QStringLiteral("Тарифный сезон N01, активен до 31 Марта\r\n")));
    QVERIFY(text.contains(
        QStringLiteral("\t\t\tЗона: Тариф N01, Длительность: 07:00 - 23:00,Лимит мощности: 15000.0 Ватт\r\n")));
    QVERIFY(text.contains(QStringLiteral("Линейка активных тарифов\r\n\t1, 2\r\n")));
    QVERIFY(s_->backend.errors().isEmpty());
    QCOMPARE(s_->view.progressVisible, false);
    // A node expands when it is selected.
    auto *tree = window_->findChild<QTreeWidget *>("TTree");
    QVERIFY(tree);
    // Selecting the second top-level item must expand it.
    tree->setCurrentItem(tree->topLevelItem(1));
    QVERIFY(tree->topLevelItem(1)->isExpanded());
}

void TestTariffs::deviceWithoutTariffs() {
    // Address 3 is refused with the no-tariffs message, and nothing is shown.
    QVERIFY(!window_->prepare(canal(), 3));
    QCOMPARE(s_->backend.errors(), QStringList{QStringLiteral("Устройство не поддерживает тарифы")});
    QVERIFY(window_->shownTables().zones.empty());
}

void TestTariffs::loadWritesTheFileInOrder() {
    QVERIFY(window_->prepare(canal(), 1));
    const QString path = writeFile("two-days.txt", kTwoDays);
    // The file is left readable only by its owner; loading reads it without writing to it.
    QFile::setPermissions(path, QFileDevice::ReadOwner);  // a read-only file loads
    s_->backend.answerFile(path);
    s_->backend.answerPrompt("0");
    line_->line().clearJournal();
    window_->loadFile();
    QVERIFY2(s_->backend.errors().isEmpty(), qPrintable(s_->backend.errors().join('\n')));
    QCOMPARE(s_->backend.fileDialogsShown.size(), 1);
    // The file dialog opens in the report directory with a single empty filter. The one password
    // prompt asks for the journal-clear password.
    QCOMPARE(s_->backend.fileDialogsShown[0].dir, pw::Settings::reportDir());
    QCOMPARE(s_->backend.fileDialogsShown[0].filters, QStringList{QString()});  // no filter
    QCOMPARE(s_->backend.promptsShown.size(), 1);
    QCOMPARE(s_->backend.promptsShown[0].title, QStringLiteral("Пароль на очистку журнала"));

    // Number of tariffs (selector 8), power period (4), then each table
    // cleared and appended, then the accumulation journals cleared.
    const auto frames = writeFrames();
    std::vector<std::pair<int, int>> seen;  // command, byte 0
    for (const auto &f : frames) seen.emplace_back(f.command, f.params[0]);
    std::vector<std::pair<int, int>> expected = {{43, 8}, {43, 4}, {29, 2}, {42, 2},  {29, 3},  {42, 3},
                                                 {42, 3}, {29, 6}, {42, 6}, {29, 7},  {42, 7},  {42, 7},
                                                 {42, 7}, {42, 7}, {29, 9}, {29, 10}, {29, 11}, {29, 12}};
    // The zone table, 7, gets four appends for the file's four ZONE lines.
    QCOMPARE(seen, expected);
    // The tree shows what the device now holds.
    QCOMPARE(window_->shownTables().zones.size(), size_t(4));
    // The exceptional day of 01-01-2008 is held with the two-digit year 8.
    QCOMPARE(window_->shownTables().days.at(0).Year, uint8_t(8));
    // The previous program was saved first.
    const QStringList backups = QDir(pw::Settings::reportDir()).entryList({"Tariff-01-*.txt"});
    QCOMPARE(backups.size(), 1);
    QFile backup(QDir(pw::Settings::reportDir()).filePath(backups[0]));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QVERIFY(backup.readAll().startsWith("ZONE=06:59 02 0\r\nZONE=22:59 01 150000\r\n"));
}

void TestTariffs::refusalsSendNoWrite_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("answerPassword");
    QTest::addColumn<QString>("error");
    QByteArray seventeen = "ZONE=23:59 01 0\r\nSCHEME=00 00 00\r\n";
    for (int i = 0; i < 16; ++i) seventeen += "SEASON=01-01 00\r\n";
    seventeen += "SEASON=31-12 00\r\n";
    // Seventeen SEASON lines exceed the season journal's capacity. Tariff 13 breaks the limit of
    // 12. With no answer queued, the password prompt is cancelled and no error is shown. In every
    // case no write frame reaches the device.
    QTest::newRow("over capacity") << seventeen << true
                                   << QStringLiteral("Число записей превышает емкость журнала:Тарифный журнал сезонов");
    QTest::newRow("broken rule") << QByteArray("ZONE=07:00 13 0 ZONE=23:59 01 0 SCHEME=00 00 00 SEASON=31-12 00")
                                 << true << QStringLiteral("Тариф  больше:12  Зона:0");
    QTest::newRow("password cancelled") << QByteArray(kTwoDays) << false << QString();
}

void TestTariffs::refusalsSendNoWrite() {
    QFETCH(QByteArray, text);
    QFETCH(bool, answerPassword);
    QFETCH(QString, error);
    QVERIFY(window_->prepare(canal(), 1));
    s_->backend.answerFile(writeFile("program.txt", text));
    if (answerPassword) s_->backend.answerPrompt("0");
    line_->line().clearJournal();
    window_->loadFile();
    QCOMPARE(s_->backend.errors(), error.isEmpty() ? QStringList() : QStringList{error});
    QVERIFY(writeFrames().empty());
    QCOMPARE(s_->view.progressVisible, false);
}

void TestTariffs::unreadableAndOversizedFiles() {
    QVERIFY(window_->prepare(canal(), 1));
    s_->backend.answerFile(dir_->filePath("missing.txt"));
    window_->loadFile();
    // A missing file and a file one byte over 1 MiB are both reported as read errors under their
    // own names, and neither is written.
    s_->backend.answerFile(writeFile("huge.txt", QByteArray(1024 * 1024 + 1, ' ')));
    window_->loadFile();
    QCOMPARE(s_->backend.errors(), (QStringList{QStringLiteral("Ошибка операции чтения: missing.txt"),
                                                QStringLiteral("Ошибка операции чтения: huge.txt")}));
    QVERIFY(writeFrames().empty());
}

void TestTariffs::singleTariff() {
    QVERIFY(window_->prepare(canal(), 2));
    // Device 2 is given the single-tariff program, after which it holds one zone and one season.
    s_->backend.answerPrompt("0");
    window_->writeOneTariff();
    QVERIFY(s_->backend.errors().isEmpty());
    QCOMPARE(window_->shownTables().zones.size(), size_t(1));
    QCOMPARE(window_->treeText().count(QStringLiteral("Тарифный сезон")), 1);
    // A cancelled password still refreshes, and writes nothing.
    line_->line().clearJournal();
    // No password is queued, so the prompt is cancelled. The tables are still read again, and
    // nothing is written.
    window_->writeOneTariff();
    QVERIFY(writeFrames().empty());
    QCOMPARE(window_->shownTables().zones.size(), size_t(1));
}

void TestTariffs::writeFailingPartWayShowsWhatTheDeviceHolds() {
    QVERIFY(window_->prepare(canal(), 1));
    // The zone table keeps a record through its clear: the write stops there.
    auto *device = dynamic_cast<devsim::Transducer *>(line_->line().device(1));
    QVERIFY(device);
    device->leaveOnClear(7, 1);
    s_->backend.answerFile(writeFile("two-days.txt", kTwoDays));
    s_->backend.answerPrompt("0");
    window_->loadFile();
    // The zone table's clear leaves one record, so the write stops with the tariff write error
    // after the seasons and schemes are already on the device.
    QCOMPARE(s_->backend.errors(), QStringList{QStringLiteral("Ошибка записи тарифов")});
    // Seasons and schemes were written before the failure; the tree shows them.
    const auto &t = window_->shownTables();
    QCOMPARE(t.seasons.size(), size_t(2));
    QCOMPARE(t.schemes.size(), size_t(1));
    QCOMPARE(t.schemes[0].Saturday, uint8_t(2));
}

void TestTariffs::replyLostMidWrite() {
    QVERIFY(window_->prepare(canal(), 1));
    s_->backend.answerFile(writeFile("two-days.txt", kTwoDays));
    s_->backend.answerPrompt("0");
    // Journal information replies of the load: four for the read of the
    // device's program, then two for each table (after its clear, before its
    // appends). The one before the scheme appends is lost.
    devsim::ReplyFilter lost;
    lost.command = IO5309_CMD_JOURNAL_INFO;
    lost.record = 10;
    lost.fault = devsim::Fault::Silence;
    line_->line().addReplyFilter(lost);
    window_->loadFile();
    QCOMPARE(s_->backend.errors(), QStringList{QStringLiteral("Ошибка записи тарифов")});
    // Exceptional days and seasons are the file's; the schemes were cleared
    // and never written; the zones are still the old ones.
    const auto &t = window_->shownTables();
    QCOMPARE(t.days.size(), size_t(1));
    QCOMPARE(t.seasons.size(), size_t(2));
    QVERIFY(t.schemes.empty());
    QCOMPARE(t.zones.size(), size_t(7));
    QVERIFY(window_->treeText().contains(QStringLiteral("Тарифный сезон N02, активен до 31 Декабря")));
}

void TestTariffs::treeReportAndSavedProgram() {
    QVERIFY(window_->prepare(canal(), 1));
    window_->saveTreeReport();
    // The tree report is TreeT.txt in the report directory, holding the tree text converted to
    // Windows-1251.
    QFile report(QDir(pw::Settings::reportDir()).filePath("TreeT.txt"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray bytes = report.readAll();
    QCOMPARE(bytes, pw::toCp1251(window_->treeText()));
    // "\t\tРабочий день\r\n" in Windows-1251.
    QVERIFY(bytes.contains(QByteArray::fromHex("0909d0e0e1eef7e8e920e4e5edfc0d0a")));
    QVERIFY(bytes.contains("15000.0"));

    // saveProgram writes the device's program in the format that loadFile reads: the demo's first
    // zone, then a scheme line followed by the first season line.
    s_->backend.answerFile(dir_->filePath("saved.txt"));
    window_->saveProgram();
    QFile saved(dir_->filePath("saved.txt"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray program = saved.readAll();
    QVERIFY(program.startsWith("ZONE=06:59 02 0\r\n"));
    QVERIFY(program.contains("SCHEME=04 03 03\r\nSEASON=31-03 00\r\n"));

    // A folder that cannot be written is reported with the path.
    pw::Settings::setReportDir(QStringLiteral("/proc/phasewarden-none"));
    window_->saveTreeReport();
    QCOMPARE(s_->backend.errors(),
             QStringList{QStringLiteral("Ошибка записи файла: /proc/phasewarden-none/TreeT.txt")});
}

void TestTariffs::checkFileWithoutExchange() {
    QVERIFY(window_->prepare(canal(), 1));
    // checkFile only parses the file: nothing reaches the line and the season error is reported.
    // Yet the shown tables now hold the file's two zones, not the device's seven.
    s_->backend.answerFile(writeFile("check.txt", "ZONE=07:00 01 0 ZONE=23:59 01 0 SCHEME=00 00 00 SEASON=31-03 00"));
    line_->line().clearJournal();
    window_->checkFile();
    QVERIFY(line_->line().journal().empty());
    QCOMPARE(s_->backend.errors(), QStringList{QStringLiteral("Сезон не входит в год Сезон:0")});
    QCOMPARE(window_->shownTables().zones.size(), size_t(2));
}

QTEST_MAIN(TestTariffs)
#include "tst_app_tariffs.moc"
