// A window's device sequence on the job runner: stop during a wait and
// during exchanges with the simulator, questions answered, cancelled and
// cut short by a stop, messages in order, the window's controls while a job
// runs, Esc and close held until the end, destruction joining; and the
// progress scope.
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "io5309_transducer.h"
#include "shell/services/job_runner.h"
#include "shell/services/progress_scope.h"
#include "support/app_test_support.h"

using namespace std::chrono_literals;
using pw::Job;
using pw::JobRunner;
using pw::MessageKind;

namespace {

// Every prescribed wait lasts a minute: a job that ends sooner was woken.
void longWaits() {
    // The hook ignores the requested milliseconds and returns 60000 as the time to wait. So any
    // job.wait(500) lasts a minute unless a stop wakes it.
    pw::clock::setHook([](uint32_t) { return 60000u; });
}

// A window as the device windows build theirs.
struct TestWindow {
    // The widgets below are children of dialog, so Qt deletes them with it.
    QDialog dialog;
    QPushButton *get, *disabled, *stop;
    QLineEdit *edit;
    QCheckBox *option;
    QLabel *label;
    QProgressBar *bar;
    // stopName lets controlsDisabledExceptStop give the stop button a name the runner may or may
    // not be told.
    explicit TestWindow(const QString &stopName = QStringLiteral("StopButton")) {
        auto *layout = new QVBoxLayout(&dialog);
        get = new QPushButton(QStringLiteral("Получить"), &dialog);
        get->setObjectName("ButtonGetData");
        disabled = new QPushButton(QStringLiteral("Записать"), &dialog);
        disabled->setEnabled(false);  // stays disabled after the job
        edit = new QLineEdit(&dialog);
        label = new QLabel(QStringLiteral("1"), &dialog);
        bar = new QProgressBar(&dialog);
        auto *box = new QGroupBox(&dialog);  // the stop button sits in a box with another control
        auto *boxLayout = new QVBoxLayout(box);
        option = new QCheckBox(box);
        stop = new QPushButton(QStringLiteral("Прервать"), box);
        stop->setObjectName(stopName);
        // Hidden before any job; the tests expect the runner to show it during a job and hide it
        // again afterwards.
        stop->hide();
        boxLayout->addWidget(option);
        boxLayout->addWidget(stop);
        for (QWidget *w : {static_cast<QWidget *>(get), static_cast<QWidget *>(disabled), static_cast<QWidget *>(edit),
                           static_cast<QWidget *>(label), static_cast<QWidget *>(bar), static_cast<QWidget *>(box)})
            layout->addWidget(w);
    }
};

// A backend whose confirmation asks for a stop while it is shown.
class StopWhileAsking : public pw::ScriptedBackend {
public:
    std::function<void()> whileShown;
    bool confirm(const QString &question, const QString &caption) override {
        // whileShown runs before the base class records and answers the question, so a stop it
        // requests lands while the question is on screen.
        if (whileShown) whileShown();
        return pw::ScriptedBackend::confirm(question, caption);
    }
};

}  // namespace

class TestJobRunner : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void progressScopePopsOnEveryWayOut();
    void stopDuringAWaitEndsTheJobAtOnce();
    void stopDuringExchangesEndsAfterTheOneInFlight();
    void questions_data();
    void questions();
    void aStopCancelsAQuestion();
    void messagesProgressAndCountsArriveInOrder();
    void controlsDisabledExceptStop_data();
    void controlsDisabledExceptStop();
    void escAndCloseWaitForTheEnd();
    void destructionStopsAndJoins();
    void stopAndJoinDropsWhatTheRunHadNotDelivered();

private:
    pw::Ui &ui() { return pw::services().ui; }
    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
};

void TestJobRunner::init() {
    settings_ = std::make_unique<pwtest::TempSettings>();
    s_ = std::make_unique<pwtest::ScriptedServices>();
}

void TestJobRunner::cleanup() {
    s_.reset();
    settings_.reset();
}

