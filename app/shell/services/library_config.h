// The library's process-wide settings as the program sets them: the only
// code of the program that calls xSetDLLConfig and comSetPortPath. The
// selectors have names here, so no caller passes a bare number.
//
// Main thread only (the library's settings are process-wide and unlocked:
// change them only while no window's job is exchanging).
#pragma once

#include <QString>
#include <cstdint>

namespace pw {

// xSetDLLConfig's selectors.
enum class LibrarySetting : int32_t {
    ExchangePause = 0,      // int32 ms between exchanges
    ExchangeLog = 1,        // int32 switch of the exchange log
    ReadExchangePause = 2,  // int32 out: the pause in force
    PreCommandPause = 3,    // int32 ms before a pre-command
    LogPath = 4,            // the exchange log's path
    UsablePorts = 5,        // ten flags, ports 1..10
};

// The pre-command pause the program always uses.
inline constexpr int32_t kPreCommandPauseMs = 60;

// $XDG_STATE_HOME/phasewarden/io5309.log (~/.local/state when unset), or
// io5309-demo.log in demo mode, so the demo never writes into the real log;
// the folder is created with mode 0700.
QString exchangeLogPath();

// The ten UseCOM flags.
void pushUsablePorts();
// IODelay, EnableLog, the log path and the pre-command pause.
void pushLibrarySettings();
// PortPath1..10 into the library's port table (empty = the default; in
// demo mode an empty PortPath1 maps COM1 to the demo line, an empty
// PortPath2 COM2 to the bench line).
void pushPortPaths();
// One port's device path (empty = the library's default). False when the
// library refuses the port number.
bool setPortPath(uint32_t port, const QString &path);

// The exchange pause and the log switch, as the I/O settings window sets them.
void setExchangePause(int32_t milliseconds);
int32_t exchangePause();
void setExchangeLog(bool on);

// Sets the exchange pause for the life of the object and restores the one
// in force before on every way out (commands that need a longer pause).
class ExchangePauseScope {
public:
    explicit ExchangePauseScope(int32_t milliseconds) : saved_(exchangePause()) { setExchangePause(milliseconds); }
    ~ExchangePauseScope() { setExchangePause(saved_); }
    ExchangePauseScope(const ExchangePauseScope &) = delete;
    ExchangePauseScope &operator=(const ExchangePauseScope &) = delete;

private:
    int32_t saved_;
};

}  // namespace pw
