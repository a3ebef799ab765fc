// Appending to the server log.
#include "network/server_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace pw::net {

ServerLog::ServerLog(std::string path, size_t limit) : path_(std::move(path)), limit_(limit) {}

std::string ServerLog::defaultPath() {
    std::string base;
    // XDG_STATE_HOME is used only when it is an absolute path; otherwise HOME is used, and /tmp
    // when neither is set.
    if (const char *state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
        base = state;
    } else if (const char *home = std::getenv("HOME")) {
        base = std::string(home) + "/.local/state";
    } else {
        base = "/tmp";
    }
    return base + "/phasewarden/server.log";
}

void ServerLog::write(const std::string &peer, const std::string &identity, const std::string &event) {
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(stamp) + "  " + peer + "  " + (identity.empty() ? "-" : identity) + "  ";
    // Line breaks in the event become blanks, so each event stays on one line.
    for (char ch : event) line += (ch == '\n' || ch == '\r') ? ' ' : ch;
    line += '\n';

    // The lock covers the folders, the rotation and the append, so two writers in this process
    // cannot rotate the file at the same time.
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t slash = path_.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // Make the folder (and its parents) private to the user.
        for (size_t at = 1; at != std::string::npos && at <= slash; at = path_.find('/', at + 1))
            mkdir(path_.substr(0, at).c_str(), 0700);
        mkdir(path_.substr(0, slash).c_str(), 0700);
    }
    struct stat st {};
    // Rotates when this line would take the file past the limit; the rename replaces any earlier
    // .1 file.
    if (stat(path_.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) + line.size() > limit_)
        rename(path_.c_str(), (path_ + ".1").c_str());
    // O_NOFOLLOW makes the open fail when the path is a symbolic link. fchmod also brings an
    // existing file back to 0600. A failed open drops the line without any report.
    const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    fchmod(fd, 0600);
    (void)!::write(fd, line.data(), line.size());
    close(fd);
}

}  // namespace pw::net
