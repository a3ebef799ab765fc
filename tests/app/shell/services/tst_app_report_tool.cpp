// The report tool: the RTF writer's bytes, saving as RTF and as text
// (where the file goes, which format, written whole), cancel and a failed
// write, printing to a PDF printer and the preview, all through the
// scripted backend; the document emptied after every output.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextDocument>

#include "shell/dialogs/dialogs.h"
#include "shell/services/report_tool.h"
#include "shell/services/rtf_writer.h"
#include "support/app_test_support.h"

using pw::ReportTool;

namespace {
// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// instead of aborting the test.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Every RTF document starts with this prologue: code page 1251, one font and size \fs20.
const QByteArray kHeader =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fmodern\\fcharset204 Courier New;}}\\f0\\fs20 \r\n";
}  // namespace

class TestReportTool : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rtfEscapes_data();
    void rtfEscapes();
    void rtfDocument();
    void save_data();
    void save();
    void saveCancelledOrFailed();
    void printToPdf();
    void printCancelled();
    void preview();
    void widgetDialogsOpenAndCancel();

private:
    pw::Ui &ui() { return pw::services().ui; }
    // clear() comes first so a reused report holds exactly these three lines. They mix Latin and
    // Cyrillic letters, include a single space, and include the RTF specials together with a tab
    // and №.
    void fill(ReportTool &report) {
        report.clear();
        report.addLine(QStringLiteral("Toк: A=1.0000 B=0.0000 C=0.0000"));  // Latin T and o
        report.addLine(QStringLiteral(" "));
        report.addLine(QStringLiteral("{\\}\t№"));
    }
    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestReportTool::init() {
    settings_ = std::make_unique<pwtest::TempSettings>();
    s_ = std::make_unique<pwtest::ScriptedServices>();
    dir_ = std::make_unique<QTemporaryDir>();
    // The report folder does not exist yet, so the save test can check that the tool creates it
    // before showing the dialog.
    pw::Settings::setReportDir(dir_->filePath("reports"));  // not there yet
}

void TestReportTool::cleanup() {
    s_.reset();
    settings_.reset();
    dir_.reset();
}

void TestReportTool::rtfEscapes_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("rtf");
    QTest::newRow("ASCII") << "Adres:0x1F 12.50" << QByteArray("Adres:0x1F 12.50");
    QTest::newRow("Cyrillic") << "Ток Яя" << QByteArray("\\'d2\\'ee\\'ea \\'df\\'ff");
    QTest::newRow("Latin T, o and Cyrillic к") << "Toк" << QByteArray("To\\'ea");
    QTest::newRow("backslash and braces") << "a\\b{c}" << QByteArray("a\\\\b\\{c\\}");
    QTest::newRow("tab") << "A\tB" << QByteArray("A\\tab B");
    QTest::newRow("1251 above 0xBF: ё, №, €, nbsp")
        << QString::fromUtf8("ё№€\u00A0") << QByteArray("\\'b8\\'b9\\'88\\'a0");
    QTest::newRow("Omega: not in 1251") << QString::fromUtf8("Ω") << QByteArray("\\u937?");
    QTest::newRow("CJK: negative 16-bit") << QString::fromUtf8("中") << QByteArray("\\u20013?");
    QTest::newRow("U+FFFD") << QString(QChar(0xFFFD)) << QByteArray("\\u-3?");
    QTest::newRow("outside the BMP: two units") << QString::fromUtf8("\U0001F600") << QByteArray("\\u-10179?\\u-8704?");
    QTest::newRow("question mark stays") << "?" << QByteArray("?");
    QTest::newRow("empty") << "" << QByteArray();
}

void TestReportTool::rtfEscapes() {
    QFETCH(QString, line);
    QFETCH(QByteArray, rtf);
    QCOMPARE(pw::rtf::escape(line), rtf);
}

// A document is the header, then each line followed by "\par\r\n", then "}\r\n". An empty list
// gives just the header and the closing brace, and an empty line gives a bare \par.
void TestReportTool::rtfDocument() {
    QCOMPARE(pw::rtf::header(), kHeader);
    QCOMPARE(pw::rtf::document({}), kHeader + "}\r\n");
    QCOMPARE(pw::rtf::document({QStringLiteral("Датчик:5309-17-3.1"), QString(), QStringLiteral("x{y}")}),
             kHeader + "\\'c4\\'e0\\'f2\\'f7\\'e8\\'ea:5309-17-3.1\\par\r\n\\par\r\nx\\{y\\}\\par\r\n}\r\n");
}