void TestJobRunner::progressScopePopsOnEveryWayOut() {
    auto command = [this](bool early) {
        pw::ProgressScope progress(ui(), pw::Ui::readingDataText());
        QCOMPARE(s_->view.progressText, QString("Чтение данных..."));
        QVERIFY(s_->view.progressVisible);
        // Leaving here runs the scope's destructor after only the first text was set.
        if (early) return;
        progress.setText(pw::Ui::checkingWriteText());
        QCOMPARE(s_->view.progressText, QString("Проверка записи ..."));
        // setText replaces the text on the same level instead of pushing a new one, so depth stays
        // 1.
        QCOMPARE(ui().progress().depth(), 1);
    };
    for (bool early : {true, false}) {
        command(early);
        QCOMPARE(ui().progress().depth(), 0);
        QVERIFY(!s_->view.progressVisible);
    }
    // Nested: the outer text comes back.
    {
        pw::ProgressScope outer(ui(), QStringLiteral("Внешний"));
        { pw::ProgressScope inner(ui(), QStringLiteral("Внутренний")); }
        // Destroying the inner scope brings the outer text back and keeps the progress visible.
        QCOMPARE(s_->view.progressText, QString("Внешний"));
    }
    QVERIFY(!s_->view.progressVisible);
}

void TestJobRunner::stopDuringAWaitEndsTheJobAtOnce() {
    longWaits();
    JobRunner runner(ui());
    QSignalSpy finished(&runner, &JobRunner::finished);
    // waitResult starts true, so the later !waitResult proves that wait returned false because of
    // the stop.
    std::atomic<bool> waiting{false}, waitResult{true};
    QVERIFY(runner.start(
        nullptr,
        [&](Job &job) {
            waiting = true;
            waitResult = job.wait(500);
        },
        QStringLiteral("Работа")));
    QVERIFY(runner.running());
    // A second start is refused while the first job runs.
    QVERIFY(!runner.start(nullptr, [](Job &) {}));  // one job at a time
    QCOMPARE(s_->view.progressText, QString("Работа"));
    while (!waiting) std::this_thread::sleep_for(1ms);
    QElapsedTimer t;
    t.start();
    runner.requestStop();
    QTRY_COMPARE(finished.size(), 1);
    // The 10 s bound is far below the minute the hooked wait would last, so only the stop can have
    // ended it.
    QVERIFY2(t.elapsed() < 10000, "the stop did not wake the wait");
    // finished's first argument is true for a job that ended on a stop.
    QCOMPARE(finished[0][0].toBool(), true);  // stopped
    QVERIFY(!waitResult);
    QVERIFY(!runner.running());
    QVERIFY(!s_->view.progressVisible);
    QCOMPARE(ui().progress().depth(), 0);
}

void TestJobRunner::stopDuringExchangesEndsAfterTheOneInFlight() {
    pwtest::SimLine line;
    QVERIFY(pw::services().canal.reopen());
    const PortHandle canal = pw::services().canal.handle();
    longWaits();
    JobRunner runner(ui());
    QSignalSpy finished(&runner, &JobRunner::finished);
    std::atomic<int> answered{0}, asked{0};
    QVERIFY(runner.start(nullptr, [&](Job &job) {
        // Each turn makes one exchange and then a wait; a stop during the wait makes job.wait
        // return false and the job return.
        while (!job.stopRequested()) {  // reads back to back, then a pause
            ++asked;
            SensorType t{};
            if (ipcGetType(canal, 0x01, &t) == 1) ++answered;
            if (!job.wait(500)) return;
        }
    }));
    QTRY_VERIFY(answered.load() >= 1);
    // The journal size is taken after at least one answer, to count frames sent after the stop.
    const size_t framesBefore = line.line().journalSize();
    runner.requestStop();
    QTRY_COMPARE(finished.size(), 1);
    // Equal counts mean the exchange under way at the stop completed and none was abandoned
    // halfway.
    QCOMPARE(answered.load(), asked.load());                 // the exchange in flight finished whole
    QVERIFY(line.line().journalSize() <= framesBefore + 1);  // at most that one more
}

void TestJobRunner::questions_data() {
    // The confirm row with an empty script leaves the backend unscripted, and the expected result
    // treats that as "no".
    QTest::addColumn<QString>("script");  // "yes", "no", "" (unanswered), "25", "cancel"
    QTest::addColumn<QString>("expected");
    QTest::newRow("confirm yes") << "yes"
                                 << "confirm:1";
    QTest::newRow("confirm no") << "no"
                                << "confirm:0";
    QTest::newRow("confirm unanswered") << ""
                                        << "confirm:0";
    QTest::newRow("number answered") << "25"
                                     << "number:25";
    QTest::newRow("number cancelled") << "cancel"
                                      << "number:none";
}

