// A small TLS server on 127.0.0.1 for the network canal's tests: it takes
// connections with the pre-shared keys it is given and hands every request
// to a handler, which answers as it likes (well, wrongly, or not at all).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/net_wire.h"
#include "net/tls_link.h"

namespace pwtest {

using io5309::net::NetHeader;
using io5309::net::TlsLink;

// Builds a 32-byte pre-shared key in which byte i is seed + 7 × i, wrapping at 256, so each seed
// gives its own key; the constructor registers the default one under the identity "tester".
inline std::vector<uint8_t> testKey(uint8_t seed = 0x11) {
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(seed + i * 7);
    return key;
}

// The answer a well-behaved server gives: the request's header with the
// result, then the reply when the result is 1.
inline std::vector<uint8_t> answerBytes(NetHeader header, uint32_t result, const std::vector<uint8_t> &reply) {
    // Only the result field changes, so the answer echoes every other header field of the request;
    // any result but 1 sends the header alone and ignores reply.
    header.result = result;
    std::vector<uint8_t> bytes(io5309::net::kHeaderSize);
    io5309::net::encodeHeader(header, bytes.data());
    if (result == 1) bytes.insert(bytes.end(), reply.begin(), reply.end());
    return bytes;
}

// One acceptor thread hands each connection to its own worker thread; workers_ and refusals_ are
// shared under mutex_, and the two counters are atomics read from the test thread.
class FakeServer {
public:
    // What to do with one request: the bytes to send back; an empty
    // vector sends nothing; false from *keepOpen closes the connection.
    using Handler =
        std::function<std::vector<uint8_t>(const NetHeader &, const std::vector<uint8_t> &params, bool *keepOpen)>;

    explicit FakeServer(Handler handler) : handler_(std::move(handler)) { keys_["tester"] = testKey(); }
    ~FakeServer() { stop(); }

    // Adds or replaces the key for an identity; keys are looked up during each connection's
    // handshake.
    void setKey(const std::string &identity, const std::vector<uint8_t> &key) { keys_[identity] = key; }

    // Listens on 127.0.0.1:port (0: any free port).
    bool start(uint16_t port = 0) {
        // SO_REUSEADDR lets a fixed port be bound again right after an earlier server on it has
        // closed.
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener_, 16) != 0)
            return false;
        socklen_t len = sizeof a;
        // With port 0 the kernel picks the port, so it is read back here; port() then reports the
        // real one.
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        // wake_ is the stop signal: the acceptor polls it, and each handshake is handed it so it
        // can be cut short.
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        acceptor_ = std::thread([this] { acceptLoop(); });
        return true;
    }

    void stop() {
        // Returns at once when never started or already stopped, so the destructor may call it
        // again.
        if (!acceptor_.joinable()) return;
        uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
        acceptor_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            workers.swap(workers_);
        }
        for (auto &w : workers) w.join();
        close(listener_);
        close(wake_);
    }

    uint16_t port() const { return port_; }
    int handshakes() const { return handshakes_.load(); }
    int requests() const { return requests_.load(); }
    std::vector<std::string> refusals() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return refusals_;
    }

private:
    void acceptLoop() {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
            // A failed poll, such as one cut by a signal, is retried; the wake check comes before
            // accept, so stop wins over a pending connection.
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        using namespace std::chrono_literals;
        io5309::net::prepareSocket(fd);
        // An identity with no stored key returns false, so the handshake is refused.
        io5309::net::KeyLookup lookup = [this](std::string_view identity, io5309::net::PskKey *key) {
            const auto it = keys_.find(std::string(identity));
            if (it == keys_.end()) return false;
            *key = io5309::net::PskKey(it->first, it->second.data(), it->second.size());
            return true;
        };
        std::string identity, reason;
        auto link = TlsLink::accept(fd, lookup, io5309::net::after(5000ms), wake_, &identity, &reason);
        // A failed handshake ends the connection with its reason recorded; handshakes_ counts only
        // those that succeed.
        if (!link) {
            std::lock_guard<std::mutex> lock(mutex_);
            refusals_.push_back(reason);
            return;
        }
        ++handshakes_;
        // Any failed or late read or write ends the connection; the header may wait 60 s, the
        // parameters 5 s.
        for (;;) {
            uint8_t head[io5309::net::kHeaderSize];
            if (link->readExact(head, sizeof head, io5309::net::after(60000ms)) != TlsLink::Io::Ok) return;
            const NetHeader h = io5309::net::decodeHeader(head);
            // The parameter length is capped at 255 bytes: a header claiming 300 reads only 255.
            std::vector<uint8_t> params(std::min<uint32_t>(h.parameterLength, 255));
            if (link->readExact(params.data(), params.size(), io5309::net::after(5000ms)) != TlsLink::Io::Ok) return;
            // Counted once the parameters are in, before the handler runs.
            ++requests_;
            bool keepOpen = true;
            const std::vector<uint8_t> answer = handler_(h, params, &keepOpen);
            if (!answer.empty() &&
                link->write(answer.data(), answer.size(), io5309::net::after(5000ms)) != TlsLink::Io::Ok)
                return;
            if (!keepOpen) {
                link->close();
                return;
            }
        }
    }

    Handler handler_;
    std::map<std::string, std::vector<uint8_t>> keys_;
    int listener_ = -1;
    int wake_ = -1;
    uint16_t port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<std::string> refusals_;
    std::atomic<int> handshakes_{0};
    std::atomic<int> requests_{0};
};

}  // namespace pwtest
