// The analog input module window on the simulated line, offscreen:
// opening with the module's mode, the live reading, a mode change and its
// refusal, the thermocouple table to and from the module (with a spoilt
// block and the maker flag), the table files, and the checks that keep a
// bad table from going out.
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <string>

#include "devsim/modules/analog_input.h"
#include "io5309_protocol.h"
#include "modules/analog_input/analog_input_window.h"
#include "modules/analog_input/thermocouple_table.h"
#include "modules/engine/status_indicator.h"
#include "shell/services/messages.h"
#include "support/app_test_support.h"

using namespace pw;

namespace {
// Address of the only module the tests open; module() and framesOf() look the simulated device and
// its received frames up by this address.
constexpr uint16_t kModule = 0x13;  // the demo line's 7310

// Stops the whole test run with qFatal when no push button has that object name, so a renamed
// button fails loudly instead of handing a null pointer to a later click.
QPushButton *buttonOf(QWidget &w, const char *name) {
    auto *b = w.findChild<QPushButton *>(QLatin1String(name));
    if (!b) qFatal("no button %s", name);
    return b;
}

QString labelText(QWidget &w, const char *name) {
    auto *l = w.findChild<QLabel *>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<none>");
}

// The spy is created before the click so that a jobEnded emitted while the click is still running
// is not lost. The result is false when no job ends within 30 seconds.
bool clickAndWait(ModuleDialog &w, QAbstractButton *button) {
    QSignalSpy ended(&w, &ModuleDialog::jobEnded);
    button->click();
    return ended.wait(30000);
}
}  // namespace

// Each test slot builds its own simulated line and window. init and cleanup give every slot fresh
// settings and services and close the canal, so no state carries from one slot to the next.
class TestAnalogInput : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> services_;
    std::unique_ptr<pwtest::SimLine> line_;
    // Stays invalid until startLine opens the canal, and cleanup closes it only when it was
    // opened; a test that closes the canal itself must also set it back to invalid.
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    // Holds the CSV and table files the tests write. QTemporaryDir removes the directory when the
    // test object is destroyed.
    QTemporaryDir dir_;

    // Opens the simulated line on port 1 with the demo profile, then a direct canal on that port
    // at 9600. A QVERIFY failure here only returns from this helper, so the calling test carries
    // on with an invalid canal.
    void startLine() {
        line_ = std::make_unique<pwtest::SimLine>(1, devsim::demoProfile());
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, 80);
    }
    devsim::Line &line() { return line_->line(); }
    // Null when the device at kModule is missing or is not an analog input module.
    devsim::AnalogInputModule *module() { return dynamic_cast<devsim::AnalogInputModule *>(line().device(kModule)); }
    // Counts the journal frames with this command that were sent to kModule. Tests call
    // clearJournal first so that the count covers a single transfer.
    size_t framesOf(uint8_t command) {
        const auto frames = line().journal();
        return static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [&](const devsim::ReceivedFrame &f) {
            return f.command == command && f.address == kModule;
        }));
    }
    // openModule returning false means the window refused at once and no openingEnded will come.
    // Otherwise the result is the success flag carried by the first openingEnded, with a 10 second
    // limit.
    bool open(AnalogInputWindow &w) {
        QSignalSpy ended(&w, &ModuleWindow::openingEnded);
        if (!w.openModule(canal_, kModule)) return false;
        return ended.wait(10000) && ended.first().first().toBool();
    }
    // A table in the grid: value n = 120 n - 500 microvolts, start -10, step 4.
    static void fillTable(AnalogInputWindow &w, const QString &name) {
        // Clears any previous table first, so that every cell fillTable does not set stays empty.
        w.newTable();
        // Worked values: cell 0 holds -500, cell 3 holds -140 and cell 255 holds 30100. All of
        // them fit the module's code, so a spoilt write can only come from the reply filters.
        for (int n = 0; n < thermo::Values; ++n) w.setCellValue(n, 120 * n - 500);
        w.findChild<QSpinBox *>(QStringLiteral("TStart"))->setValue(-10);
        w.findChild<QSpinBox *>(QStringLiteral("TStep"))->setValue(4);
        w.findChild<QLineEdit *>(QStringLiteral("EditTableName"))->setText(name);
    }
    QStringList errors() const { return services_->backend.errors(); }

