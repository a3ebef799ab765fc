/*
 * Sends the program's settings to the io5309 library through xSetDLLConfig and comSetPortPath, and
 * reads the exchange pause back. Each push reads Settings when it is called, so it must be called
 * again after those settings change.
 */
#include "shell/services/library_config.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>

#include "io5309.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw {
namespace {

// Casts the named selector to the library's int32 code and passes the value pointer on unchanged.
void set(LibrarySetting selector, void *value) { xSetDLLConfig(static_cast<int32_t>(selector), value); }

}  // namespace

QString exchangeLogPath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An empty or relative XDG_STATE_HOME falls back to ~/.local/state under the home folder.
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + "/.local/state";
    const QString dir = state + "/phasewarden";
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir + (services().demoMode ? "/io5309-demo.log" : "/io5309.log");
}

void pushUsablePorts() {
    uint8_t flags[10];
    // Index i holds the flag of COM i + 1, so flags[0] is COM1.
    for (int i = 0; i < 10; ++i) flags[i] = Settings::useCom(i + 1) ? 1 : 0;
    set(LibrarySetting::UsablePorts, flags);
}

void pushLibrarySettings() {
    setExchangePause(Settings::ioDelay());
    setExchangeLog(Settings::enableLog() != 0);
    // The bytes are kept in a named local so the pointer passed to the library stays valid until
    // set returns.
    QByteArray path = QFile::encodeName(exchangeLogPath());
    set(LibrarySetting::LogPath, path.data());
    int32_t pause = kPreCommandPauseMs;
    set(LibrarySetting::PreCommandPause, &pause);
}

void pushPortPaths() {
    for (uint32_t port = 1; port <= 10; ++port) {
        QString text = Settings::portPath(static_cast<int>(port));
        // Empty paths for ports 1 and 2 fall back to the services' demo and bench lines. If those
        // are empty as well, setPortPath passes null.
        if (port == 1 && text.isEmpty()) text = services().demoLinePath;
        if (port == 2 && text.isEmpty()) text = services().benchLinePath;
        setPortPath(port, text);
    }
}

bool setPortPath(uint32_t port, const QString &path) {
    const QByteArray bytes = QFile::encodeName(path);
    // An empty path goes to the library as null, and only a return of 1 counts as success.
    return comSetPortPath(port, bytes.isEmpty() ? nullptr : bytes.constData()) == 1;
}

void setExchangePause(int32_t milliseconds) { set(LibrarySetting::ExchangePause, &milliseconds); }

int32_t exchangePause() {
    int32_t value = 0;
    set(LibrarySetting::ReadExchangePause, &value);
    return value;
}

void setExchangeLog(bool on) {
    int32_t value = on ? 1 : 0;
    set(LibrarySetting::ExchangeLog, &value);
}

}  // namespace pw
