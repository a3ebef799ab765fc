// The listener and the workers of the network service.
#include "network/net_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "network/request_reader.h"

namespace pw::net {

using io5309::net::TlsLink;
using Clock = std::chrono::steady_clock;

// The list owns each Connection through a unique_ptr, and the thread holds a raw pointer to it. An
// entry is erased only after its thread has joined, so that pointer stays valid while serve runs.
struct NetServer::Connection {
    int fd = -1;
    std::string peer;
    std::thread thread;
    std::atomic<bool> done{false};
};

NetServer::NetServer(ServerConfig config) : config_(std::move(config)) {
    // exitFd_ lives as long as the server. Every handshake and read gets it, and the destructor
    // writes to it once to wake every connection.
    exitFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// The listener is stopped first so no connection is added. Connections are then woken, and the
// list is moved out under the lock and joined with the lock released.
NetServer::~NetServer() {
    stop();
    uint64_t one = 1;
    (void)!write(exitFd_, &one, sizeof one);
    std::list<std::unique_ptr<Connection>> all;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        all.swap(connections_);
    }
    for (auto &c : all)
        if (c->thread.joinable()) c->thread.join();
    close(exitFd_);
}

// Only handshakes that call lookup after this see the new keys.
void NetServer::setKeys(std::vector<PskKey> keys) {
    std::lock_guard<std::mutex> lock(keysMutex_);
    config_.keys = std::move(keys);
}

// lookup runs on connection threads during handshakes and copies the first matching key out while
// holding keysMutex_.
bool NetServer::lookup(std::string_view identity, PskKey *key) {
    std::lock_guard<std::mutex> lock(keysMutex_);
    for (const PskKey &k : config_.keys) {
        if (k.identity() == identity) {
            *key = k;
            return true;
        }
    }
    return false;
}

void NetServer::log(const std::string &peer, const std::string &identity, const std::string &event) {
    // log is called from the listener and connection threads with no lock held.
    if (config_.log) config_.log(peer, identity, event);
}

size_t NetServer::liveConnections() const {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    size_t n = 0;
    for (const auto &c : connections_)
        if (!c->done.load()) ++n;
    return n;
}

bool NetServer::start(std::string *error) {
    // A call while already listening returns true. Only the first address that getaddrinfo returns
    // is used; an empty address with AI_PASSIVE means every local address.
    if (listening()) return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    const std::string service = std::to_string(config_.port);
    const int gai = getaddrinfo(config_.listenAddress.empty() ? nullptr : config_.listenAddress.c_str(),
                                service.c_str(), &hints, &list);
    if (gai != 0 || !list) {
        if (error) *error = "address " + config_.listenAddress + ": " + gai_strerror(gai);
        return false;
    }
    int fd = socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
    const int one = 1;
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || bind(fd, list->ai_addr, list->ai_addrlen) != 0 || ::listen(fd, 16) != 0) {
        const int e = errno;
        if (fd >= 0) close(fd);
        freeaddrinfo(list);
        if (error) *error = config_.listenAddress + ":" + service + ": " + std::strerror(e);
        return false;
    }
    freeaddrinfo(list);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // getsockname reads back the real port, so a configured port 0 still gets its system-chosen
    // port logged and kept in boundPort_.
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    boundPort_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                                   : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    // Each start makes a fresh stop descriptor. The listener takes it by value, so stop can reset
    // stopFd_ without the thread losing it.
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    listener_ = std::thread([this, fd, stopFd = stopFd_] { listen(fd, stopFd); });
    log("-", "", "listening on " + config_.listenAddress + ":" + std::to_string(boundPort_));
    return true;
}

// stop ends only the listener, which closes the listening socket itself. Open connections keep
// running.
void NetServer::stop() {
    if (!listening()) return;
    uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
    listener_.join();
    close(stopFd_);
    stopFd_ = -1;
    log("-", "", "stopped listening");
}

