// The exchange log: one line of hexadecimal bytes per frame event.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace io5309 {

enum class LogEvent {
    RequestSent,   // "  "
    HeaderOk,      // 8 spaces
    ChunkOk,       // 11 spaces
    ErrorComSend,  // "    ErrorCOMSend: "
    ErrorCrcHead,  // "    ErrorCRCHeadPocket: "
    ErrorCrcData,  // "    ErrorCRCDataPocket: "
    ErrorCrcEnd,   // "    ErrorCRCEndPocket: "
    HeadNotRead,   // "    ErrorPoketHeadNotRead: "
    SizeNotFit,    // "    SizeNotFit: "
    ReadError,     // "    Read Error: "
};

// Restarted when it grows beyond this many bytes.
constexpr long kLogRestartSize = 1048576;

void setLogEnabled(bool on);
bool logEnabled();
void setLogPath(const std::string &path);

// Writes one line: the event's prefix, each byte as "%02x ", CR LF. Bytes
// from index maskFrom on are written as "xx " (secrets and guard values
// never reach the file). Does nothing while the log is off or has no path.
void logLine(LogEvent event, const uint8_t *bytes, size_t count, size_t maskFrom = SIZE_MAX);

// The trace hook (xSetTraceHook) sees every line logLine is given, log on
// or off, with the canal of the exchange in flight on this thread.
void traceLine(const char *prefix, const uint8_t *bytes, size_t count);

// Names the canal whose exchange runs on this thread, for the trace.
class TraceCanalScope {
public:
    explicit TraceCanalScope(int32_t canal);
    ~TraceCanalScope();
    TraceCanalScope(const TraceCanalScope &) = delete;
    TraceCanalScope &operator=(const TraceCanalScope &) = delete;

private:
    int32_t previous_;
};

}  // namespace io5309
