// The network canal's client: connection, handshake, registration, and the
// exchange of one command as a request and its checked answer. A broken
// connection is made again once, at the start of the next exchange.
#include "net/net_canal.h"

#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "canal.h"
#include "errors.h"
#include "exchange_log.h"
#include "net/net_wire.h"
#include "net/tls_link.h"

namespace io5309 {
namespace {

using namespace std::chrono_literals;
using net::TlsLink;

// Both bounds are read with load() at the start of each connect or exchange, so a call to
// setNetworkTimeBounds from any thread affects only later calls, never one already waiting.
std::atomic<int> gConnectBoundMs{5000};
std::atomic<int> gAnswerBoundMs{30000};
// Compared with the lowercased pipe name in connect(), so it must stay lowercase; it is also a key
// of the port table, with port 0 until setNetworkPort gives it one.
constexpr char kAlternativePipe[] = "netclient";
constexpr char kClientName[] = "AAA";

// Each byte goes through unsigned char so that bytes above 127 never reach tolower as negative
// values; this is what makes pipe names case-insensitive map keys.
std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Process-wide settings shared by every network canal: the pipe-name-to-port table and the key
// offered in handshakes, both read and written only under mutex.
struct NetConfig {
    std::mutex mutex;
    // Keys must be lowercase, because setNetworkPort and networkPort lowercase every name before
    // touching the map.
    std::map<std::string, uint32_t> ports{{"phasewarden", net::kDefaultPort}, {kAlternativePipe, 0}};
    net::PskKey key;
};

// A function-local static is built on first use in a thread-safe way, so the table exists before
// any caller needs it, whatever the order of static initialization.
NetConfig &config() {
    static NetConfig c;
    return c;
}

// Returns a copy taken under the lock, so a later setNetworkKey that wipes or replaces the stored
// key cannot change the key a handshake is using.
net::PskKey currentKey() {
    std::lock_guard<std::mutex> lock(config().mutex);
    return config().key;
}

// TCP connection to host:port within the deadline; -1 with errno set.
int connectTcp(const std::string &host, uint32_t port, net::Deadline deadline) {
    // AF_UNSPEC lets the resolver return both IPv4 and IPv6 addresses; the loop below tries them
    // in order.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const std::string service = std::to_string(port);
    const std::string name = host == "." ? std::string("localhost") : host;
    // Any resolver failure is reported as EHOSTUNREACH, whatever getaddrinfo's own code was, as
    // openNetworkCanal documents.
    if (getaddrinfo(name.c_str(), service.c_str(), &hints, &list) != 0 || !list) {
        errno = EHOSTUNREACH;
        return -1;
    }
    int lastError = ECONNREFUSED;
    int fd = -1;
    // Stops at the first address that connects; each failed socket is closed before the next try,
    // and the errno of the latest failure is kept.
    for (addrinfo *a = list; a && fd < 0; a = a->ai_next) {
        const int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            lastError = errno;
            continue;
        }
        // prepareSocket makes the socket non-blocking, so connect normally returns EINPROGRESS and
        // the poll below enforces the deadline.
        if (!net::prepareSocket(s)) {
            lastError = errno;
            ::close(s);
            continue;
        }
        int r = ::connect(s, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            // If the deadline has already passed, left is not positive, poll is skipped and the
            // attempt fails with ETIMEDOUT.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - net::Clock::now());
            pollfd p{s, POLLOUT, 0};
            int soError = ETIMEDOUT;
            // Writability only says the attempt finished; SO_ERROR then tells success (0) or the
            // reason it failed. A poll timeout or poll error leaves soError at ETIMEDOUT.
            if (left.count() > 0 && poll(&p, 1, static_cast<int>(left.count())) == 1) {
                socklen_t len = sizeof soError;
                if (getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
            }
            // Folds the delayed result back into r and errno, so the code below treats an
            // immediate and a delayed connect the same way.
            r = soError == 0 ? 0 : -1;
            errno = soError;
        }
        if (r == 0) {
            fd = s;
        } else {
            lastError = errno;
            ::close(s);
        }
    }
    freeaddrinfo(list);
    // errno is set last, after the list is freed, so the caller reads the error of the final
    // failed attempt.
    if (fd < 0) errno = lastError;
    return fd;
}

// Reads an answer's bytes from the connection, all under one deadline.
class LinkReader : public net::ByteReader {
public:
    // Holds a reference, so the reader must not outlive the link; every read of one answer shares
    // one deadline, so a slow header leaves less time for the reply data.
    LinkReader(TlsLink &link, net::Deadline deadline) : link_(link), deadline_(deadline) {}
    // Any result other than Ok (timeout, close, failure) becomes false, which readAnswer reports
    // as Broken.
    bool readExact(uint8_t *buffer, size_t count) override {
        return link_.readExact(buffer, count, deadline_) == TlsLink::Io::Ok;
    }

private:
    TlsLink &link_;
    net::Deadline deadline_;
};

// Only exchange() does real work; the byte-level operations either refuse or succeed with no
// effect, since whole commands travel as requests.
class NetworkCanal : public CanalBackend {
public:
    // A port of 0 is kept as is; connect() then refuses with ECONNREFUSED.
    NetworkCanal(PipePath path, uint32_t port, uint32_t speed) : path_(std::move(path)), port_(port), speed_(speed) {}