void NetServer::reapFinished() {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void NetServer::listen(int fd, int stopFd) {
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // pace a failing poll
            continue;
        }
        // A stop wins even when a client is waiting to be accepted.
        if (fds[1].revents) break;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int client = accept4(fd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
        if (client < 0) {
            // Running out of descriptors or memory is paced by 50 ms so the loop does not spin;
            // other accept errors retry at once.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        const std::string peerName = peerText(reinterpret_cast<sockaddr *>(&peer));
        if (!config_.allow.allows(reinterpret_cast<sockaddr *>(&peer))) {
            close(client);
            log(peerName, "", "refused: address not allowed");
            continue;
        }
        // Finished connections are reaped first so they do not count against maxConnections.
        reapFinished();
        if (liveConnections() >= config_.maxConnections) {
            close(client);
            log(peerName, "", "refused: too many connections");
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = client;
        connection->peer = peerName;
        Connection *c = connection.get();
        // The lock is held until the thread is assigned, so neither reapFinished nor the
        // destructor can see an entry whose thread is not yet set.
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        connections_.push_back(std::move(connection));
        c->thread = std::thread([this, c] { serve(*c); });
    }
    close(fd);
}

void NetServer::serve(Connection &c) {
    // Done marks the connection finished on every return path, including the early ones.
    struct Done {
        Connection &c;
        ~Done() { c.done.store(true); }
    } done{c};
    if (!io5309::net::prepareSocket(c.fd)) {
        close(c.fd);
        log(c.peer, "", "refused: socket set-up failed");
        return;
    }
    const io5309::net::KeyLookup keys = [this](std::string_view identity, PskKey *key) {
        return lookup(identity, key);
    };
    std::string identity, reason;
    std::unique_ptr<TlsLink> link =
        TlsLink::accept(c.fd, keys, Clock::now() + config_.handshakeBound, exitFd_, &identity, &reason);
    if (!link) {
        log(c.peer, identity, "refused: " + reason);
        return;
    }
    log(c.peer, identity, "connected");

    RequestReader reader;
    Clock::time_point requestDeadline{};
    uint8_t buffer[1024];
    std::string ending = "disconnected";
    for (;;) {
        const bool begun = reader.inRequest();
        // Between requests the client may stay idle, one hour per read, without limit. Once a
        // request has begun, all of it must arrive by requestDeadline.
        const Clock::time_point deadline = begun ? requestDeadline : Clock::now() + std::chrono::hours(1);
        size_t got = 0;
        const TlsLink::Io io = link->readSome(buffer, sizeof buffer, deadline, &got);
        if (io == TlsLink::Io::TimedOut && !begun) continue;  // an idle client may stay
        if (io != TlsLink::Io::Ok) {
            if (io == TlsLink::Io::TimedOut) ending = "closed: request not completed in time";
            if (io == TlsLink::Io::Woken) ending = "closed: program ending";
            if (io == TlsLink::Io::Failed) ending = "closed: connection failed";
            break;
        }
        size_t at = 0;
        bool refused = false;
        bool failed = false;
        // One read may hold several requests or parts of them, so bytes are fed until all are
        // used.
        while (at < got) {
            // The deadline is set when a request's first byte is fed. With a requestBound of 5 s,
            // the whole request is due 5 s later, across any number of reads.
            if (!reader.inRequest()) requestDeadline = Clock::now() + config_.requestBound;
            size_t used = 0;
            const RequestReader::Event event = reader.feed(buffer + at, got - at, &used);
            at += used;
            if (event == RequestReader::Event::Refused) {
                refused = true;
                break;
            }
            if (event != RequestReader::Event::Request) continue;
            const NetCommand &command = reader.request();
            uint8_t reply[io5309::net::kMaxReplyLength] = {};
            bool ok = false;
            // A command that is not runnable is answered with ok false without touching the canal.
            // With no canal function set, the invalid handle is passed.
            if (command.runnable()) {
                const PortHandle canal = config_.canal ? config_.canal() : IO5309_INVALID_HANDLE;
                ok = config_.run(canal, command.header.address, static_cast<uint8_t>(command.header.command),
                                 command.parameters.data(), reply, command.header.replyLength,
                                 static_cast<uint8_t>(command.header.flags), command.header.value) == 1;
            }
            const std::vector<uint8_t> answer = answerTo(command.header, ok, reply);
            // Each answer must be written within requestBound.
            if (link->write(answer.data(), answer.size(), Clock::now() + config_.requestBound) != TlsLink::Io::Ok) {
                failed = true;
                break;
            }
        }
        if (refused) {
            ending = "closed: malformed request";
            break;
        }
        if (failed) {
            ending = "closed: answer could not be sent";
            break;
        }
    }
    // The link is closed on every way out of the loop, then the reason is logged.
    link->close();
    log(c.peer, identity, ending);
}

}  // namespace pw::net
