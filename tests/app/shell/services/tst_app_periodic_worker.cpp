// The cyclic reads' worker: the first pass at once, a stop that wakes the
// wait and waits for the pass in flight, a pass's own next wake-up, a live
// interval, and the results of a stopped run dropped on the GUI thread.
#include <QElapsedTimer>
#include <QtTest>
#include <atomic>
#include <thread>

#include "shell/services/clock.h"
#include "shell/services/periodic_worker.h"

using namespace std::chrono_literals;

namespace {

// Every prescribed wait lasts a minute: a test that ends sooner proves
// that something woke the wait.
void longWaits() {
    pw::clock::setHook([](uint32_t) { return 60000u; });
}

// The waits recorded and not waited.
struct RecordedWaits {
    std::mutex mutex;
    std::vector<uint32_t> list;
    RecordedWaits() {
        pw::clock::setHook([this](uint32_t ms) {
            std::lock_guard<std::mutex> lock(mutex);
            list.push_back(ms);
            return 0u;
        });
    }
    std::vector<uint32_t> take() {
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }
};

class Receiver : public QObject {
public:
    QList<int> got;
};

}  // namespace

class TestPeriodicWorker : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { pw::clock::setHook({}); }

    void firstPassAtOnceThenTheStopWakesTheWait();
    void stopWaitsForThePassInFlight();
    void stoppedRunsResultsAreDropped();
    void passSetsItsOwnNextWait();
    void newIntervalTakesEffectInTheWait();
    void passMayEndItsOwnRun();
};

void TestPeriodicWorker::firstPassAtOnceThenTheStopWakesTheWait() {
    longWaits();
    pw::PeriodicWorker worker;
    std::atomic<int> passes{0};
    QVERIFY(worker.start(1000, [&] { ++passes; }));
    QVERIFY(worker.running());
    QVERIFY(!worker.start(1000, [] {}));  // one run at a time
    QTRY_COMPARE(passes.load(), 1);
    std::this_thread::sleep_for(100ms);
    QCOMPARE(passes.load(), 1);  // waiting its (minute-long) interval
    QElapsedTimer t;
    t.start();
    QVERIFY(worker.stop());
    QVERIFY2(t.elapsed() < 10000, "the stop did not wake the wait");
    QVERIFY(!worker.running());
    QVERIFY(!worker.stop());
    QCOMPARE(passes.load(), 1);
}

void TestPeriodicWorker::stopWaitsForThePassInFlight() {
    RecordedWaits waits;  // passes back to back
    pw::PeriodicWorker worker;
    std::atomic<bool> inPass{false};
    std::atomic<int> started{0}, ended{0};
    QVERIFY(worker.start(500, [&] {
        ++started;
        inPass = true;
        std::this_thread::sleep_for(150ms);  // an exchange
        ++ended;
    }));
    QTRY_VERIFY(inPass.load());
    QVERIFY(worker.stop());
    QCOMPARE(ended.load(), started.load());  // the pass ran to its end, no new one began
    const int after = started.load();
    std::this_thread::sleep_for(50ms);
    QCOMPARE(started.load(), after);
}

void TestPeriodicWorker::stoppedRunsResultsAreDropped() {
    longWaits();
    Receiver receiver;
    pw::PeriodicWorker worker;
    std::atomic<bool> posted{false};
    // Run 1 posts 1; it is stopped before the GUI thread gets to it.
    QVERIFY(worker.start(1000, [&] {
        worker.post(&receiver, [&receiver, value = 1] { receiver.got << value; });
        posted = true;
    }));
    while (!posted) std::this_thread::sleep_for(1ms);  // no event processed meanwhile
    QVERIFY(worker.stop());
    QCoreApplication::processEvents();
    QVERIFY(receiver.got.isEmpty());
    // Run 2's results arrive; run 1's never do.
    QVERIFY(worker.start(1000, [&] { worker.post(&receiver, [&receiver] { receiver.got << 2; }); }));
    QTRY_COMPARE(receiver.got, QList<int>{2});
    QCoreApplication::processEvents();
    QCOMPARE(receiver.got, QList<int>{2});
    worker.stop();

    // A receiver that is gone gets nothing (and nothing crashes).
    auto *gone = new Receiver;
    posted = false;
    QVERIFY(worker.start(1000, [&] {
        worker.post(gone, [gone] { gone->got << 3; });
        posted = true;
    }));
    while (!posted) std::this_thread::sleep_for(1ms);
    delete gone;
    QCoreApplication::processEvents();
    worker.stop();
}

void TestPeriodicWorker::passSetsItsOwnNextWait() {
    RecordedWaits waits;
    pw::PeriodicWorker worker;
    std::atomic<int> passes{0};
    QVERIFY(worker.start(500, [&] {
        if (++passes % 2 == 0) worker.setNextWait(137);  // say, the rest of a second
    }));
    QTRY_VERIFY(passes.load() >= 5);
    worker.stop();
    const std::vector<uint32_t> w = waits.take();
    QVERIFY(w.size() >= 4);
    QCOMPARE(w[0], 500u);
    QCOMPARE(w[1], 137u);
    QCOMPARE(w[2], 500u);  // the pass's own wait was for once
    QCOMPARE(w[3], 137u);
}

void TestPeriodicWorker::newIntervalTakesEffectInTheWait() {
    pw::PeriodicWorker worker;  // real waits
    std::atomic<int> passes{0};
    QVERIFY(worker.start(60000, [&] { ++passes; }));
    QTRY_COMPARE(passes.load(), 1);
    worker.setInterval(20);
    QCOMPARE(worker.interval(), 20u);
    QTRY_VERIFY(passes.load() >= 3);  // well before the minute
    worker.stop();
}

void TestPeriodicWorker::passMayEndItsOwnRun() {
    longWaits();
    Receiver receiver;
    pw::PeriodicWorker worker;
    std::atomic<int> passes{0};
    QVERIFY(worker.start(1000, [&] {
        ++passes;
        worker.stop();  // the search found what it looked for
        worker.post(&receiver, [&receiver] { receiver.got << 9; });
    }));
    QTRY_VERIFY(!worker.running());
    QTRY_COMPARE(receiver.got, QList<int>{9});  // its own end drops nothing
    QCOMPARE(passes.load(), 1);
    QVERIFY(worker.start(1000, [&] { ++passes; }));  // joins the ended run first
    QTRY_COMPARE(passes.load(), 2);
    worker.stop();
}

QTEST_GUILESS_MAIN(TestPeriodicWorker)
#include "tst_app_periodic_worker.moc"