void TestJobRunner::questions() {
    QFETCH(QString, script);
    QFETCH(QString, expected);
    // The kind of question comes from the expected value's prefix, not from the script.
    const bool confirm = expected.startsWith("confirm");
    if (script == "yes" || script == "no")
        s_->backend.answerConfirm(script == "yes");
    else if (script == "cancel")
        s_->backend.cancelPrompt();
    else if (!script.isEmpty())
        s_->backend.answerPrompt(script);

    JobRunner runner(ui());
    QSignalSpy finished(&runner, &JobRunner::finished);
    QString result;  // written by the worker, read after finished
    QVERIFY(runner.start(nullptr, [&](Job &job) {
        if (confirm) {
            result = QStringLiteral("confirm:%1").arg(int(job.confirm("Действительно необходимо ?", "Уничтожит")));
        } else {
            const auto n = job.askNumber(pw::prompts::passes());
            result = QStringLiteral("number:") + (n ? QString::number(*n) : QStringLiteral("none"));
        }
    }));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(result, expected);
    // Nothing asked for a stop, so finished reports false even when the number prompt was
    // cancelled.
    QCOMPARE(finished[0][0].toBool(), false);
    if (confirm)
        QCOMPARE(s_->backend.confirmsShown.size(), 1);
    else
        QCOMPARE(s_->backend.promptsShown.value(0).title, QString("Введите количество проходов "));
}

void TestJobRunner::aStopCancelsAQuestion() {
    // A stop before the question reaches the GUI thread: never shown.
    {
        s_->backend.answerConfirm(true);
        JobRunner runner(ui());
        QSignalSpy finished(&runner, &JobRunner::finished);
        std::atomic<bool> asking{false};
        std::atomic<int> answer{-1};
        QVERIFY(runner.start(nullptr, [&](Job &job) {
            asking = true;
            answer = job.confirm("Q", "C");
        }));
        while (!asking) std::this_thread::sleep_for(1ms);  // no event processed meanwhile
        runner.requestStop();
        QTRY_COMPARE(finished.size(), 1);
        // A question cut short by a stop returns false (0), and the backend never showed it.
        QCOMPARE(answer.load(), 0);
        QVERIFY(s_->backend.confirmsShown.isEmpty());
    }
    // A stop while it is shown: "cancel", whatever was pressed.
    {
        StopWhileAsking backend;
        backend.answerConfirm(true);
        ui().setBackend(&backend);
        JobRunner runner(ui());
        // The stop is requested from inside the backend's confirm, that is, while the question is
        // shown.
        backend.whileShown = [&runner] { runner.requestStop(); };
        QSignalSpy finished(&runner, &JobRunner::finished);
        std::atomic<int> answer{-1};
        QVERIFY(runner.start(nullptr, [&](Job &job) { answer = job.confirm("Q", "C"); }));
        QTRY_COMPARE(finished.size(), 1);
        // The shared UI is given back its own backend before any check, so a failing check cannot
        // leave it pointing at the local backend after that is destroyed.
        ui().setBackend(&s_->backend);
        QCOMPARE(backend.confirmsShown.size(), 1);
        // The answer is 0 even though the backend was scripted to say yes.
        QCOMPARE(answer.load(), 0);
        QCOMPARE(finished[0][0].toBool(), true);
    }
}

