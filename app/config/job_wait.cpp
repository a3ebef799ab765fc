/*
 * Starts a sequence on a JobRunner and runs a local event loop until its finished signal,
 * reporting success only for a run that was not stopped.
 */
#include "config/job_wait.h"

#include <QEventLoop>

namespace pw {

bool runJobAndWait(JobRunner &runner, QWidget *window, JobRunner::Sequence sequence, const QString &progressText) {
    QEventLoop loop;
    // Starts as true, so a run that ends without a finished signal counts as stopped.
    bool stopped = true;
    const auto connection = QObject::connect(&runner, &JobRunner::finished, &loop, [&](bool s) {
        stopped = s;
        loop.quit();
    });
    if (!runner.start(window, std::move(sequence), progressText)) {
        QObject::disconnect(connection);
        return false;
    }
    // A run that already ended inside start() is skipped here, since exec() would wait for a
    // signal that has already come.
    if (runner.running()) loop.exec();
    QObject::disconnect(connection);
    return !stopped;
}

}  // namespace pw