    // Connects (and registers); 0 or an errno value.
    int connect();

    // Returns 1 and copies the reply on success, 0 otherwise; it first reconnects when there is no
    // link or the link is broken.
    int exchange(Canal &canal, const CommandCall &call) override;
    // The network canal carries whole commands, never raw bytes.
    bool send(Canal &, const uint8_t *, uint32_t) override { return false; }
    // Reports zero bytes and CallFailed, so a caller reading raw bytes gets nothing.
    ReadOutcome read(Canal &, uint8_t *, uint32_t, uint32_t *got) override {
        if (got) *got = 0;
        return ReadOutcome::CallFailed;
    }
    // Nothing is buffered outside an exchange, so there is nothing to discard.
    bool purge(Canal &) override { return true; }
    // The speed is only stored: there is no line here to set.
    uint32_t speed() override { return speed_.load(); }
    bool setSpeed(uint32_t baud) override {
        speed_.store(baud);
        return true;
    }
    // Time bounds come from gConnectBoundMs and gAnswerBoundMs, not from the canal, so these
    // report success without changing anything.
    bool applyTimeouts(Canal &) override { return true; }
    bool applyModeRts(Canal &, uint32_t) override { return true; }

private:
    // Sends the registration block on the freshly handshaken link; true only for a successful
    // answer with a nonzero 4-byte reply.
    bool registerClient(net::Deadline deadline);
    // One request and its answer within the deadline; a connection that
    // is no longer in step (Broken) is dropped.
    net::AnswerOutcome run(const net::NetHeader &header, const uint8_t *parameters, uint32_t parameterLength,
                           uint8_t *reply, net::Deadline deadline);