void TestJobRunner::messagesProgressAndCountsArriveInOrder() {
    TestWindow w;
    JobRunner runner(ui());
    runner.setProgressBar(w.bar);
    QSignalSpy counted(&runner, &JobRunner::counted);
    QSignalSpy finished(&runner, &JobRunner::finished);
    QStringList progressSeen;
    // Records the progress text each time a count arrives, showing that progress posted before a
    // count reaches the GUI thread first.
    connect(&runner, &JobRunner::counted, this, [&] { progressSeen << s_->view.progressText; });
    QVERIFY(runner.start(&w.dialog, [](Job &job) {
        job.info("1");
        job.progress("Шаг 1");
        job.count(1, 3);
        job.error("2");
        job.message(MessageKind::Error, "3", "Ошибка");
        job.progress("Шаг 2");
        job.count(2, 3);
        job.message(MessageKind::Info, "4", QString(), true);  // waits for the box
        job.count(3, 3);
    }));
    QTRY_COMPARE(finished.size(), 1);
    const auto &m = s_->backend.messages;
    // info, error and both message calls each produce one backend message, kept in the order the
    // job sent them.
    QCOMPARE(m.size(), 4);
    const QStringList texts{m[0].text, m[1].text, m[2].text, m[3].text};
    QCOMPARE(texts, (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(m[1].kind, MessageKind::Error);
    QCOMPARE(m[2].caption, QString("Ошибка"));
    QCOMPARE(m[3].kind, MessageKind::Info);
    QCOMPARE(counted.size(), 3);
    QCOMPARE(counted[2][0].toInt(), 3);
    QCOMPARE(counted[2][1].toInt(), 3);
    // The third count comes after no new progress text, so it still sees "Шаг 2".
    QCOMPARE(progressSeen, (QStringList{"Шаг 1", "Шаг 2", "Шаг 2"}));
    // The job's texts replaced each other: one level, gone at the end.
    QCOMPARE(ui().progress().depth(), 0);
    QVERIFY(!s_->view.progressVisible);
    // The progress bar is set back to 0 when the job ends.
    QCOMPARE(w.bar->value(), 0);
}

void TestJobRunner::controlsDisabledExceptStop_data() {
    QTest::addColumn<QString>("stopName");    // the stop button's object name
    QTest::addColumn<QString>("runnerName");  // what the runner is told (empty: default)
    QTest::newRow("StopButton") << "StopButton"
                                << "";
    QTest::newRow("a name of the window's") << "ButtonBreak"
                                            << "ButtonBreak";
    // The stop button's name matches neither the default nor anything the runner is told, so only
    // its text can identify it.
    QTest::newRow("found by its text") << "ButtonOther"
                                       << "";
}

void TestJobRunner::controlsDisabledExceptStop() {
    QFETCH(QString, stopName);
    QFETCH(QString, runnerName);
    longWaits();
    TestWindow w(stopName);
    w.dialog.show();
    QVERIFY(!w.stop->isVisible());
    JobRunner runner(ui());
    if (!runnerName.isEmpty()) runner.setStopButtonName(runnerName);
    runner.setProgressBar(w.bar);
    QSignalSpy finished(&runner, &JobRunner::finished);
    std::atomic<bool> counted{false};
    QVERIFY(runner.start(&w.dialog, [&](Job &job) {
        // count(3, 32) sets the bar to value 3 with maximum 32.
        job.count(3, 32);
        counted = true;
        while (job.wait(500)) {
        }
    }));
    // The check box shares the group box with the stop button yet is disabled, so disabling goes
    // by control, not by container.
    for (QWidget *c : {static_cast<QWidget *>(w.get), static_cast<QWidget *>(w.disabled),
                       static_cast<QWidget *>(w.edit), static_cast<QWidget *>(w.option)})
        QVERIFY2(!c->isEnabled(), qPrintable(c->metaObject()->className()));
    QVERIFY(w.stop->isEnabled());
    QVERIFY(w.stop->isVisible());
    // Labels stay enabled while the job runs.
    QVERIFY(w.label->isEnabled());
    QTRY_COMPARE(w.bar->value(), 3);
    QCOMPARE(w.bar->maximum(), 32);
    QTest::mouseClick(w.stop, Qt::LeftButton);  // "Прервать"
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toBool(), true);
    QVERIFY(w.get->isEnabled());
    QVERIFY(w.edit->isEnabled());
    QVERIFY(w.option->isEnabled());
    QVERIFY(!w.disabled->isEnabled());  // as it was before
    QVERIFY(!w.stop->isVisible());      // as it was before
    QCOMPARE(w.bar->value(), 0);
    QVERIFY(w.dialog.isVisible());  // nobody asked to close it
}

void TestJobRunner::escAndCloseWaitForTheEnd() {
    longWaits();
    TestWindow w;
    w.dialog.show();
    JobRunner runner(ui());
    QSignalSpy finished(&runner, &JobRunner::finished);
    QVERIFY(runner.start(&w.dialog, [](Job &job) {
        while (job.wait(500)) {
        }
    }));
    // Esc during a job is held, so the dialog stays open and the job keeps running.
    QTest::keyClick(&w.dialog, Qt::Key_Escape);
    QVERIFY(w.dialog.isVisible());
    QVERIFY(runner.running());
    runner.requestStop();
    QTRY_COMPARE(finished.size(), 1);
    QTRY_VERIFY(!w.dialog.isVisible());  // Esc took effect after the end
    // The held Esc takes effect after the end, so the dialog closes as rejected.
    QCOMPARE(w.dialog.result(), int(QDialog::Rejected));
    // The same for closing the window.
    w.dialog.show();
    QVERIFY(runner.start(&w.dialog, [](Job &job) {
        while (job.wait(500)) {
        }
    }));
    // close() is refused while the job runs.
    QVERIFY(!w.dialog.close());
    QVERIFY(w.dialog.isVisible());
    runner.requestStop();
    QTRY_COMPARE(finished.size(), 2);
    QTRY_VERIFY(!w.dialog.isVisible());
    // Without a job, Esc closes as usual (the filter is gone).
    w.dialog.show();
    QTest::keyClick(&w.dialog, Qt::Key_Escape);
    QVERIFY(!w.dialog.isVisible());
}

void TestJobRunner::destructionStopsAndJoins() {
    longWaits();
    TestWindow w;
    std::atomic<bool> ended{false};
    // The runner is created on the heap so it can be deleted while its job is still waiting.
    auto *runner = new JobRunner(ui());
    std::atomic<bool> waiting{false};
    QVERIFY(runner->start(
        &w.dialog,
        [&](Job &job) {
            waiting = true;
            while (job.wait(500)) {
            }
            job.info("after the end");  // never shown: the runner is gone
            ended = true;
        },
        QStringLiteral("Долго")));
    while (!waiting) std::this_thread::sleep_for(1ms);
    QCOMPARE(ui().progress().depth(), 1);
    QVERIFY(!w.get->isEnabled());
    // Deleting the runner stops the job and waits for it: ended is true as soon as delete returns.
    delete runner;
    QVERIFY(ended.load());  // joined
    QVERIFY(w.get->isEnabled());
    // Processing events would deliver anything still queued; the message the job sent after its
    // end must not appear.
    QCoreApplication::processEvents();
    QVERIFY(s_->backend.messages.isEmpty());
    QCOMPARE(ui().progress().depth(), 0);
}

// A closing window joins its job: the run's later posts never reach it,
// no finished() comes, and the runner takes the next run at once.
void TestJobRunner::stopAndJoinDropsWhatTheRunHadNotDelivered() {
    longWaits();
    TestWindow w;
    JobRunner runner(ui());
    QSignalSpy finished(&runner, &JobRunner::finished);
    std::atomic<bool> waiting{false};
    bool posted = false;
    QVERIFY(runner.start(
        &w.dialog,
        [&](Job &job) {
            waiting = true;
            while (job.wait(500)) {
            }
            job.post([&posted] { posted = true; });
        },
        QStringLiteral("Долго")));
    while (!waiting) std::this_thread::sleep_for(1ms);
    // stopAndJoin returns only after the job has ended, with the window's controls and the
    // progress restored.
    runner.stopAndJoin();
    QVERIFY(!runner.running());
    QVERIFY(w.get->isEnabled());
    QCOMPARE(ui().progress().depth(), 0);
    QCoreApplication::processEvents();
    // The post the job made after the stop is dropped, and no finished signal comes for this run.
    QVERIFY(!posted);
    QCOMPARE(finished.size(), 0);
    bool second = false;
    // The same runner takes a new job at once, and that run's post is delivered.
    QVERIFY(runner.start(nullptr, [&](Job &job) { job.post([&second] { second = true; }); }));
    // Waits up to 5 s for the second run's finished signal.
    QVERIFY(finished.wait(5000));
    QVERIFY(second);
}

QTEST_MAIN(TestJobRunner)
#include "tst_app_job_runner.moc"
