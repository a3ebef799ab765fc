/*
 * Runs a local calibration source on a Unix stream socket. It exchanges fixed-size records of
 * doubles, stored least significant byte first, followed by a 16-bit command in bytes 64 and 65.
 * start makes a private folder and a 0600 socket, then launches serve. serve handles one
 * connection at a time, and only from the same user. For each record, converse logs it for
 * received and waitForRecords, applies command 0's first three values as currents through the
 * apply callback, and echoes the record back as the set fault allows; command 1 closes the
 * conversation. stop writes to a wake pipe that every poll in the thread watches. One mutex guards
 * the fault, the delay, the log and the applied currents.
 */
#include "devsim/calibration_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "devsim/line.h"
#include "devsim/transducer.h"

namespace devsim {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kSocketMode = 0600;
// Device addresses 0 through 0xFE are scanned.
constexpr int kLastAddress = 0xFE;

// For example, "/run/x/s.sock" gives "/run/x", "/s.sock" gives "/", and "s.sock" gives ".".
std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool fail(std::string *error, const std::string &text) {
    if (error) *error = text;
    return false;
}

// The folder is made 0700; one that exists must be a directory of ours
// with that mode (the socket is not put where others may reach it).
bool ensureFolder(const std::string &folder, std::string *error) {
    if (mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST)
        return fail(error, "cannot make " + folder + ": " + std::strerror(errno));
    struct stat st {};
    // lstat, so a symbolic link to a directory is refused rather than followed.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(error, folder + " is not a folder");
    // The mode must be exactly 0700. A folder with 0755 is refused, not changed.
    if (st.st_uid != geteuid() || (st.st_mode & 0777) != kFolderMode)
        return fail(error, folder + " must belong to this user with mode 0700");
    return true;
}

// SO_PEERCRED gives the credentials of the connecting process, which are compared with this
// process's effective user.
bool peerIsUs(int fd) {
    struct ucred cred {};
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid();
}

}  // namespace