    // path_ and port_ are fixed at creation, so every reconnect targets the same host and port.
    const PipePath path_;
    const uint32_t port_;
    std::atomic<uint32_t> speed_;
    // Null while not connected; connect() and run() reset it on failure.
    std::unique_ptr<TlsLink> link_;  // used inside the canal's lock only
};

// Any old link is dropped first, so a failed reconnect leaves link_ null and the next exchange
// tries again. The order of checks decides the error: no port gives ECONNREFUSED, no key EACCES,
// then TCP, TLS or registration errors. One deadline covers the TCP connect, the handshake and the
// registration together.
int NetworkCanal::connect() {
    link_.reset();
    if (port_ == 0) return ECONNREFUSED;
    // TlsLink::connect uses this copy only during the handshake, and the copy lives until this
    // function returns.
    const net::PskKey key = currentKey();
    if (key.empty()) return EACCES;
    const net::Deadline deadline = net::after(std::chrono::milliseconds(gConnectBoundMs.load()));
    const int fd = connectTcp(path_.host, port_, deadline);
    // connectTcp leaves errno set on failure.
    if (fd < 0) return errno;
    int error = 0;
    link_ = TlsLink::connect(fd, key, deadline, &error);
    if (!link_) return error;
    // Only the pipe matching kAlternativePipe in any case registers; "NetClient" and "NETCLIENT"
    // both do. A refused registration drops the link and reports EACCES.
    if (lower(path_.pipe) == kAlternativePipe && !registerClient(deadline)) {
        link_.reset();
        return EACCES;
    }
    return 0;
}

net::AnswerOutcome NetworkCanal::run(const net::NetHeader &header, const uint8_t *parameters, uint32_t parameterLength,
                                     uint8_t *reply, net::Deadline deadline) {
    // Precondition: parameterLength is at most kRegistrationLength; the two callers pass 85 or 9
    // bytes. Header and parameters go out together in one write.
    uint8_t request[net::kHeaderSize + net::kRegistrationLength];
    net::encodeHeader(header, request);
    std::memcpy(request + net::kHeaderSize, parameters, parameterLength);
    net::AnswerOutcome outcome = net::AnswerOutcome::Broken;
    // A failed write leaves outcome at Broken, so the link is dropped just as for an answer that
    // does not match.
    if (link_->write(request, net::kHeaderSize + parameterLength, deadline) == TlsLink::Io::Ok) {
        LinkReader reader(*link_, deadline);
        outcome = net::readAnswer(reader, header, reply);
    }
    // Only Broken drops the link; Failed is a valid answer carrying result 0, so the stream is
    // still in step and the link is kept.
    if (outcome == net::AnswerOutcome::Broken) link_.reset();
    return outcome;
}

bool NetworkCanal::registerClient(net::Deadline deadline) {
    uint8_t block[net::kRegistrationLength];
    net::encodeRegistration(net::localUserName(), net::localHostName(), kClientName, block);
    uint8_t answer[net::kRegistrationReplyLength] = {};
    if (run(net::registrationHeader(), block, sizeof block, answer, deadline) != net::AnswerOutcome::Success)
        return false;
    // At least one of the four reply bytes must be nonzero; an all-zero reply counts as a refusal.
    return answer[0] || answer[1] || answer[2] || answer[3];
}

int NetworkCanal::exchange(Canal &, const CommandCall &call) {
    // Checked before any connection is made, so the request never opens a connection; the reply
    // buffer below holds exactly kMaxReplyLength bytes.
    if (call.replyLength > net::kMaxReplyLength) {  // no device reply is that long: never sent
        setLastError(errBadParameter);
        return 0;
    }
    // One reconnect attempt per exchange; if it fails, the exchange returns 0 and the error code
    // from connect is discarded.
    if (!link_ || link_->broken()) {
        if (connect() != 0) return 0;
    }
    // A full 9-byte block is always sent, zeros when call.parameters is null; a non-null pointer
    // must hold at least 9 bytes.
    uint8_t parameters[net::kParameterLength] = {};
    if (call.parameters) std::memcpy(parameters, call.parameters, sizeof parameters);
    uint8_t reply[net::kMaxReplyLength];
    const net::NetHeader header =
        net::commandHeader(call.address, call.command, call.replyLength, call.flags, call.value);
    // This one deadline covers the write and the whole read of the answer.
    const net::Deadline deadline = net::after(std::chrono::milliseconds(gAnswerBoundMs.load()));
    // The trace sees the request's header (its parameters may carry a
    // password) and the reply data.
    uint8_t headerBytes[net::kHeaderSize];
    net::encodeHeader(header, headerBytes);
    traceLine(">> ", headerBytes, sizeof headerBytes);
    // Failed and Broken both return 0, and the trace does not tell them apart.
    if (run(header, parameters, sizeof parameters, reply, deadline) != net::AnswerOutcome::Success) {
        traceLine("    ErrorNet: ", nullptr, 0);
        return 0;
    }
    // Only call.replyLength bytes were read into reply, so only those are traced and copied.
    traceLine("<< ", reply, call.replyLength);
    if (call.reply && call.replyLength) std::memcpy(call.reply, reply, call.replyLength);
    return 1;
}

}  // namespace

// Stored atomically; takes effect at the next connect or exchange, not for one already waiting.
void setNetworkTimeBounds(int connectMs, int answerMs) {
    gConnectBoundMs = connectMs;
    gAnswerBoundMs = answerMs;
}

// For the text \\srv\PIPE\main the result is host "srv" and pipe "main". An empty host, a missing
// pipe word, an empty name or a name holding another backslash is rejected; out may be null to
// validate only.
bool parsePipePath(const char *path, PipePath *out) {
    if (!path || std::strncmp(path, "\\\\", 2) != 0) return false;
    const std::string rest(path + 2);
    const size_t hostEnd = rest.find('\\');
    if (hostEnd == std::string::npos || hostEnd == 0) return false;
    const std::string host = rest.substr(0, hostEnd);
    const std::string tail = rest.substr(hostEnd + 1);
    if (lower(tail.substr(0, 5)) != "pipe\\") return false;
    const std::string pipe = tail.substr(5);
    if (pipe.empty() || pipe.find('\\') != std::string::npos) return false;
    if (out) *out = PipePath{host, pipe};
    return true;
}

// A 13-character host such as "buildserver01" keeps its first 11 characters, giving
// "\\buildserver"; shorter hosts are kept whole.
std::string networkPortName(const PipePath &path) { return "\\\\" + path.host.substr(0, 11); }

bool setNetworkPort(const char *pipeName, uint32_t port) {
    // A name with a backslash is refused because parsePipePath never yields one; port 0 is allowed
    // and marks the name as having no server.
    if (!pipeName || !*pipeName || std::strchr(pipeName, '\\') || port > 65535) return false;
    std::lock_guard<std::mutex> lock(config().mutex);
    // Overwrites any existing entry, the default ones included.
    config().ports[lower(pipeName)] = port;
    return true;
}

// An unknown name gives 0, which NetworkCanal::connect turns into ECONNREFUSED.
uint32_t networkPort(const std::string &pipeName) {
    std::lock_guard<std::mutex> lock(config().mutex);
    const auto it = config().ports.find(lower(pipeName));
    return it == config().ports.end() ? 0 : it->second;
}

// After a null identity wipes the stored key, every connect fails with EACCES until a new key is
// set.
bool setNetworkKey(const char *identity, const uint8_t *key, uint32_t length) {
    if (!identity) {
        std::lock_guard<std::mutex> lock(config().mutex);
        config().key.wipe();
        return true;
    }
    if (!net::PskKey::validIdentity(identity) || !key || !net::PskKey::validKeyLength(length)) return false;
    // The new key is built outside the lock; the assignment wipes the old bytes before copying,
    // and fresh wipes its own copy when it goes out of scope.
    net::PskKey fresh(identity, key, length);
    std::lock_guard<std::mutex> lock(config().mutex);
    config().key = fresh;
    return true;
}

std::unique_ptr<CanalBackend> openNetworkCanal(Canal &canal, const PipePath &path) {
    auto backend = std::make_unique<NetworkCanal>(path, networkPort(path.pipe), canal.speed.load());
    if (const int error = backend->connect()) {
        errno = error;
        return nullptr;
    }
    return backend;
}

}  // namespace io5309