private slots:
    // factoryMode is cleared here and again in cleanup, so a table written "as the maker's" in one
    // test cannot carry into the next.
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        services_ = std::make_unique<pwtest::ScriptedServices>();
        services().factoryMode = false;
    }
    // The canal is closed before the simulated line it talks to is destroyed; services and
    // settings go last.
    void cleanup() {
        services().factoryMode = false;
        if (canal_ != IO5309_INVALID_HANDLE) comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        line_.reset();
        services_.reset();
        settings_.reset();
    }

    void opensWithTheModulesMode() {
        startLine();
        AnalogInputWindow w(services());
        QVERIFY(open(w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Аналоговый ввод VX7310, Версия 1.5, Серийный номер 7310"));
        QCOMPARE(w.checkedMode(), uint8_t{1});
        QCOMPARE(w.confirmedMode(), uint8_t{1});
        // The reset button stays disabled until reading starts; pollingShowsTheValue shows it
        // enabled during a reading.
        QVERIFY(!buttonOf(w, "ResetButton")->isEnabled());
        w.close();
        // The mode read fails: the configuration read error, no window.
        line().addReplyFilter({IO5309_7310_GET_MODE, 1, devsim::Fault::Silence});
        // The same window object opens a second time after close. This time the first reply to the
        // mode read is withheld, so the opening fails and reports the configuration read error for
        // this type and address.
        QVERIFY(!open(w));
        QCOMPARE(errors(), QStringList{msg::configReadError(0x7310, kModule)});
        QVERIFY(!w.isVisible());
    }

    void pollingShowsTheValue() {
        startLine();
        // In the mode the module opens with, a signal of 2 500 000 is shown as "2.500 V" on the
        // "Режим 10 V" range.
        module()->setSignal(2'500'000);
        AnalogInputWindow w(services());
        QVERIFY(open(w));
        // The spy exists before the run click, so the first readingShown cannot be missed.
        QSignalSpy shown(&w, &AnalogInputWindow::readingShown);
        buttonOf(w, "RunButton")->click();
        QVERIFY(shown.wait(10000));
        QCOMPARE(labelText(w, "Data"), QStringLiteral("Напряжение:      2.500 V"));
        QCOMPARE(labelText(w, "LMode"), QStringLiteral("Режим 10 V"));
        QCOMPARE(services_->view.panels[2], QStringLiteral("ВХ 7310"));
        QVERIFY(!buttonOf(w, "ResetUsoButton")->isEnabled());
        QVERIFY(buttonOf(w, "ResetButton")->isEnabled());
        // A second click stops the reading. The button text returns to "Читать", the reading label
        // is blanked, and the reset buttons swap enabled states again.
        buttonOf(w, "RunButton")->click();
        QCOMPARE(buttonOf(w, "RunButton")->text(), QStringLiteral("Читать"));
        QCOMPARE(labelText(w, "Data"), QString());
        QVERIFY(buttonOf(w, "ResetUsoButton")->isEnabled());
        w.close();
    }

    void modeChangeAndRefusal() {
        startLine();
        AnalogInputWindow w(services());
        QVERIFY(open(w));
        auto *mv20 = w.findChild<QRadioButton *>(QStringLiteral("rMODE_ADC_20MV"));
        QVERIFY(clickAndWait(w, mv20));
        // Choosing rMODE_ADC_20MV puts the module in mode 8, and the window takes 8 as its
        // confirmed mode only after reading it back.
        QCOMPARE(module()->mode(), uint8_t{8});
        QCOMPARE(w.confirmedMode(), uint8_t{8});
        const std::vector<uint32_t> waits = pwtest::Waits::list();
        // pwtest::Waits records every pause the window asks for. Exactly one pause of 2000 means
        // the mode change waited once before its read-back.
        QVERIFY(std::count(waits.begin(), waits.end(), 2000u) == 1);  // the module's time to switch
        QVERIFY(errors().isEmpty());
        // The module reads back another mode: the message, the button back.
        line().addReplyFilter({IO5309_7310_GET_MODE, 1, std::nullopt, 0, devsim::ByteChange::Set, 0, 1});
        QVERIFY(clickAndWait(w, w.findChild<QRadioButton *>(QStringLiteral("rMODE_ADC_5V"))));
        QCOMPARE(errors(), QStringList{QStringLiteral("Режим не установлен")});
        QCOMPARE(w.checkedMode(), uint8_t{8});
        QVERIFY(mv20->isChecked());
        // No answer to the read-back.
        services_->backend.clear();
        line().addReplyFilter({IO5309_7310_GET_MODE, 1, devsim::Fault::Silence});
        QVERIFY(clickAndWait(w, w.findChild<QRadioButton *>(QStringLiteral("rMODE_ADC_THERMO"))));
        QCOMPARE(errors(), QStringList{QStringLiteral("Режим не установлен, датчик не ответил")});
        QCOMPARE(w.checkedMode(), uint8_t{8});
        w.close();
    }

    void tableRoundTripThroughTheModule() {
        startLine();
        AnalogInputWindow w(services());
        QVERIFY(open(w));
        fillTable(w, QStringLiteral("K2"));
        // Writing goes through ButtonSetTableSensor and clickAndWait. The table must be loaded and
        // not marked as the maker's, because factoryMode is off.
        QVERIFY(clickAndWait(w, buttonOf(w, "ButtonSetTableSensor")));
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(u'|')));
        QVERIFY(module()->tableLoaded());
        QVERIFY(!module()->tableByMaker());
        // The module stores codes, not microvolts: cell 3 holds -140 µV, which codeOfMicrovolts
        // turns into the code expected here.
        QCOMPARE(module()->tableCode(3), int16_t(thermo::codeOfMicrovolts(120 * 3 - 500)));
        // A progress depth of 0 means every progress step the transfer opened was closed again.
        QCOMPARE(services().ui.progress().depth(), 0);
        QVERIFY(w.findChild<QGroupBox *>(QStringLiteral("BoxSetTable"))->isVisibleTo(&w));

        // The grid is emptied (cell 3 is EmptyCell) so that the values seen after BTableRead can
        // only have come from the module.
        w.newTable();
        QCOMPARE(w.cellValue(3), thermo::EmptyCell);
        QVERIFY(clickAndWait(w, buttonOf(w, "BTableRead")));
        // The expected value goes microvolts → code → microvolts, because the conversion may not
        // return the exact value that was typed. Cells 0, 3, 100 and 255 cover both ends and the
        // middle.
        for (int n : {0, 3, 100, 255})
            QCOMPARE(w.cellValue(n), thermo::microvoltsOfCode(int16_t(thermo::codeOfMicrovolts(120 * n - 500))));
        QCOMPARE(w.findChild<QSpinBox *>(QStringLiteral("TStart"))->value(), -10);
        QCOMPARE(w.findChild<QSpinBox *>(QStringLiteral("TStep"))->value(), 4);
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("EditTableName"))->text(), QStringLiteral("K2"));

        // The curve: one point a filled cell.
        w.plotTable();
        QVERIFY(w.plotWindow() && w.plotWindow()->isVisible());
        w.plotWindow()->close();
        // The table as CSV.
        services_->backend.answerFile(dir_.filePath(QStringLiteral("table")));
        QVERIFY(w.exportTableCsv());
        QFile csv(dir_.filePath(QStringLiteral("table.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Counts CRLF line ends in the export, so any change to the CSV layout changes this
        // number.
        QCOMPARE(csv.readAll().count("\r\n"), 257);

        // In factory mode the table goes in as the maker's.
        services().factoryMode = true;
        QVERIFY(clickAndWait(w, buttonOf(w, "ButtonSetTableSensor")));
        QVERIFY(module()->tableByMaker());
        w.close();
    }

    void spoiltBlockStopsTheTransfer() {
        startLine();
        AnalogInputWindow w(services());
        QVERIFY(open(w));
        fillTable(w, QStringLiteral("K3"));
        // Clearing the journal makes framesOf count only the frames of this transfer.
        line().clearJournal();
        // Block 5's read-back is the sixth reply to the read command.
        line().addReplyFilter({IO5309_7310_READ_TABLE, 6, std::nullopt, 0, devsim::ByteChange::Xor, 0, 1});
        QVERIFY(clickAndWait(w, buttonOf(w, "ButtonSetTableSensor")));
        QCOMPARE(errors(), QStringList{QStringLiteral("Чтение  блока данных не адекватно записи")});
        // Each block is written and then read back before the next one. The mismatch on block 5
        // stops the transfer, so neither the parameters nor TABLE_END are sent.
        QCOMPARE(framesOf(IO5309_7310_WRITE_TABLE), size_t{6});  // blocks 0 to 5, no parameters
        QCOMPARE(framesOf(IO5309_7310_TABLE_END), size_t{0});
        QCOMPARE(services().ui.progress().depth(), 0);
        QVERIFY(buttonOf(w, "RunButton")->isEnabled());  // the controls came back
        w.close();
    }

    void badTablesDoNotGoOut() {
        startLine();
        AnalogInputWindow w(services());
        QVERIFY(open(w));
        // "НЕТ" is refused with the same message as an empty name.
        const struct {
            QString name;
            int step;
            QString message;
        } cases[] = {
            {QStringLiteral("НЕТ"), 4, QStringLiteral("Введите имя таблицы")},
            {QString(), 4, QStringLiteral("Введите имя таблицы")},
            {QStringLiteral("ABCDEF"), 4, QStringLiteral("Имя таблицы не более 5 символов !")},
            {QStringLiteral("K"), 0, QStringLiteral("Неверен шаг температуры")},
        };
        for (const auto &c : cases) {
            // fillTable sets the step back to 4 on every pass; the case's own step is applied
            // afterwards, so only the fourth case has a bad step.
            fillTable(w, c.name);
            w.findChild<QSpinBox *>(QStringLiteral("TStep"))->setValue(c.step);
            services_->backend.clear();
            // Each refusal happens before any file dialog; fileDialogsShown stays empty.
            QVERIFY(!w.saveTable());
            QCOMPARE(errors(), QStringList{c.message});
            QVERIFY(services_->backend.fileDialogsShown.isEmpty());
        }
        QCOMPARE(w.findChild<QSpinBox *>(QStringLiteral("TStep"))->maximum(), 255);
        // A value whose code needs more than 16 bits: named by row and
        // column, nothing written.
        fillTable(w, QStringLiteral("K4"));
        // 90000 µV needs a code wider than 16 bits. The error names the cell by its row and column
        // in the grid, and writeTable sends no WRITE_TABLE frame.
        w.setCellValue(5, 90000);
        services_->backend.clear();
        line().clearJournal();
        // Called directly without waiting: the check refuses at once, so no job starts.
        w.writeTable();
        QCOMPARE(errors().size(), 1);
        QVERIFY(errors().first().contains(QStringLiteral("строка 2, столбец 2")));
        QCOMPARE(framesOf(IO5309_7310_WRITE_TABLE), size_t{0});
        // The same value does not fit a file either.
        services_->backend.clear();
        // saveTable runs the same range check, so the out-of-range cell blocks the file as well.
        QVERIFY(!w.saveTable());
        QVERIFY(errors().first().contains(QStringLiteral("строка 2, столбец 2")));
        // A typo in a cell: an input alert, the cell empty.
        auto *grid = w.findChild<QTableWidget *>(QStringLiteral("TableData"));
        // Typing into the grid item runs the window's cell check at once. The text "12a" raises an
        // input alert, empties the item and leaves cell 0 as EmptyCell, which shows this item
        // holds cell 0.
        grid->item(1, 1)->setText(QStringLiteral("12a"));
        QVERIFY(services().ui.alertActive());
        QCOMPARE(grid->item(1, 1)->text(), QString());
        QCOMPARE(w.cellValue(0), thermo::EmptyCell);
        w.close();
    }

    void tableFiles() {
        startLine();
        AnalogInputWindow w(services());
        QVERIFY(open(w));
        fillTable(w, QStringLiteral("T1"));
        // 32000 is the one value that differs from the formula, so the load below can be checked
        // against it.
        w.setCellValue(7, 32000);
        const QString path = dir_.filePath(QStringLiteral("table"));
        services_->backend.answerFile(path);
        QVERIFY(w.saveTable());
        QFile file(path + QStringLiteral(".tnt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        // The file is 524 bytes: the 12 bytes compared next plus 512 more.
        QCOMPARE(bytes.size(), 524);
        QCOMPARE(bytes.left(12), QByteArray("\x01\x56\x23\x87\xF6\x04T1\0\0\0\0", 12));

        w.newTable();
        services_->backend.answerFile(path + QStringLiteral(".tnt"));
        QVERIFY(w.loadTable());
        QCOMPARE(w.cellValue(7), 32000);
        // 120 × 255 − 500 = 30100 comes back unchanged in the last cell.
        QCOMPARE(w.cellValue(255), 120 * 255 - 500);
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("EditTableName"))->text(), QStringLiteral("T1"));
        QCOMPARE(w.findChild<QSpinBox *>(QStringLiteral("TStart"))->value(), -10);

        // A read-only file opens; a short one changes nothing.
        QFile short_(dir_.filePath(QStringLiteral("short.tnt")));
        QVERIFY(short_.open(QIODevice::WriteOnly));
        short_.write(bytes.left(100));
        short_.close();
        short_.setPermissions(QFileDevice::ReadOwner);
        services_->backend.answerFile(short_.fileName());
        // The short file is refused with "Невозможно прочитать Файл", and the grid keeps the
        // earlier table (cell 7 still 32000).
        QVERIFY(!w.loadTable());
        QCOMPARE(errors(), QStringList{QStringLiteral("Невозможно прочитать Файл")});
        QCOMPARE(w.cellValue(7), 32000);
        // The complete file, made read-only, still loads; loading needs only read access.
        QFile::setPermissions(path + QStringLiteral(".tnt"), QFileDevice::ReadOwner);
        services_->backend.answerFile(path + QStringLiteral(".tnt"));
        QVERIFY(w.loadTable());
        w.close();
    }
};

QTEST_MAIN(TestAnalogInput)
#include "tst_analog_input.moc"
