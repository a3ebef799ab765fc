// The phase averages window on the simulated line, offscreen: a run of 32
// readings fills the twelve labels and the report prints exactly its
// lines; failed readings are skipped; a single-phase device leaves phases B and C at zero; the report
// falls back on the run's identity when it cannot be read again.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <algorithm>
#include <string>

#include "modules/averages.h"
#include "modules/averages_window.h"
#include "support/app_test_support.h"

using namespace pw;

// Each slot gets fresh settings and services. startLine takes the line profile, so a test can
// describe its own device.
class TestAverages : public QObject {
    Q_OBJECT

    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> services_;
    std::unique_ptr<pwtest::SimLine> line_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    QTemporaryDir dir_;

    void startLine(devsim::LineProfile profile) {
        line_ = std::make_unique<pwtest::SimLine>(1, std::move(profile));
        canal_ = comOpenDevice(1, 9600, CANAL_DIRECT, RTS_NONE, nullptr);
        QVERIFY(canal_ != IO5309_INVALID_HANDLE);
        comSetTimeOutConstant(canal_, 80);
    }
    // One 500 pause is counted per reading. failedReadingsAreSkipped shows that the pause also
    // comes after readings that fail, so a full run always gives 32.
    static int halfSeconds() {
        const std::vector<uint32_t> waits = pwtest::Waits::list();
        return int(std::count(waits.begin(), waits.end(), 500u));
    }
    // phase runs from 0 to 2 and quantity from 0 to 3. The report lines use quantity 0 for
    // current, 1 for voltage, 2 for active power and 3 for reactive power.
    static QString label(AveragesWindow &w, int phase, int quantity) {
        QLabel *l = w.findChild<QLabel *>(averages::labelName(phase, quantity));
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Runs "Получить" to its end.
    static bool run(AveragesWindow &w) {
        // finished carries true when the run was stopped (see the mid-run close test), so run
        // succeeds only when the run ends by itself within 30 seconds.
        QSignalSpy done(&w.runner(), &JobRunner::finished);
        w.findChild<QPushButton *>(QStringLiteral("ButtonGetData"))->click();
        return done.wait(30000) && done.first().first().toBool() == false;
    }
    // Scripts the printer to answer with a PDF path in dir_, then splits the text of the last
    // print job into lines. The list is empty when nothing was printed.
    QStringList printed(AveragesWindow &w) {
        services_->backend.answerPrinter(dir_.filePath(QStringLiteral("report.pdf")));
        w.findChild<QPushButton *>(QStringLiteral("ButtonPrint"))->click();
        if (services_->backend.printJobs.isEmpty()) return {};
        return services_->backend.printJobs.last().text.split(QLatin1Char('\n'));
    }

private slots:
    void init() {
        settings_ = std::make_unique<pwtest::TempSettings>();
        services_ = std::make_unique<pwtest::ScriptedServices>();
    }
    void cleanup() {
        if (canal_ != IO5309_INVALID_HANDLE) comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        line_.reset();
        services_.reset();
        settings_.reset();
    }

    void windowHasItsControls() {
        AveragesWindow w(services());
        QCOMPARE(w.objectName(), QStringLiteral("TfmmAvVal"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Средние значения по фазам"));
        const QList<QPair<QString, QPair<QString, QString>>> buttons = {
            {"ButtonGetData", {"Получить", "Начать получение показаний"}},
            {"ButtonSave", {"Записать", "Запись журнала в файл"}},
            {"ButtonPrint", {"Печать", "Печать журнала"}},
            {"ButtonExit", {"Выход", "Завершение операции"}},
        };
        for (const auto &b : buttons) {
            auto *button = w.findChild<QPushButton *>(b.first);
            QVERIFY2(button, qPrintable(b.first));
            QCOMPARE(button->text(), b.second.first);
            QCOMPARE(button->toolTip(), b.second.second);
        }
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 4; ++q) QVERIFY(w.findChild<QLabel *>(averages::labelName(p, q)));
        QCOMPARE(w.findChild<QProgressBar *>(QStringLiteral("ProgressAverageValue"))->maximum(), 32);
        QVERIFY(w.findChild<QLabel *>(QStringLiteral("TickCount")));
        // No line was started, so canal_ is invalid here. Save and print stay disabled until a run
        // has completed.
        w.openFor(canal_, 1);
        QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("ButtonSave"))->isEnabled());
        QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("ButtonPrint"))->isEnabled());
    }

    void runAveragesAndPrintsTheReport() {
        startLine(devsim::demoProfile());
        AveragesWindow w(services());
        w.openFor(canal_, 1);
        QSignalSpy counted(&w.runner(), &JobRunner::counted);
        QVERIFY(run(w));
        // counted fires once per successful reading, and its argument is the reading number, so
        // the last one carries 32.
        QCOMPARE(counted.size(), 32);
        QCOMPARE(counted.last().at(0).toInt(), 32);
        QCOMPARE(halfSeconds(), 32);
        // Current is shown with four decimals and never negative; the other three quantities have
        // two decimals and may be negative.
        const QRegularExpression current(QStringLiteral("^\\d+\\.\\d{4}$")), other(QStringLiteral("^-?\\d+\\.\\d{2}$"));
        for (int p = 0; p < 3; ++p) {
            QVERIFY2(current.match(label(w, p, 0)).hasMatch(), qPrintable(label(w, p, 0)));
            for (int q = 1; q < 4; ++q) QVERIFY2(other.match(label(w, p, q)).hasMatch(), qPrintable(label(w, p, q)));
        }
        // A non-zero voltage on phase A shows that the readings reached the labels and did not
        // leave the defaults.
        QVERIFY(label(w, 0, 1) != QStringLiteral("0.00"));
        QVERIFY(w.findChild<QPushButton *>(QStringLiteral("ButtonPrint"))->isEnabled());
        QCOMPARE(services().ui.progress().depth(), 0);

        SensorType type{};
        // The identity is read again here only to build the expected device line; 1 means the read
        // succeeded.
        QCOMPARE(ipcGetType(canal_, 1, &type), 1);
        const QStringList lines = printed(w);
        // Eight lines: the date, the device, a blank line, the four quantity lines and a closing
        // blank line.
        QCOMPARE(lines.size(), 8);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d \\S+ \\d{4} года, \\S+  \\d\\d:\\d\\d:\\d\\d$"))
                     .match(lines[0])
                     .hasMatch(),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QString::asprintf("Датчик:%X-%02X-%X.%X  Серийный номер:%d Адрес:0x1", unsigned(type.Model),
                                             unsigned(type.ModelNumber), unsigned(type.Version),
                                             unsigned(type.Revision), int(type.SerialNumber)));
        QCOMPARE(lines[2], QStringLiteral(" "));
        QCOMPARE(lines[3],
                 QStringLiteral("To\u043a: A=%1 B=%2 C=%3").arg(label(w, 0, 0), label(w, 1, 0), label(w, 2, 0)));
        QCOMPARE(lines[4],
                 QStringLiteral("Напряжение: A=%1 B=%2 C=%3").arg(label(w, 0, 1), label(w, 1, 1), label(w, 2, 1)));
        QCOMPARE(
            lines[5],
            QStringLiteral("Мощность активная: A=%1 B=%2 C=%3").arg(label(w, 0, 2), label(w, 1, 2), label(w, 2, 2)));
        QCOMPARE(
            lines[6],
            QStringLiteral("Мощность реактивная: A=%1 B=%2 C=%3").arg(label(w, 0, 3), label(w, 1, 3), label(w, 2, 3)));
        QCOMPARE(lines[7], QStringLiteral(" "));
        // Printing leaves the report service empty; the text goes only to the print job.
        QVERIFY(services().report.lines().isEmpty());
    }

    void singlePhaseDeviceLeavesBAndCAtZero() {
        // A transducer with model 0x17, version 6 and serial 77 at address 1. The test expects
        // phases B and C to stay at zero for it.
        startLine(pwtest::lineProfile("transducer 01 9600 model=0x17 version=6 serial=77\n"));
        AveragesWindow w(services());
        w.openFor(canal_, 1);
        QVERIFY(run(w));
        QVERIFY(label(w, 0, 0) != QStringLiteral("0.0000"));
        for (int p = 1; p < 3; ++p) {
            QCOMPARE(label(w, p, 0), QStringLiteral("0.0000"));
            for (int q = 1; q < 4; ++q) QCOMPARE(label(w, p, q), QStringLiteral("0.00"));
        }
        // The identity cannot be read again (the line is gone): the report
        // still names the run's device.
        comCloseDevice(canal_);
        canal_ = IO5309_INVALID_HANDLE;
        line_.reset();
        const QStringList lines = printed(w);
        QCOMPARE(lines.size(), 8);
        // The model, version and serial come from the run's own reading, because the canal and
        // line are gone by now.
        QVERIFY2(lines[1].startsWith(QStringLiteral("Датчик:5309-17-6.")), qPrintable(lines[1]));
        QVERIFY2(lines[1].endsWith(QStringLiteral("Серийный номер:77 Адрес:0x1")), qPrintable(lines[1]));
        QCOMPARE(lines[3], QStringLiteral("To\u043a: A=%1 B=0.0000 C=0.0000").arg(label(w, 0, 0)));
    }

    void failedReadingsAreSkipped() {
        // Twelve readings of 32 come back with a bad header checksum.
        std::string text = "transducer 01 9600 model=0x17\n";
        for (int record = 3; record <= 25; record += 2)
            text += "reply 0x07 record=" + std::to_string(record) + " fault=bad-header-crc\n";
        startLine(pwtest::lineProfile(text.c_str()));
        AveragesWindow w(services());
        w.openFor(canal_, 1);
        QSignalSpy counted(&w.runner(), &JobRunner::counted);
        QVERIFY(run(w));
        QCOMPARE(counted.size(), 20);
        QCOMPARE(counted.last().at(0).toInt(), 32);
        QCOMPARE(halfSeconds(), 32);
        QVERIFY(label(w, 0, 1) != QString());
    }

    void noAnswerReadsNothing() {
        // The transducer sits at address 02 while the window opens address 1. The click refuses at
        // once: no run starts, one message is shown, there are no pauses and printing stays
        // disabled.
        startLine(pwtest::lineProfile("transducer 02 9600 model=0x17\n"));
        AveragesWindow w(services());
        w.openFor(canal_, 1);
        w.findChild<QPushButton *>(QStringLiteral("ButtonGetData"))->click();
        QVERIFY(!w.runner().running());
        QCOMPARE(services_->backend.messages.size(), 1);
        QCOMPARE(halfSeconds(), 0);
        QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("ButtonPrint"))->isEnabled());
    }

    // Closing the window mid-run stops the run after its current reading;
    // the window closes when it has ended.
    void closingMidRunStopsAfterTheCurrentReading() {
        startLine(devsim::demoProfile());
        AveragesWindow w(services());
        w.openFor(canal_, 1);
        w.show();
        QSignalSpy counted(&w.runner(), &JobRunner::counted);
        QSignalSpy done(&w.runner(), &JobRunner::finished);
        w.findChild<QPushButton *>(QStringLiteral("ButtonGetData"))->click();
        // The run goes on asynchronously after the click, so close() arrives while a reading is in
        // progress.
        QVERIFY(w.runner().running());
        w.close();
        // The close is put off while the runner is busy; the window stays visible until finished
        // has been emitted.
        QVERIFY(w.isVisible());  // not before the run has ended
        QVERIFY(done.wait(30000));
        // true here marks a run that was stopped; run() treats false as a normal end.
        QCOMPARE(done.first().first().toBool(), true);
        QVERIFY2(counted.size() < 32, qPrintable(QString::number(counted.size())));
        // The deferred close happens after finished, so the check retries until the window is
        // hidden.
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(services().ui.progress().depth(), 0);
    }
};

QTEST_MAIN(TestAverages)
#include "tst_averages.moc"
