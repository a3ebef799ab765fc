// What a factory sequence needs of whoever runs it: the progress text,
// messages and the prescribed waits. The windows hand a JobRunner's job
// over (factory_job.h); tests record. Keeps the sequences free of widgets.
//
// Any thread: a sink belongs to the thread that runs the sequence.
#pragma once

#include <QString>
#include <cstdint>

#include "shell/services/ui.h"

namespace pw {

class StepSink {
public:
    virtual ~StepSink() = default;
    // Replaces the progress text.
    virtual void progress(const QString &text) = 0;
    // A message; the sequence goes on at once unless waitForClose.
    virtual void message(MessageKind kind, const QString &text, bool waitForClose = false) = 0;
    // A prescribed wait through pw::clock; false when a stop came.
    virtual bool wait(uint32_t milliseconds) = 0;
    virtual bool stopRequested() const { return false; }

    void error(const QString &text) { message(MessageKind::Error, text); }
    void info(const QString &text) { message(MessageKind::Info, text); }
};

}  // namespace pw
