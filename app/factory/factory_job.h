// A JobRunner's job as the factory sequences' StepSink, and a way for a
// sequence to change its window in order with its messages (onWindow).
//
// Worker thread only (the job's own thread).
#pragma once

#include <functional>

#include "factory/steps.h"
#include "shell/services/job_runner.h"

namespace pw {

class JobSink : public StepSink {
public:
    explicit JobSink(Job &job) : job_(job) {}
    void progress(const QString &text) override { job_.progress(text); }
    void message(MessageKind kind, const QString &text, bool waitForClose) override {
        job_.message(kind, text, QString(), waitForClose);
    }
    bool wait(uint32_t milliseconds) override { return job_.wait(milliseconds); }
    bool stopRequested() const override { return job_.stopRequested(); }

    // Runs f on the GUI thread after everything handed over before it and
    // waits for it (nothing when a stop came first).
    void onWindow(std::function<void()> f) {
        job_.ask([f = std::move(f)](Ui &) {
            f();
            return true;
        });
    }

private:
    Job &job_;
};

}  // namespace pw
