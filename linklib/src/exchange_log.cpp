// Every line opens the file, appends and closes it again, as the log is
// shared by all canals. Lines are written whole under one lock, so lines of
// two canals never mix; the file is private (0600) and never followed
// through a symbolic link.
#include "exchange_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "io5309.h"

namespace io5309 {
namespace {

// The hook and its context change together under a lock; a line reads
// them once.
std::mutex gTraceMutex;
IO5309TraceFunction gTraceHook = nullptr;  // under gTraceMutex
void *gTraceContext = nullptr;             // under gTraceMutex
std::atomic<bool> gTraceOn{false};
thread_local int32_t tCanal = IO5309_INVALID_HANDLE;

std::atomic<bool> gEnabled{false};
std::mutex gMutex;  // guards gPath and the file
std::string gPath;

const char *prefixOf(LogEvent event) {
    switch (event) {
        case LogEvent::RequestSent:
            return "  ";
        case LogEvent::HeaderOk:
            return "        ";
        case LogEvent::ChunkOk:
            return "           ";
        case LogEvent::ErrorComSend:
            return "    ErrorCOMSend: ";
        case LogEvent::ErrorCrcHead:
            return "    ErrorCRCHeadPocket: ";
        case LogEvent::ErrorCrcData:
            return "    ErrorCRCDataPocket: ";
        case LogEvent::ErrorCrcEnd:
            return "    ErrorCRCEndPocket: ";
        case LogEvent::HeadNotRead:
            return "    ErrorPoketHeadNotRead: ";
        case LogEvent::SizeNotFit:
            return "    SizeNotFit: ";
        case LogEvent::ReadError:
            return "    Read Error: ";
    }
    return "";
}

int openLog(const std::string &path, int extraFlags) {
    return open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extraFlags, 0600);
}

// Opens the log for appending, restarting it when it has grown too big.
int openForAppend(const std::string &path) {
    int fd = openLog(path, 0);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    if (st.st_size > kLogRestartSize) {
        close(fd);
        if (unlink(path.c_str()) != 0) return -1;
        fd = openLog(path, O_EXCL);
        if (fd < 0) return -1;
    } else if ((st.st_mode & 077) != 0 && st.st_uid == geteuid()) {
        fchmod(fd, 0600);
    }
    return fd;
}

}  // namespace

void traceLine(const char *prefix, const uint8_t *bytes, size_t count) {
    if (!gTraceOn.load()) return;
    IO5309TraceFunction hook;
    void *context;
    {
        std::lock_guard<std::mutex> lock(gTraceMutex);
        hook = gTraceHook;
        context = gTraceContext;
    }
    if (hook) hook(context, tCanal, prefix, bytes, static_cast<uint32_t>(count));
}

TraceCanalScope::TraceCanalScope(int32_t canal) : previous_(tCanal) { tCanal = canal; }
TraceCanalScope::~TraceCanalScope() { tCanal = previous_; }

void setLogEnabled(bool on) { gEnabled.store(on); }
bool logEnabled() { return gEnabled.load(); }

void setLogPath(const std::string &path) {
    std::lock_guard<std::mutex> lock(gMutex);
    gPath = path;
}

void logLine(LogEvent event, const uint8_t *bytes, size_t count, size_t maskFrom) {
    traceLine(prefixOf(event), bytes, std::min(count, maskFrom));
    if (!gEnabled.load()) return;
    static const char kHex[] = "0123456789abcdef";
    std::string line = prefixOf(event);
    line.reserve(line.size() + count * 3 + 2);
    for (size_t i = 0; i < count; ++i) {
        if (i >= maskFrom) {
            line += "xx ";
        } else {
            line += kHex[bytes[i] >> 4];
            line += kHex[bytes[i] & 0x0F];
            line += ' ';
        }
    }
    line += "\r\n";

    std::lock_guard<std::mutex> lock(gMutex);
    if (gPath.empty()) return;
    const int fd = openForAppend(gPath);
    if (fd < 0) return;
    // Another process may share the file: hold it while appending.
    if (flock(fd, LOCK_EX) == 0) {
        if (lseek(fd, 0, SEEK_END) >= 0) {
            const char *p = line.data();
            size_t left = line.size();
            while (left > 0) {
                const ssize_t n = write(fd, p, left);
                if (n <= 0) break;  // abandon the rest of the line
                p += n;
                left -= static_cast<size_t>(n);
            }
        }
        flock(fd, LOCK_UN);
    }
    close(fd);
}

}  // namespace io5309

extern "C" void xSetTraceHook(IO5309TraceFunction hook, void *context) {
    std::lock_guard<std::mutex> lock(io5309::gTraceMutex);
    io5309::gTraceHook = hook;
    io5309::gTraceContext = context;
    io5309::gTraceOn.store(hook != nullptr);
}
