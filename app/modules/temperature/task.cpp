/*
 * Runs the callback on the PeriodicWorker thread once each period, flipping the tick before it and
 * counting the pass after it. create fills the creator text from the host and effective user
 * names, and it must come first: start does nothing until then. Each start resets the pass count,
 * the tick and the start time.
 */
#include "modules/temperature/task.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "modules/temperature/temperature_texts.h"

namespace pw {

namespace {

QString hostName() {
    char name[256] = {};
    // Passing one less than the buffer size leaves the last, zeroed byte as a terminator even when
    // the name is cut.
    if (gethostname(name, sizeof name - 1) != 0) return QString();
    return QString::fromLocal8Bit(name);
}

QString userName() {
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(4096);
    // A failing lookup, or no entry for the user, gives an empty name.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

}  // namespace

Task::~Task() { worker_.stop(); }

bool Task::create(Callback callback, uint32_t periodMs, bool startNow) {
    if (created_) return false;
    callback_ = std::move(callback);
    period_ = periodMs;
    createdAt_ = QDateTime::currentDateTime();
    creator_ = task::creatorText(hostName(), userName());
    created_ = true;
    if (startNow) start();
    return true;
}

bool Task::start() {
    // When not yet created or already running, this returns the current state and does not restart
    // the worker.
    if (!created_ || running()) return running();
    startedAt_ = std::time(nullptr);
    passes_ = 0;
    tick_ = false;
    worker_.start(period_, [this] { pass(); });
    return running();
}

bool Task::stop() {
    if (created_ && running()) worker_.stop();
    return !running();
}

bool Task::toggle() { return running() ? !stop() : start(); }

void Task::pass() {
    tick_ = !tick_;
    inCallback_ = true;
    // inCallback_ is true only while the callback runs, and passes_ counts a pass only after it
    // returns.
    if (callback_) callback_(*this);
    inCallback_ = false;
    ++passes_;
}

QString Task::creationText() const { return task::creationText(createdAt_); }

QString Task::runningText() const { return task::runningText(startedAt_ ? std::time(nullptr) - startedAt_ : 0); }

}  // namespace pw