// The format is chosen as follows. A .rtf name always gives RTF. A .txt name gives text in any
// letter case, whatever the filter. A name without an extension gets the filter's extension, and
// an empty filter means the preset RTF. Any other extension is kept, and the filter decides the
// format.
void TestReportTool::save_data() {
    QTest::addColumn<QString>("answer");   // the name chosen, in the report folder
    QTest::addColumn<QString>("filter");   // the filter chosen ("" = the preset)
    QTest::addColumn<QString>("written");  // the file that must exist
    QTest::addColumn<bool>("text");
    QTest::newRow("rtf by name") << "r1.rtf"
                                 << ""
                                 << "r1.rtf" << false;
    QTest::newRow("rtf by filter") << "r2"
                                   << "RTF (*.rtf)"
                                   << "r2.rtf" << false;
    QTest::newRow("no extension: rtf") << "r3"
                                       << ""
                                       << "r3.rtf" << false;
    QTest::newRow("text by filter") << "r4"
                                    << "Текст (*.txt)"
                                    << "r4.txt" << true;
    QTest::newRow("text by name") << "r5.TXT"
                                  << "RTF (*.rtf)"
                                  << "r5.TXT" << true;
    QTest::newRow("rtf name beats text filter") << "r6.rtf"
                                                << "Текст (*.txt)"
                                                << "r6.rtf" << false;
    QTest::newRow("other extension: the filter") << "r7.doc"
                                                 << "Текст (*.txt)"
                                                 << "r7.doc" << true;
}

void TestReportTool::save() {
    QFETCH(QString, answer);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(bool, text);
    const QString folder = pw::Settings::reportDir();
    s_->backend.answerFile(folder + "/" + answer, filter);
    ReportTool report(ui());
    fill(report);
    // The lines are copied before output, because output empties the document.
    const QStringList lines = report.lines();
    QVERIFY(report.output(ReportTool::Save));
    QVERIFY(report.lines().isEmpty());

    QCOMPARE(s_->backend.fileDialogsShown.size(), 1);
    const auto &d = s_->backend.fileDialogsShown[0];
    QVERIFY(d.save);
    QCOMPARE(d.caption, QString("Запись файла  в  формате  RTF "));
    QCOMPARE(d.dir, folder);
    QVERIFY(QDir(folder).exists());  // made for the dialog
    QCOMPARE(d.filters, (QStringList{"RTF (*.rtf)", "Текст (*.txt)"}));
    QCOMPARE(d.presetFilter, QString("RTF (*.rtf)"));

    // Exactly one file is written, under the expected name.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{written});
    // Text output is raw 1251 with a CRLF after each line, so к is 0xEA, № is 0xB9 and the tab
    // stays a tab.
    const QByteArray expected = text ? QByteArray("To\xea: A=1.0000 B=0.0000 C=0.0000\r\n \r\n{\\}\t\xb9\r\n")
                                     : kHeader +
                                           "To\\'ea: A=1.0000 B=0.0000 C=0.0000\\par\r\n \\par\r\n"
                                           "\\{\\\\\\}\\tab \\'b9\\par\r\n}\r\n";
    QCOMPARE(readAll(folder + "/" + written), expected);
    // The file's bytes must equal what textBytes or rtf::document build from the lines copied
    // before output.
    QCOMPARE(text ? ReportTool::textBytes(lines) : pw::rtf::document(lines), expected);
    QVERIFY(s_->backend.errors().isEmpty());
}

void TestReportTool::saveCancelledOrFailed() {
    ReportTool report(ui());
    fill(report);
    // A cancelled dialog returns false, yet it still empties the document, writes nothing and
    // reports no error.
    s_->backend.cancelFile();
    QVERIFY(!report.output(ReportTool::Save));
    QVERIFY(report.lines().isEmpty());
    QVERIFY(QDir(pw::Settings::reportDir()).entryList(QDir::Files).isEmpty());
    QVERIFY(s_->backend.errors().isEmpty());

    // A file that cannot be written (its folder is a file): its message,
    // false, and the document emptied all the same.
    const QString notAFolder = dir_->filePath("plain");
    QFile plain(notAFolder);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    fill(report);
    s_->backend.answerFile(notAFolder + "/r.rtf");
    QVERIFY(!report.output(ReportTool::Save));
    QVERIFY(report.lines().isEmpty());
    QCOMPARE(s_->backend.errors(), QStringList{"Не удалось записать файл " + notAFolder + "/r.rtf"});
    // Size 0 shows that the plain file standing where the folder should be was not written to.
    QCOMPARE(QFileInfo(notAFolder).size(), 0);
}

