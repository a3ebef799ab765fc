/*
 * Runs a command's sequence on a worker thread while the window that started it stays locked,
 * except for its stop button. The worker uses Job to hand closures to the GUI thread as queued
 * calls, each tagged with its run number. JobRunner::deliver executes them in order, even while an
 * earlier step has a modal box open. A JobState shared per run (mutex, condition variable, stop
 * flag) carries stop requests to the worker, so waits and questions end as soon as a stop is set.
 * The worker's last closure calls finish, which joins the thread, unlocks the window, removes the
 * progress text, emits finished and performs any close held back during the run.
 */
#include "shell/services/job_runner.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QWidget>
#include <system_error>

#include "shell/services/clock.h"

namespace pw {
namespace {

// The controls a job disables: what a person can press, type in or pick
// from. Labels, bars and logs stay as they are (a log can still scroll).
bool isControl(QWidget *w) {
    // QScrollBar is itself a QAbstractSlider, so it is excluded first; otherwise a log's scroll
    // bar would be disabled with the other controls.
    if (qobject_cast<QScrollBar *>(w)) return false;
    return qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) ||
           qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QAbstractSlider *>(w) ||
           qobject_cast<QAbstractItemView *>(w);
}

// Text used to find the stop button when no button carries the configured object name.
const QString kStopText = QStringLiteral("Прервать");

}  // namespace

// ---- Job: the worker's side ----

void Job::deliver(std::function<void()> f) {
    // The runner pointer and run number are copied because the closure runs later on the GUI
    // thread. A closure whose run is no longer current (stopAndJoin raised run_) is dropped there
    // and never run.
    JobRunner *runner = runner_;
    const int run = run_;
    QMetaObject::invokeMethod(
        runner,
        [runner, run, f = std::move(f)] {
            if (run == runner->run_) runner->deliver(f);
        },
        Qt::QueuedConnection);
}

// Blocks the worker until the GUI thread has run f, or until a stop is set. f is skipped if the
// stop came before it was shown. The result is true only if f ran and no stop was set, so a stop
// set just after f still answers false.
bool Job::deliverAndWait(std::function<void()> f) {
    auto done = std::make_shared<bool>(false);  // under state->mutex
    std::shared_ptr<JobState> state = state_;
    deliver([state, done, f = std::move(f)] {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->stop) return;  // stopped before it was shown
        }
        f();
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            *done = true;
        }
        state->changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(state->mutex);
    // stopAndJoin sets the stop before it drops queued closures, so a wait whose closure was
    // dropped still wakes up.
    state->changed.wait(lock, [&] { return *done || state->stop; });
    return *done && !state->stop;  // once stopped, every question answers "cancel"
}

void Job::progress(const QString &text) {
    JobRunner *runner = runner_;
    deliver([runner, text] { runner->showProgress(text); });
}

void Job::count(int done, int total) {
    JobRunner *runner = runner_;
    deliver([runner, done, total] { runner->showCount(done, total); });
}

// With waitForClose the worker blocks until the message is closed. An empty caption selects the Ui
// overload that takes no caption.
void Job::message(MessageKind kind, const QString &text, const QString &caption, bool waitForClose) {
    Ui *ui = &runner_->ui_;
    auto show = [ui, kind, text, caption] {
        if (caption.isEmpty())
            ui->showMessage(kind, text);
        else
            ui->showMessage(kind, text, caption);
    };
    if (waitForClose)
        deliverAndWait(show);
    else
        deliver(show);
}

bool Job::confirm(const QString &question, const QString &caption) {
    return ask([question, caption](Ui &ui) { return ui.confirm(question, caption); });
}

std::optional<int64_t> Job::askNumber(const NumberPrompt &prompt) {
    return ask([prompt](Ui &ui) { return ui.askNumber(prompt); });
}

// Returns false at once when a stop is already set. Otherwise it returns the negation of
// clock::waitUnless, which waits on the shared condition with the stop flag as its predicate.
bool Job::wait(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (state_->stop) return false;
    return !clock::waitUnless(state_->changed, lock, milliseconds, [this] { return state_->stop; });
}

bool Job::stopRequested() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->stop;
}

// ---- JobRunner: the GUI side ----

JobRunner::JobRunner(Ui &ui, QObject *parent) : QObject(parent), ui_(ui) {}

// Stops and joins the worker, then undoes the window lock and progress text without emitting
// finished.
JobRunner::~JobRunner() {
    requestStop();
    if (thread_.joinable()) thread_.join();
    if (active_) finish(false);
}

// Only one job at a time: a second start while active returns false. Each run gets a fresh
// JobState so an earlier stop does not carry over. run_ is raised and captured by the thread so
// late closures of older runs are dropped.
bool JobRunner::start(QWidget *window, Sequence sequence, const QString &progressText) {
    if (active_) return false;
    state_ = std::make_shared<JobState>();
    active_ = true;
    progressPushed_ = false;
    closeWanted_ = false;
    pending_.clear();
    window_ = window;
    lockWindow();
    if (!progressText.isEmpty()) showProgress(progressText);
    try {
        // If creating the thread throws std::system_error, finish(false) undoes the lock and
        // progress and start returns false.
        thread_ = std::thread([this, sequence = std::move(sequence), state = state_, run = ++run_] {
            Job job(this, state, run);
            sequence(job);
            job.deliver([this] { finish(true); });
        });
    } catch (const std::system_error &) {
        finish(false);
        return false;
    }
    return true;
}