// Refuses a null pointer or any size but kSourceRecordSize. Each value is rebuilt from its 8
// bytes, least significant first, and its bits are copied into the double with memcpy.
std::optional<SourceRecord> readSourceRecord(const uint8_t *data, size_t size) {
    if (data == nullptr || size != kSourceRecordSize) return std::nullopt;
    SourceRecord record;
    for (size_t v = 0; v < record.values.size(); ++v) {
        uint64_t bits = 0;
        for (size_t i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(data[8 * v + i]) << (8 * i);
        std::memcpy(&record.values[v], &bits, sizeof bits);
    }
    // Little-endian: bytes 0x01 0x00 give command 1.
    record.command = static_cast<uint16_t>(data[64] | data[65] << 8);
    return record;
}

// The exact inverse of readSourceRecord; any bytes it does not write stay zero.
std::array<uint8_t, kSourceRecordSize> writeSourceRecord(const SourceRecord &record) {
    std::array<uint8_t, kSourceRecordSize> out{};
    for (size_t v = 0; v < record.values.size(); ++v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &record.values[v], sizeof bits);
        for (size_t i = 0; i < 8; ++i) out[8 * v + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    out[64] = static_cast<uint8_t>(record.command);
    out[65] = static_cast<uint8_t>(record.command >> 8);
    return out;
}

std::optional<SourceFault> parseSourceFault(const std::string &word) {
    if (word == "echo") return SourceFault::ChangedEcho;
    if (word == "silence") return SourceFault::Silence;
    if (word == "late") return SourceFault::Late;
    if (word == "nosocket") return SourceFault::NoSocket;
    return std::nullopt;
}

// XDG_RUNTIME_DIR is used only when it is an absolute path. Otherwise the folder is per user under
// /tmp, for example /tmp/phasewarden-1000/ for user 1000. ensureFolder makes only the last folder
// of either path, not its parents.
std::string defaultSourcePath() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') return std::string(runtime) + "/phasewarden/build-exchange.sock";
    return "/tmp/phasewarden-" + std::to_string(geteuid()) + "/build-exchange.sock";
}

struct CalibrationSource::Impl {
    std::string path;
    Apply applyTo;
    int listener = -1;
    // stop writes one byte to wake[1]; the serve thread watches wake[0].
    int wake[2] = {-1, -1};
    std::thread thread;
    // True only when this object bound the socket, so stop never unlinks a socket it did not make.
    bool made = false;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    SourceFault fault = SourceFault::None;
    // 6000 ms is the "answers after 6 s" of the late fault.
    uint32_t lateMs = 6000;
    std::vector<SourceRecord> received;
    std::array<double, 3> applied{};

    void serve();
    void converse(int fd);
    // Reads exactly n bytes unless stopped or the peer left.
    bool readAll(int fd, uint8_t *out, size_t n);
    // Sleeps ms unless stopped; false when stopped.
    bool pause(uint32_t ms);
    // Stores the currents under the lock but calls the callback outside it, so readers of
    // applied() are not held up by the sweep over the line. Called from the serve thread and from
    // apply().
    void set(const std::array<double, 3> &amperes) {
        {
            std::lock_guard lock(mutex);
            applied = amperes;
        }
        if (applyTo) applyTo(amperes);
    }
};

CalibrationSource::CalibrationSource(std::string path, Apply apply) : impl_(std::make_unique<Impl>()) {
    impl_->path = path.empty() ? defaultSourcePath() : std::move(path);
    impl_->applyTo = std::move(apply);
}

// The callback sweeps every address and passes the currents to each Transducer whose onSource() is
// true; other device types fail the dynamic_cast. It keeps a reference to the line, so the line
// must outlive this source.
CalibrationSource::CalibrationSource(std::string path, Line &line)
    : CalibrationSource(std::move(path), [&line](const std::array<double, 3> &amperes) {
          for (int a = 0; a <= kLastAddress; ++a)
              if (auto *t = dynamic_cast<Transducer *>(line.device(static_cast<uint8_t>(a))); t && t->onSource())
                  t->applySource(amperes);
      }) {
    // The currents the line's bench transducers see before any setting.
    for (int a = 0; a <= kLastAddress; ++a)
        if (auto *t = dynamic_cast<Transducer *>(line.device(static_cast<uint8_t>(a))); t && t->onSource()) {
            // Taken from the bench transducer at the lowest address. With none, applied stays all
            // zeros.
            impl_->applied = t->appliedCurrents();
            break;
        }
}

CalibrationSource::~CalibrationSource() { stop(); }

const std::string &CalibrationSource::path() const { return impl_->path; }

// Returns true without any socket or thread under NoSocket, so a client finds nothing to connect
// to.
bool CalibrationSource::start(std::string *error) {
    Impl &d = *impl_;
    if (d.thread.joinable()) return true;
    {
        std::lock_guard lock(d.mutex);
        if (d.fault == SourceFault::NoSocket) return true;
    }
    if (!ensureFolder(folderOf(d.path), error)) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating NUL must fit in sun_path.
    if (d.path.size() >= sizeof address.sun_path) return fail(error, "socket path too long: " + d.path);
    std::memcpy(address.sun_path, d.path.c_str(), d.path.size() + 1);
    struct stat st {};
    // Only an existing socket is replaced; a file or a link of that name stops the start.
    if (lstat(d.path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return fail(error, d.path + " exists and is not a socket");
        unlink(d.path.c_str());  // a stale socket of an earlier run
    }
    d.listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d.listener < 0) return fail(error, std::string("socket: ") + std::strerror(errno));
    // With umask 0177 during bind, the socket file is created 0600 from the start, with no moment
    // of a wider mode. The chmod below asserts that mode again.
    const mode_t old = umask(0177);
    const int bound = bind(d.listener, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    umask(old);
    // Backlog 1: one peer waits while another is served. errno is saved before close can change
    // it.
    if (bound != 0 || chmod(d.path.c_str(), kSocketMode) != 0 || listen(d.listener, 1) != 0 ||
        pipe2(d.wake, O_CLOEXEC) != 0) {
        const std::string why = std::strerror(errno);
        close(d.listener);
        d.listener = -1;
        return fail(error, "cannot listen on " + d.path + ": " + why);
    }
    // Set only once every step has succeeded, so a failed start leaves no socket for stop to
    // unlink.
    d.made = true;
    d.thread = std::thread([&d] { d.serve(); });
    return true;
}

// May be called repeatedly, and the destructor calls it. Each descriptor is reset to -1 after
// closing, so a second call closes nothing.
void CalibrationSource::stop() {
    Impl &d = *impl_;
    if (d.thread.joinable()) {
        const char byte = 0;
        (void)!write(d.wake[1], &byte, 1);
        d.thread.join();
    }
    for (int *fd : {&d.listener, &d.wake[0], &d.wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (d.made) unlink(d.path.c_str());
    d.made = false;
}

// converse reads the fault afresh for each record, so a change applies from the next record.
// NoSocket matters only before start.
void CalibrationSource::setFault(SourceFault fault, uint32_t lateMs) {
    std::lock_guard lock(impl_->mutex);
    impl_->fault = fault;
    impl_->lateMs = lateMs;
}

std::vector<SourceRecord> CalibrationSource::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::array<double, 3> CalibrationSource::applied() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->applied;
}

void CalibrationSource::apply(const std::array<double, 3> &amperes) { impl_->set(amperes); }

// Counts every record received since construction, not just since this call. The notify comes from
// converse.
bool CalibrationSource::waitForRecords(size_t n, int timeoutMs) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return impl_->received.size() >= n; });
}