void TestReportTool::printToPdf() {
    const QString pdf = dir_->filePath("report.pdf");
    // Mode 7 is neither Save nor Preview, so it prints just like Print. The PDF is removed before
    // each pass so every check sees a fresh file.
    for (int mode : {int(ReportTool::Print), 7}) {  // any mode but save and preview prints
        QFile::remove(pdf);
        s_->backend.printJobs.clear();
        s_->backend.answerPrinter(pdf);
        ReportTool report(ui());
        fill(report);
        QVERIFY(report.output(mode));
        QVERIFY(report.lines().isEmpty());
        QCOMPARE(s_->backend.printJobs.size(), 1);
        const auto &job = s_->backend.printJobs[0];
        QVERIFY(!job.preview);
        // The printed text joins the lines with "\n" and has no trailing newline. It uses a
        // fixed-pitch typewriter font.
        QCOMPARE(job.text, QString("Toк: A=1.0000 B=0.0000 C=0.0000\n \n{\\}\t№"));
        QVERIFY(job.font.fixedPitch());
        QCOMPARE(job.font.styleHint(), QFont::TypeWriter);
        const QByteArray bytes = readAll(pdf);
        QVERIFY2(bytes.startsWith("%PDF"), "no PDF written");
        QVERIFY(bytes.size() > 100);
    }
    QTextDocument document;
    // fillDocument leaves the document title empty.
    ReportTool::fillDocument(document, {"a"});
    QVERIFY(document.metaInformation(QTextDocument::DocumentTitle).isEmpty());
}

// The cancelled printer dialog still counts as one recorded print job, but no PDF is written.
void TestReportTool::printCancelled() {
    ReportTool report(ui());
    fill(report);
    s_->backend.cancelPrinter();
    QVERIFY(!report.output(ReportTool::Print));
    QVERIFY(report.lines().isEmpty());
    QCOMPARE(s_->backend.printJobs.size(), 1);
    QVERIFY(QDir(dir_->path()).entryList({"*.pdf"}, QDir::Files).isEmpty());
}

void TestReportTool::preview() {
    ReportTool report(ui());
    fill(report);
    // Preview returns false when it is closed without printing, empties the document and opens no
    // file dialog.
    QVERIFY(!report.output(ReportTool::Preview));  // closed without printing
    QVERIFY(report.lines().isEmpty());
    QCOMPARE(s_->backend.printJobs.size(), 1);
    QVERIFY(s_->backend.printJobs[0].preview);
    QCOMPARE(s_->backend.printJobs[0].text, QString("Toк: A=1.0000 B=0.0000 C=0.0000\n \n{\\}\t№"));
    QVERIFY(s_->backend.fileDialogsShown.isEmpty());
}

// A zero-delay timer armed before each blocking call runs inside the dialog's own event loop. It
// waits for the modal widget, closes it, and counts the close. A count of 4 proves that each of
// the four dialogs actually appeared and returned the cancelled result.
void TestReportTool::widgetDialogsOpenAndCancel() {
    // The real file, print and preview dialogs open and, closed, cancel.
    pw::WidgetBackend backend;
    int closed = 0;
    auto closeWhenShown = [&closed] {
        QTimer::singleShot(0, [&closed] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QApplication::activeModalWidget()->close();
            ++closed;
        });
    };
    QString filter = QStringLiteral("RTF (*.rtf)");
    closeWhenShown();
    QVERIFY(!backend.saveFileName(ReportTool::saveCaption(), dir_->path(), ReportTool::saveFilters(), &filter));
    closeWhenShown();
    QVERIFY(!backend.openFileName(QStringLiteral("Файл"), dir_->path(), QStringLiteral("Текст (*.txt)")));
    QTextDocument document;
    ReportTool::fillDocument(document, {"a"});
    closeWhenShown();
    QVERIFY(!backend.print(document));
    closeWhenShown();
    QVERIFY(!backend.preview(document));
    QCOMPARE(closed, 4);
}

QTEST_MAIN(TestReportTool)
#include "tst_app_report_tool.moc"