// Before the first start there is no state and nothing to stop. The notify wakes a worker blocked
// in wait or deliverAndWait.
void JobRunner::requestStop() {
    if (!state_) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stop = true;
    }
    state_->changed.notify_all();
}

// The join comes first so no more closures of this run can be queued after run_ is raised.
// finish(false) then cleans up without emitting finished.
void JobRunner::stopAndJoin() {
    requestStop();
    if (thread_.joinable()) thread_.join();
    if (!active_) return;
    ++run_;  // what it handed over and is still queued is dropped
    pending_.clear();
    finish(false);
}

bool JobRunner::stopRequested() const {
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->stop;
}

// A step that opens a modal box spins the event loop, so later closures can arrive inside it. They
// are queued and run by the outer loop once that step returns, which keeps their order.
void JobRunner::deliver(std::function<void()> f) {
    pending_.append(std::move(f));
    if (delivering_) return;  // a message box of an earlier step is open
    delivering_ = true;
    QPointer<JobRunner> self(this);
    while (!pending_.isEmpty()) {
        const std::function<void()> step = pending_.takeFirst();
        step();
        // The QPointer tells whether a step deleted this runner; if so, no member is touched
        // again.
        if (!self) return;  // the end's receivers may destroy the runner
    }
    delivering_ = false;
}

// The first push of a run passes false and later ones true; finish pops once, only when something
// was pushed.
void JobRunner::showProgress(const QString &text) {
    ui_.pushProgress(text, progressPushed_);
    progressPushed_ = true;
}

// The bar is optional, but counted is emitted either way.
void JobRunner::showCount(int done, int total) {
    if (bar_) {
        bar_->setMaximum(total);
        bar_->setValue(done);
    }
    emit counted(done, total);
}

// The worker's last act was to queue this call, so the join returns promptly. Stop state, window
// and close wish are read before emitting finished, because its receivers may destroy the runner
// or the window. The held-back close runs only if both still exist.
void JobRunner::finish(bool notify) {
    if (thread_.joinable()) thread_.join();  // its last step was to hand this over
    unlockWindow();
    if (progressPushed_) ui_.popProgress();
    progressPushed_ = false;
    if (bar_) bar_->setValue(0);
    active_ = false;
    if (!notify) return;
    const bool stopped = stopRequested();
    QPointer<QWidget> window = window_;
    const bool closeWanted = closeWanted_;
    closeWanted_ = false;
    QPointer<JobRunner> self(this);
    emit finished(stopped);
    if (self && closeWanted && window) window->close();
}

// The stop button is looked up by object name first, then by its text. Only buttons whose
// top-level window is this window count, and the last match wins. Controls already disabled with
// WA_ForceDisabled are skipped, so unlockWindow does not enable them. The stop button and its
// ancestors stay enabled.
void JobRunner::lockWindow() {
    disabled_.clear();
    stopButton_ = nullptr;
    if (!window_) return;
    // The window's own stop button, not one of a dialog it parents.
    for (QAbstractButton *b : window_->findChildren<QAbstractButton *>(stopButtonName_))
        if (b->window() == window_) stopButton_ = b;
    if (!stopButton_) {
        for (QAbstractButton *b : window_->findChildren<QAbstractButton *>())
            if (b->text() == kStopText && b->window() == window_) stopButton_ = b;
    }
    for (QWidget *w : window_->findChildren<QWidget *>()) {
        if (w == stopButton_ || (stopButton_ && w->isAncestorOf(stopButton_))) continue;
        if (w->window() != window_) continue;  // another window's controls are its own runner's
        if (!isControl(w) || w->testAttribute(Qt::WA_ForceDisabled)) continue;
        w->setEnabled(false);
        disabled_.append(w);
    }
    if (stopButton_) {
        // Its visibility and enabled state are remembered so unlockWindow can restore them after
        // it is forced on and shown.
        stopButtonWasVisible_ = !stopButton_->isHidden();
        stopButtonWasEnabled_ = !stopButton_->testAttribute(Qt::WA_ForceDisabled);
        stopButton_->setEnabled(true);
        stopButton_->show();
        if (auto *b = qobject_cast<QAbstractButton *>(stopButton_.data()))
            stopClicked_ = connect(b, &QAbstractButton::clicked, this, &JobRunner::requestStop);
    }
    window_->installEventFilter(this);
}

// QPointer entries skip widgets deleted during the run.
void JobRunner::unlockWindow() {
    for (const QPointer<QWidget> &w : disabled_)
        if (w) w->setEnabled(true);
    disabled_.clear();
    if (stopButton_) {
        disconnect(stopClicked_);
        stopButton_->setEnabled(stopButtonWasEnabled_);
        stopButton_->setVisible(stopButtonWasVisible_);
    }
    stopButton_ = nullptr;
    if (window_) window_->removeEventFilter(this);
}

// While a job runs, a close of the window is swallowed and remembered for finish. Esc is always
// swallowed, but only a dialog records a close wish.
bool JobRunner::eventFilter(QObject *watched, QEvent *event) {
    if (active_ && watched == window_) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            closeWanted_ = true;
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Esc closes a dialog (and nothing else): after the end.
            if (qobject_cast<QDialog *>(window_.data())) closeWanted_ = true;
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pw
