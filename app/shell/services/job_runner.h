// Runs one device sequence of a window on a worker thread, so the window
// stays responsive, shows its progress and can be stopped. Every window
// runs its device work through here; no window owns a thread or a sleep.
//
// The sequence gets a Job: its way to the GUI thread. Progress texts,
// counts and messages are delivered there in the order the sequence gave
// them (a message box does not hold the sequence up); ask() shows a prompt
// there and waits for the answer; wait() sleeps through pw::clock. A stop
// ("Прервать", requestStop(), the runner's destruction) wakes a wait or a
// pending question at once (wait() answers false, a question "cancel"); an
// exchange in flight ends first.
//
//     // in the window:  JobRunner runner_{s_.ui};   a QPushButton "StopButton" "Прервать"
//     runner_.setProgressBar(ui.progress);
//     runner_.start(this, [canal, address](Job &job) {
//         if (!job.confirm(QStringLiteral("Действительно необходимо ?"), caption)) return;
//         for (int k = 1; k <= 32; ++k) {
//             job.progress(QStringLiteral("Чтение %1").arg(k));
//             const bool ok = ipcGetData(canal, address, ...) == 1;
//             job.count(k, 32);
//             if (!job.wait(500)) return;        // stopped
//         }
//         job.info(QStringLiteral("Готово"));
//     }, QStringLiteral("Средние значения по фазам"));
//     connect(&runner_, &JobRunner::finished, this, [this](bool stopped) { ... });
//
// While the job runs the window's controls are disabled, except its stop
// button, which is shown and enabled; Esc and closing the window wait for
// the end and take effect then. At the end the controls come back as they
// were, the progress text goes, the bar returns to 0 and finished() is
// emitted. Destroying the runner stops the job and joins it.
//
// Thread rule: JobRunner on the main thread only; a Job on its worker only
// (the sequence's own thread).
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "shell/services/ui.h"

class QWidget;

namespace pw {

class JobRunner;

// The state a job shares between its worker and the GUI thread.
struct JobState {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;  // under mutex
};

// The sequence's side of a running job. Worker thread only.
class Job {
public:
    // The progress text on the main window, replacing the current one.
    void progress(const QString &text);
    // done of total, for the runner's progress bar and its counted() signal.
    void count(int done, int total);
    // A message through Ui; the sequence goes on at once unless waitForClose.
    void message(MessageKind kind, const QString &text, const QString &caption = QString(), bool waitForClose = false);
    void error(const QString &text) { message(MessageKind::Error, text); }
    void info(const QString &text) { message(MessageKind::Info, text); }

    // Calls question(ui) on the GUI thread and waits for its result; a stop
    // (before or while it is shown) answers R{}: false, nothing, 0.
    template <class F>
    auto ask(F question) -> std::invoke_result_t<F, Ui &>;
    // The confirmation: true only for "Да".
    bool confirm(const QString &question, const QString &caption);
    // A value prompt: nothing on cancel or stop.
    std::optional<int64_t> askNumber(const NumberPrompt &prompt);

    // Sleeps a prescribed wait through pw::clock; false at once when a stop
    // was (or gets) requested.
    bool wait(uint32_t milliseconds);
    bool stopRequested() const;

    // Runs f on the GUI thread after everything handed over before it (a
    // window's own update from the sequence's results); dropped when the run
    // was abandoned by stopAndJoin() by then.
    void post(std::function<void()> f) { deliver(std::move(f)); }

private:
    friend class JobRunner;
    Job(JobRunner *runner, std::shared_ptr<JobState> state, int run)
        : runner_(runner), state_(std::move(state)), run_(run) {}
    // Hands f to the GUI thread, after everything handed over before it.
    void deliver(std::function<void()> f);
    // Delivers f and waits until it ran or a stop came; true when it ran and
    // no stop came.
    bool deliverAndWait(std::function<void()> f);

    JobRunner *runner_;
    std::shared_ptr<JobState> state_;
    int run_;  // which run of the runner this is
};

class JobRunner : public QObject {
    Q_OBJECT
public:
    using Sequence = std::function<void(Job &)>;

    explicit JobRunner(Ui &ui, QObject *parent = nullptr);
    ~JobRunner() override;  // requests a stop and joins

    // The stop button's object name (default "StopButton"); without such a
    // child, a button with the text "Прервать" serves.
    void setStopButtonName(const QString &name) { stopButtonName_ = name; }
    // A bar that job.count() drives; set back to 0 at the end.
    void setProgressBar(QProgressBar *bar) { bar_ = bar; }

    // Starts the sequence for window (which may be null: no controls then).
    // progressText, when given, is shown from the start. False when a job
    // runs already or no thread could be created.
    bool start(QWidget *window, Sequence sequence, const QString &progressText = QString());
    // Asks the job to stop: waits and questions end at once.
    void requestStop();
    // Asks the job to stop and waits for its worker (at most the exchange in
    // flight); what the run had not delivered yet is dropped and it ends
    // without finished(). For a window that is closing or going away.
    void stopAndJoin();
    // From start until the end has been handled on the GUI thread.
    bool running() const { return active_; }
    bool stopRequested() const;

signals:
    // On the GUI thread, after the controls came back; stopped when a stop
    // was requested during the job.
    void finished(bool stopped);
    // job.count() on the GUI thread.
    void counted(int done, int total);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class Job;
    // GUI thread: runs the handed-over steps in order, one at a time (a
    // message box's own event loop does not start the next one).
    void deliver(std::function<void()> f);
    void showProgress(const QString &text);
    void showCount(int done, int total);
    void finish(bool notify);
    void lockWindow();
    void unlockWindow();

    Ui &ui_;
    QString stopButtonName_ = QStringLiteral("StopButton");
    QPointer<QProgressBar> bar_;

    std::thread thread_;
    std::shared_ptr<JobState> state_;
    int run_ = 0;  // deliveries of an abandoned run carry an older number
    bool active_ = false;
    bool progressPushed_ = false;

    QPointer<QWidget> window_;
    QPointer<QWidget> stopButton_;
    bool stopButtonWasVisible_ = false;
    bool stopButtonWasEnabled_ = false;
    QList<QPointer<QWidget>> disabled_;
    QMetaObject::Connection stopClicked_;
    bool closeWanted_ = false;

    QList<std::function<void()>> pending_;
    bool delivering_ = false;
};

template <class F>
auto Job::ask(F question) -> std::invoke_result_t<F, Ui &> {
    using R = std::invoke_result_t<F, Ui &>;
    auto answer = std::make_shared<R>();
    Ui *ui = &runner_->ui_;
    if (!deliverAndWait([answer, ui, question]() mutable { *answer = question(*ui); })) return R{};
    return *answer;
}

}  // namespace pw
