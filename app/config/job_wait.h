// Runs a window's device sequence on its JobRunner and waits for its end in
// a local event loop, for the reads that decide whether a window opens at
// all (the window is not shown yet, so nothing else can be clicked).
//
// Main thread only.
#pragma once

#include <QString>

#include "shell/services/job_runner.h"

namespace pw {

// False when the job could not start or was stopped.
bool runJobAndWait(JobRunner &runner, QWidget *window, JobRunner::Sequence sequence,
                   const QString &progressText = QString());

}  // namespace pw
