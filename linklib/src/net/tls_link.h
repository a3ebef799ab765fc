// One TLS 1.3 connection over a TCP socket, authenticated on both sides by
// an external pre-shared key (no certificates), suite TLS_AES_128_GCM_SHA256
// only. Every operation has a deadline and may be woken by a file
// descriptor (the server's exit), so nothing here waits without bound.
// The library's network canal uses the client side, the program's server
// the accepting side.
// Any thread; one connection is used by one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace io5309::net {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

inline Deadline after(std::chrono::milliseconds ms) { return Clock::now() + ms; }

// A pre-shared key and the identity it goes with. The key bytes are wiped
// when the value is destroyed or overwritten.
class PskKey {
public:
    PskKey() = default;
    PskKey(std::string identity, const uint8_t *key, size_t length);
    PskKey(const PskKey &other);
    PskKey &operator=(const PskKey &other);
    ~PskKey();

    const std::string &identity() const { return identity_; }
    const std::vector<uint8_t> &key() const { return key_; }
    bool empty() const { return key_.empty(); }
    void wipe();

    // Identity 1 to 64 characters of [A-Za-z0-9._@-]; key 16 to 64 bytes.
    static bool validIdentity(std::string_view identity);
    static bool validKeyLength(size_t length) { return length >= 16 && length <= 64; }

private:
    std::string identity_;
    std::vector<uint8_t> key_;
};

// The accepting side finds the key of an identity, or says it has none.
using KeyLookup = std::function<bool(std::string_view identity, PskKey *key)>;

class TlsLink {
public:
    enum class Io { Ok, Closed, TimedOut, Woken, Failed };

    // Handshakes as the client on a connected socket (taken over, closed
    // with the link). Null on failure, with *error an errno value: EACCES
    // when the peer refused the key or hung up during the handshake,
    // ETIMEDOUT, or EIO.
    static std::unique_ptr<TlsLink> connect(int fd, const PskKey &key, Deadline deadline, int *error);

    // Handshakes as the server. Null on failure, with *reason saying why
    // in a few words ("unknown identity", "key refused", "handshake timed
    // out", ...). *identity gets the identity the peer offered, when it
    // offered one.
    static std::unique_ptr<TlsLink> accept(int fd, const KeyLookup &lookup, Deadline deadline, int wakeFd,
                                           std::string *identity, std::string *reason);

    ~TlsLink();
    TlsLink(const TlsLink &) = delete;
    TlsLink &operator=(const TlsLink &) = delete;

    // All of count bytes, or not Ok.
    Io write(const uint8_t *bytes, size_t count, Deadline deadline);
    Io readExact(uint8_t *buffer, size_t count, Deadline deadline, size_t *got = nullptr);
    // Waits until at least one byte is there and reads what is (at most
    // count); *got says how many.
    Io readSome(uint8_t *buffer, size_t count, Deadline deadline, size_t *got);
    // True when the peer has closed or reset the connection, or sent
    // something unasked; never blocks.
    bool broken();
    // Sends the closing alert, without waiting for the peer's.
    void close();

    int fd() const { return fd_; }

private:
    TlsLink(int fd, void *ssl, int wakeFd);
    template <typename Op>
    Io drive(Op op, Deadline deadline);

    int fd_;
    void *ssl_;  // SSL *
    int wakeFd_;
};

// Puts TCP_NODELAY, close-on-exec and non-blocking mode on a socket.
bool prepareSocket(int fd);

}  // namespace io5309::net
