/*
 * Links the station to the calibration source over a Unix stream socket. connectSource retries
 * tryOnce, which refuses a folder or a peer that is not ours. sendSource writes one encoded record
 * and reads back a record-sized reply under a single deadline, then checks the echo.
 * disconnectSource sends the last record with the end command and closes. record_ carries the last
 * record between these calls.
 */
#include "factory/source_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "shell/services/clock.h"
#include "shell/services/settings.h"

namespace pw {

namespace {

constexpr uint32_t kRetryMs = 50;
constexpr uint32_t kConnectMs = 1000;
constexpr uint32_t kReplyMs = 5000;
constexpr mode_t kFolderMode = 0700;

// The folder holding the socket: a directory of ours that nobody else may
// enter.
bool folderIsOurs(const QString &socket) {
    const QByteArray folder = QFileInfo(socket).absolutePath().toLocal8Bit();
    struct stat st {};
    // Using lstat means a symlinked folder fails S_ISDIR. The mode must be exactly 0700, not
    // merely private.
    return lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 0777) == kFolderMode;
}

bool peerIsUs(int fd) {
    struct ucred cred {};
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid();
}

using Clock = std::chrono::steady_clock;

// Waits for the descriptor until the deadline; false on time-out or error.
bool ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // The remaining time is recomputed on each pass, so a poll interrupted by EINTR does not
        // extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        return r > 0 && (p.revents & events);
    }
}

}  // namespace

SourceClient::SourceClient(QString path) : path_(std::move(path)) {}

SourceClient::~SourceClient() { disconnectSource(); }

QString SourceClient::defaultSocketPath() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset, empty or relative XDG_RUNTIME_DIR falls back to a per-user folder under /tmp.
    if (!runtime.startsWith(QLatin1Char('/')))
        return QStringLiteral("/tmp/phasewarden-%1/build-exchange.sock").arg(geteuid());
    return QDir(runtime).filePath(QStringLiteral("phasewarden/build-exchange.sock"));
}

QString SourceClient::socketPath() { return Settings::readString(QStringLiteral("SourceSocket"), defaultSocketPath()); }

void SourceClient::setSocketPath(const QString &path) { Settings::writeRaw(QStringLiteral("SourceSocket"), path); }

bool SourceClient::tryOnce() {
    if (!folderIsOurs(path_)) return false;
    const QByteArray name = path_.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating NUL that memcpy copies.
    if (static_cast<size_t>(name.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()) + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The peer credentials are checked only after a successful connect, and the descriptor is
    // closed on either failure.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || !peerIsUs(fd)) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool SourceClient::connectSource(const Wait &wait) {
    disconnectSource();
    record_ = {};
    // The count is in prescribed milliseconds, not measured time. Tries come at waited 0, 50, …,
    // 1000, so there are 21 attempts and 20 waits, and a stop during any wait ends the loop early.
    for (uint32_t waited = 0;; waited += kRetryMs) {
        if (tryOnce()) return true;
        if (waited >= kConnectMs || !wait(kRetryMs)) return false;
    }
}

bool SourceClient::sendSource(const station::SourceRecord &record) {
    if (fd_ < 0) return false;
    record_ = record;
    const station::SourceBytes out = station::encode(record);
    // A single deadline covers both the write and the reply.
    const auto deadline = Clock::now() + std::chrono::milliseconds(clock::wait(kReplyMs));
    size_t done = 0;
    while (done < out.size()) {
        if (!ready(fd_, POLLOUT, deadline)) return false;
        // The loop handles partial writes. MSG_NOSIGNAL turns a closed peer into a failed send
        // instead of SIGPIPE.
        const ssize_t n = send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    station::SourceBytes in{};
    done = 0;
    while (done < in.size()) {
        if (!ready(fd_, POLLIN, deadline)) return false;
        const ssize_t n = recv(fd_, in.data() + done, in.size() - done, 0);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return station::echoMatches(record, in.data(), in.size());
}

void SourceClient::disconnectSource() {
    if (fd_ < 0) return;
    // The end command goes with the last sent values, or with all zeros after a fresh connect.
    station::SourceRecord last = record_;
    last.command = station::SourceEnd;
    (void)sendSource(last);
    close(fd_);
    fd_ = -1;
}

}  // namespace pw
