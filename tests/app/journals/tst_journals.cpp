// The journals windows on the simulated line, offscreen: the viewer reads,
// stops, fails with its texts, clears, saves and prints its report and
// writes CSV through the save dialog; the chooser names the
// device; the curve form reads whole blocks, draws, writes "Curve.txt" and
// stops when it closes; the stop configuration reads, writes and refuses.
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>

#include "devsim/transducer.h"
#include "journals/curve_window.h"
#include "journals/journal_windows.h"
#include "journals/journals.h"
#include "journals/stop_curve_window.h"
#include "shell/services/cp1251.h"
#include "shell/services/menu_items.h"
#include "shell/services/rtf_writer.h"
#include "support/app_test_support.h"
#include "support/menu_host_double.h"

using namespace pw;

// Qt test class: each test gets new temporary settings, scripted services, a simulated line and a
// port opened at 9600 with an 80 ms timeout constant; reports_ is made once with the object and
// its files outlive single tests.
class TestJournals : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> services_;
    std::unique_ptr<pwtest::SimLine> line_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    QTemporaryDir reports_;

    // On failure it only warns and returns a zeroed type, so a later comparison shows the fault.
    SensorType typeOf(uint16_t address) {
        SensorType t{};
        if (ipcGetType(canal_, address, &t) != 1) qWarning("no identity at %d", address);
        return t;
    }
    // Casts the line's device to the simulated Transducer, so tests reach its controls and
    // journals.
    devsim::Transducer &device(uint8_t address) {
        return *dynamic_cast<devsim::Transducer *>(line_->line().device(address));
    }
    // Waits up to 20 s for one emission; the spy is created only after the call that starts the
    // job.
    static bool waitFor(QObject *sender, const char *signal) {
        QSignalSpy spy(sender, signal);
        return spy.wait(20000);
    }