void CalibrationSource::Impl::serve() {
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
        // On EINTR the revents stay 0, so the checks below lead back to poll.
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // A peer of another user is closed at once without a byte exchanged.
        if (peerIsUs(fd)) converse(fd);  // another user's process gets nothing
        close(fd);
    }
}

// A partial record is discarded when the peer closes or the source stops mid-record.
bool CalibrationSource::Impl::readAll(int fd, uint8_t *out, size_t n) {
    size_t got = 0;
    while (got < n) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents) return false;
        const ssize_t r = read(fd, out + got, n - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool CalibrationSource::Impl::pause(uint32_t ms) {
    pollfd fds[1] = {{wake[0], POLLIN, 0}};
    // A poll error also returns false, as does the wake byte.
    return poll(fds, 1, static_cast<int>(ms)) == 0;
}

void CalibrationSource::Impl::converse(int fd) {
    std::array<uint8_t, kSourceRecordSize> bytes{};
    while (readAll(fd, bytes.data(), bytes.size())) {
        // bytes.size() equals kSourceRecordSize, so readSourceRecord returns a record here.
        SourceRecord record = *readSourceRecord(bytes.data(), bytes.size());
        SourceFault now;
        uint32_t late;
        {
            std::lock_guard lock(mutex);
            received.push_back(record);
            now = fault;
            late = lateMs;
        }
        changed.notify_all();
        // Currents are applied before any echo, so even under Silence or Late they change at once.
        if (record.command == 0) set({record.values[0], record.values[1], record.values[2]});
        // Silence: the record is logged and applied with no reply, and the loop waits for the next
        // record.
        if (now == SourceFault::Silence) continue;
        // A stop during the delay ends the conversation without an answer.
        if (now == SourceFault::Late && !pause(late)) return;
        // Only the echo changes: 5.0 A is applied but echoed as 6.0.
        if (now == SourceFault::ChangedEcho) record.values[0] += 1.0;
        const auto answer = writeSourceRecord(record);
        // MSG_NOSIGNAL makes a vanished peer an EPIPE error rather than a SIGPIPE. A short or
        // failed send ends the conversation.
        if (send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) return;
        // Command 1 ends the conversation after its echo. Under Silence this line is never
        // reached, so the peer must close instead.
        if (record.command == 1) return;
    }
}

}  // namespace devsim