private slots:
    // Services and line come before the port is opened, and the report directory points into
    // reports_, so dialogs and written files are checked there.
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        services_ = std::make_unique<pwtest::ScriptedServices>();
        line_ = std::make_unique<pwtest::SimLine>();
        Settings::setReportDir(reports_.path());
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, 80);
    }
    // Teardown runs in reverse: the port closes before the line it talks to is destroyed.
    void cleanup() {
        comCloseDevice(canal_);
        line_.reset();
        services_.reset();
        settings_.reset();
    }

    // The subsystem brings its three items to life, with their hints.
    void subsystemAttachesItsItems() {
        // The host is given a fourth item, Tariffs, which the subsystem must leave disabled.
        pwtest::MenuHostDouble host({item::Journals, item::CurveConfig, item::CurveView, item::Tariffs});
        Journals journals(services(), host);
        QVERIFY(host.menuItem(item::Journals)->isEnabled());
        QCOMPARE(host.menuItem(item::Journals)->toolTip(), QStringLiteral("Просмотр журналов"));
        QCOMPARE(host.menuItem(item::CurveConfig)->toolTip(),
                 QStringLiteral("События останова записи аварийной кривой"));
        QCOMPARE(host.menuItem(item::CurveView)->toolTip(), QStringLiteral("Данные аварийной кривой"));
        QVERIFY(!host.menuItem(item::Tariffs)->isEnabled());  // not theirs
    }

    void viewerShowsEveryJournalOfBothDevices() {
        JournalViewer viewer(services());
        for (uint16_t address : {1, 2}) {
            const SensorType type = typeOf(address);
            for (uint8_t journal : {1, 4, 5, 9, 10, 11, 12, 13, 14, 15}) {
                viewer.showJournal(canal_, address, journal, type);
                QVERIFY(waitFor(&viewer, SIGNAL(readDone())));
                QVERIFY2(!viewer.lines().isEmpty(), qPrintable(QString::number(journal)));
                QCOMPARE(viewer.table()->rowCount(), viewer.lines().size());
            }
        }
        QVERIFY(services_->backend.errors().isEmpty());
        // Two devices times ten journals are 20 reads, and polling is stopped once per read; the
        // progress depth must return to 0.
        QCOMPARE(services_->polling.stops, 20);
        QCOMPARE(services().ui.progress().depth(), 0);
    }

    void viewerTableAndCsv() {
        JournalViewer viewer(services());
        viewer.showJournal(canal_, 1, 1, typeOf(1));
        QVERIFY(waitFor(&viewer, SIGNAL(readDone())));
        // Frame type 3 of the demo: all four value columns; "№" narrow.
        QCOMPARE(viewer.shownHeader(),
                 (QStringList{"№", "FB", "Дата", "Потребленная", "Возвращенная", "Индуктивная", "Емкостная"}));
        // "CSV": the save dialog starts in ReportDir with the journal's name;
        // a cancel writes nothing.
        auto *csv = viewer.findChild<QPushButton *>("CsvButton");
        QVERIFY(csv->isEnabled());
        // The canceled dialog still shows the journal's name in ReportDir as its start, but no
        // file is written; the second click answers a path.
        services_->backend.cancelFile();
        csv->click();
        QCOMPARE(services_->backend.fileDialogsShown.size(), 1);
        QCOMPARE(services_->backend.fileDialogsShown[0].dir, reports_.filePath("journal01_01.csv"));
        QVERIFY(!QFileInfo::exists(reports_.filePath("journal01_01.csv")));
        const QString path = reports_.filePath("j.csv");
        services_->backend.answerFile(path);
        csv->click();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith(toCp1251("№;FB;Дата;Потребленная;Возвращенная;Индуктивная;Емкостная\r\n")));
        // One CRLF for the header and one per line.
        QCOMPARE(bytes.count("\r\n"), viewer.lines().size() + 1);
        QCOMPARE(bytes.split('\n')[1].split(';')[0], QByteArray("1"));
    }

    void viewerReportSavesRtfAndPrints() {
        JournalViewer viewer(services());
        viewer.showJournal(canal_, 1, 4, typeOf(1));
        QVERIFY(waitFor(&viewer, SIGNAL(readDone())));
        QVERIFY(!viewer.lines().isEmpty());
        const QString title = QStringLiteral("Журнал аварийных ситуаций датчика с адресом 0001");

        auto *save = viewer.findChild<QPushButton *>("SaveButton");
        QVERIFY(save->isEnabled());
        const QString rtfPath = reports_.filePath("j4.rtf");
        services_->backend.answerFile(rtfPath);
        save->click();
        QCOMPARE(services_->backend.fileDialogsShown.last().dir, reports_.path());
        QFile rtfFile(rtfPath);
        QVERIFY(rtfFile.open(QIODevice::ReadOnly));
        const QByteArray rtfBytes = rtfFile.readAll();
        QVERIFY(rtfBytes.startsWith("{\\rtf1"));
        // The title first, in Windows-1251 escapes, then every line.
        QVERIFY(rtfBytes.contains(
            " \\'e4\\'e0\\'f2\\'f7\\'e8\\'ea\\'e0 \\'f1 \\'e0\\'e4\\'f0\\'e5\\'f1\\'ee\\'ec 0001\\par"));
        QVERIFY(rtfBytes.contains(rtf::escape(title) + "\\par"));
        // journalReportLines adds three lines around the body (title, a blank before and a blank
        // after), so "\par" appears lines + 3 times.
        QCOMPARE(rtfBytes.count("\\par"), viewer.lines().size() + 3);
        QVERIFY(services().report.lines().isEmpty());

        auto *print = viewer.findChild<QPushButton *>("PrintButton");
        QVERIFY(print->isEnabled());
        const QString pdfPath = reports_.filePath("j4.pdf");
        services_->backend.answerPrinter(pdfPath);
        print->click();
        QCOMPARE(services_->backend.printJobs.size(), 1);
        QVERIFY(!services_->backend.printJobs[0].preview);
        const QStringList printed = services_->backend.printJobs[0].text.split(QLatin1Char('\n'));
        QCOMPARE(printed.first(), title);
        // The printed text starts with the title, skips the blank line, then holds every line in
        // order; report lines stay empty after saving and after printing.
        QCOMPARE(printed.mid(2, viewer.lines().size()), viewer.lines());
        QVERIFY(QFileInfo(pdfPath).size() > 0);
        QVERIFY(services().report.lines().isEmpty());
        QVERIFY(services_->backend.errors().isEmpty());
    }

    void viewerStopLeavesNoListAndFailuresShowTheirText() {
        JournalViewer viewer(services());
        viewer.showJournal(canal_, 1, 4, typeOf(1));
        // Stopping right after the start ends with an empty table and no error.
        viewer.stop();
        QVERIFY(waitFor(&viewer, SIGNAL(readDone())));
        QCOMPARE(viewer.table()->rowCount(), 0);
        QVERIFY(services_->backend.errors().isEmpty());

        line_->line().injectFault({devsim::Fault::Silence});
        viewer.refresh();
        QVERIFY(waitFor(&viewer, SIGNAL(readDone())));
        QCOMPARE(services_->backend.errors(), QStringList{"Ошибка чтения конфигурации журнала"});
        // The information answered, the first piece not.
        line_->line().injectFault({devsim::Fault::Silence, 1, 0, 1});
        viewer.refresh();
        QVERIFY(waitFor(&viewer, SIGNAL(readDone())));
        QCOMPARE(services_->backend.errors().last(), QString("Ошибка чтения данных журнала"));
        QCOMPARE(viewer.table()->rowCount(), 0);
    }

    void viewerClearsAJournal() {
        JournalViewer viewer(services());
        viewer.showJournal(canal_, 1, 4, typeOf(1));
        QVERIFY(waitFor(&viewer, SIGNAL(readDone())));
        QVERIFY(viewer.table()->rowCount() > 0);
        QVERIFY(viewer.findChild<QPushButton *>("ClearButton")->isEnabled());
        // The confirmation and the prompt are answered before clearJournal asks them; afterwards
        // the device's emergency journal holds no records.
        services_->backend.answerConfirm(true);
        services_->backend.answerPrompt("0");
        viewer.clearJournal();
        QVERIFY(waitFor(&viewer, SIGNAL(readDone())));
        QCOMPARE(viewer.table()->rowCount(), 0);
        QVERIFY(services_->backend.errors().isEmpty());
        QCOMPARE(device(1).journal(JOURNAL_EMERGENCIES).size(), size_t(0));
    }

    void chooserNamesTheDevice() {
        JournalViewer viewer(services());
        JournalChooser chooser(services(), viewer);
        chooser.open(canal_, 1, typeOf(1));
        QCOMPARE(chooser.deviceText(), QString("Модель 5309-0017. Серийный номер: 1701"));
        // No journal is selected until select is called.
        QCOMPARE(chooser.selectedJournal(), uint8_t(0));
        chooser.select(13);
        QCOMPARE(chooser.selectedJournal(), uint8_t(13));
    }

    void curveReadsDrawsAndWritesItsFile() {
        CurveWindow w(services());
        w.openFor(canal_, 1, typeOf(1));
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));  // "Min": 4 buffers
        // The count limit is largestSampleCount for 4 buffers, 10920.
        QCOMPARE(w.countBox()->maximum(), 10920);
        w.countBox()->setValue(90);
        w.get();
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));
        // 90 asked become 80 read, whole blocks of 20; 80 samples fit one page, so the scroll bar
        // has no range.
        QCOMPARE(w.samples().size(), 80);
        QCOMPARE(w.operationText(), QString("OK"));
        QCOMPARE(w.recordingText(), QString("Запись"));
        QVERIFY(w.bufferLit(0) && w.bufferLit(1) && !w.bufferLit(2));
        QCOMPARE(w.scrollBar()->maximum(), 0);
        QCOMPARE(w.series(0, 0)->count(), 80);
        // Buffer 0 is frozen: the "-17" soft 10 corrects one voltage A code in the last 80.
        QCOMPARE(w.highlightSeries()->count(), 4);

        w.countBox()->setValue(400);
        w.get();
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));
        // 400 samples with a page of 80 give a scroll range of 400 - 80 = 320.
        QCOMPARE(w.scrollBar()->maximum(), 320);
        QCOMPARE(w.scrollBar()->pageStep(), 80);
        w.scrollBar()->setValue(100);
        QCOMPARE(w.visibleFirst(), 100);
        w.setVisible(0, 400);  // wider than the plot: thinned
        // A window of 400 samples is wider than the plot, so each series is thinned to at most two
        // points per sample.
        QVERIFY(w.series(1, 0)->count() <= 2 * 400);

        w.writeCurveText();
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));
        QFile text(reports_.filePath("Curve.txt"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = text.readAll().split('\n');
        // Splitting on '\n' gives 400 rows ending in "\r" and one empty piece after the last; each
        // row has six tab-separated fields, and the last wait asked is 1000 ms.
        QCOMPARE(rows.size(), 401);
        QVERIFY(rows[0].endsWith('\r'));
        QCOMPARE(rows[0].split('\t').size(), 6);
        QCOMPARE(pwtest::Waits::list().back(), 1000u);

        // "CSV" through the save dialog, "Curve.csv" in ReportDir by default.
        const QString csvPath = reports_.filePath("c.csv");
        services_->backend.answerFile(csvPath);
        w.findChild<QPushButton *>("CurveCsvButton")->click();
        QCOMPARE(services_->backend.fileDialogsShown.last().dir, reports_.filePath("Curve.csv"));
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> csvRows = csv.readAll().split('\n');
        // The header plus 400 rows plus the empty piece after the final CRLF make 402, and the
        // first data row starts at sample 0.
        QCOMPARE(csvRows.size(), 402);
        QCOMPARE(csvRows[0], QByteArray("N;IA;IB;IC;UA;UB;UC\r"));
        QVERIFY(csvRows[1].startsWith("0;"));
    }

    void curveRefusesBuffer8AndStopsWhenClosed() {
        // Polling is running, so the read must stop it and closing must leave starts equal to
        // stops.
        services_->polling.running = true;
        CurveWindow w(services());
        w.openFor(canal_, 1, typeOf(1));
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));
        QCOMPARE(w.bufferBox()->maximum(), 8);
        w.bufferBox()->setValue(8);
        w.get();
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));
        // Buffer 8 passes the spin box (maximum 8) but the device read refuses it, shown as an
        // error captioned "Ошибка".
        QCOMPARE(services_->backend.errors(), QStringList{"Не правильный номер буфера кривой"});
        QCOMPARE(services_->backend.messages.last().caption, QString("Ошибка"));

        w.bufferBox()->setValue(0);
        w.countBox()->setValue(2000);
        w.get();
        // Closing during a 2000-sample read stops and waits for it, leaving no samples and no
        // progress open.
        w.close();  // stops the read and waits for it
        QVERIFY(!w.reading());
        QCOMPARE(w.samples().size(), 0);
        QCOMPARE(services().ui.progress().depth(), 0);
        QCOMPARE(services_->polling.starts, services_->polling.stops);
    }

    void curveResumesThe18() {
        CurveWindow w(services());
        w.openFor(canal_, 2, typeOf(2));
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));
        w.resume();
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));
        QCOMPARE(services_->backend.infos(), QStringList{"Запись кривой активизированна"});
        QCOMPARE(w.recordingText(), QString("Запись"));
    }

    void stopConfigurationByModel() {
        StopCurveWindow w(services());
        bool shown = false;
        w.openFor(canal_, 2, [&] { shown = true; });
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));
        QVERIFY(shown);
        QCOMPARE(w.box(0)->text(), QString("Уставка 1"));
        // Device 2 names box 0 "Уставка 1" and enables box 15; device 1 below names its boxes by
        // its own model and disables box 15.
        QVERIFY(w.box(15)->isEnabled());

        w.openFor(canal_, 1, [] {});
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));
        QCOMPARE(w.box(7)->text(), QString("Превышение макc/тока ан/входа N2"));
        QVERIFY(!w.box(15)->isEnabled());
        // Mask 0x0007 has bits 0 to 2 set: boxes 0 and 2 are checked and box 3 is not; checking
        // box 3 makes the written low byte 0x0F.
        QVERIFY(w.box(0)->isChecked() && w.box(2)->isChecked() && !w.box(3)->isChecked());
        w.box(3)->setChecked(true);
        w.writeMask();
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));
        QVERIFY(services_->backend.errors().isEmpty());
        uint8_t mask[2] = {};
        QCOMPARE(ipcGetStopWriteCurveMask(canal_, 1, mask), 1);
        QCOMPARE(int(mask[0]), 0x0F);

        w.bufferCount()->setValue(8);
        w.recordsAfter()->setValue(5462);
        w.writeDivision();
        // 5462 records after the stop with 8 buffers are refused before anything is written, with
        // no job to wait for, and the field resets to 1.
        QCOMPARE(services_->backend.errors(),
                 QStringList{"Колличество записей до останова больше чем вмещает 1 буфер"});
        QCOMPARE(w.recordsAfter()->value(), 1);
        w.bufferCount()->setValue(3);
        w.writeDivision();
        // Three buffers are refused the same way; the valid 8 and 5461 then write with no new
        // error, keeping the count at 2, and read back as 5461.
        QCOMPARE(services_->backend.errors().last(), QString("Не правильное колличество буферов кривой"));
        w.bufferCount()->setValue(8);
        w.recordsAfter()->setValue(5461);
        w.writeDivision();
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));
        QCOMPARE(services_->backend.errors().size(), 2);
        w.readDivision();
        QVERIFY(waitFor(&w, SIGNAL(jobDone())));
        QCOMPARE(w.recordsAfter()->value(), 5461);
    }
};

QTEST_MAIN(TestJournals)
#include "tst_journals.moc"
