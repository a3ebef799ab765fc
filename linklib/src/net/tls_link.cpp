// TLS 1.3 with an external pre-shared key on a non-blocking socket: each
// OpenSSL call is retried after poll() until its deadline.
#include "net/tls_link.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace io5309::net {

// ---------------------------------------------------------------- PskKey

PskKey::PskKey(std::string identity, const uint8_t *key, size_t length)
    : identity_(std::move(identity)), key_(key, key + length) {}

// Each copy owns its own key bytes and wipes them in its destructor.
PskKey::PskKey(const PskKey &other) : identity_(other.identity_), key_(other.key_) {}

// The old bytes are cleansed before being replaced, so no earlier key lingers in this object;
// self-assignment is skipped because wipe would first erase the source.
PskKey &PskKey::operator=(const PskKey &other) {
    if (this != &other) {
        wipe();
        identity_ = other.identity_;
        key_ = other.key_;
    }
    return *this;
}

PskKey::~PskKey() { wipe(); }

void PskKey::wipe() {
    // OPENSSL_cleanse overwrites the bytes in a way the compiler does not remove; clear() alone
    // would leave them in memory.
    if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
    key_.clear();
    identity_.clear();
}

bool PskKey::validIdentity(std::string_view identity) {
    // Accepts 1 to 64 characters from letters, digits and . _ @ -; "ops@site-1" passes, "a b"
    // fails on the space.
    if (identity.empty() || identity.size() > 64) return false;
    for (char c : identity) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '@' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// ---------------------------------------------------------------- contexts

namespace {

const unsigned char kSuiteId[2] = {0x13, 0x01};  // TLS_AES_128_GCM_SHA256

// What the callbacks of one connection need.
struct LinkData {
    // Borrowed for the handshake only: connect and accept set these to null right after it, so a
    // callback never sees a pointer that outlived its owner.
    const PskKey *clientKey = nullptr;  // client: the key to offer
    const KeyLookup *lookup = nullptr;  // server: where keys are found
    // Filled by findSession with what the client offered; accept reports it and, together with
    // identityKnown, uses it to explain a refused handshake.
    std::string offeredIdentity;
    bool identityKnown = false;
};

int dataIndex() {
    // Made once per process; every SSL object keeps its LinkData at this index.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

LinkData *linkData(SSL *ssl) { return static_cast<LinkData *>(SSL_get_ex_data(ssl, dataIndex())); }

// Builds an in-memory TLS 1.3 session whose master key is the pre-shared key; this session is how
// the PSK callbacks hand an external key to OpenSSL. Null on any failure, with the partial session
// freed.
SSL_SESSION *pskSession(SSL *ssl, const PskKey &key) {
    const SSL_CIPHER *suite = SSL_CIPHER_find(ssl, kSuiteId);
    if (!suite) return nullptr;
    SSL_SESSION *session = SSL_SESSION_new();
    if (!session) return nullptr;
    if (!SSL_SESSION_set1_master_key(session, key.key().data(), key.key().size()) ||
        !SSL_SESSION_set_cipher(session, suite) || !SSL_SESSION_set_protocol_version(session, TLS1_3_VERSION)) {
        SSL_SESSION_free(session);
        return nullptr;
    }
    return session;
}

// Client callback run by OpenSSL during the handshake: returning 1 with a null session offers no
// key, 0 aborts. When md is given, a suite with another handshake digest offers no key. The
// identity pointer points into the caller's key and stays valid while connect runs.
int useSession(SSL *ssl, const EVP_MD *md, const unsigned char **id, size_t *idLength, SSL_SESSION **session) {
    LinkData *data = linkData(ssl);
    *session = nullptr;
    *id = nullptr;
    *idLength = 0;
    // With no key nothing is offered; the server then finds no identity and the handshake fails.
    if (!data || !data->clientKey || data->clientKey->empty()) return 1;
    const SSL_CIPHER *suite = SSL_CIPHER_find(ssl, kSuiteId);
    if (!suite || (md && md != SSL_CIPHER_get_handshake_digest(suite))) return 1;
    *session = pskSession(ssl, *data->clientKey);
    if (!*session) return 0;
    *id = reinterpret_cast<const unsigned char *>(data->clientKey->identity().data());
    *idLength = data->clientKey->identity().size();
    return 1;
}

int findSession(SSL *ssl, const unsigned char *id, size_t idLength, SSL_SESSION **session) {
    LinkData *data = linkData(ssl);
    *session = nullptr;
    if (!data || !data->lookup) return 0;
    // At most 128 bytes are stored whatever the client sends; validIdentity then refuses anything
    // longer than 64.
    data->offeredIdentity.assign(reinterpret_cast<const char *>(id), std::min<size_t>(idLength, 128));
    PskKey key;
    // key is local and wiped by its destructor once pskSession has handed its bytes to the
    // session.
    if (!PskKey::validIdentity(data->offeredIdentity) || !(*data->lookup)(data->offeredIdentity, &key) || key.empty())
        return 0;  // an unknown identity ends the handshake at once
    // Set before the session is built, so accept can tell "unknown identity" from "key refused"
    // even when the session or the rest of the handshake fails.
    data->identityKnown = true;
    *session = pskSession(ssl, key);
    return *session ? 1 : 0;
}

// Both sides are held to TLS 1.3 and one cipher suite, and no certificate is verified:
// authentication rests on the pre-shared key alone.
SSL_CTX *makeContext(bool server) {
    SSL_CTX *ctx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
    if (!ctx) return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256");
    SSL_CTX_set_num_tickets(ctx, 0);  // no resumption: every connection shows its key
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    // Lets a retried SSL_write pass a buffer at another address; drive repeats the same call after
    // each wait.
    SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    if (server)
        SSL_CTX_set_psk_find_session_callback(ctx, findSession);
    else
        SSL_CTX_set_psk_use_session_callback(ctx, useSession);
    return ctx;
}

// Both contexts are made once, on first use from any thread, and kept for the process; either may
// be null if creation failed, which connect and accept check.
SSL_CTX *context(bool server) {
    static SSL_CTX *clientCtx = nullptr;
    static SSL_CTX *serverCtx = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        clientCtx = makeContext(false);
        serverCtx = makeContext(true);
    });
    return server ? serverCtx : clientCtx;
}

// Waits for the socket (or the wake descriptor). Ok, TimedOut, Woken or Failed.
TlsLink::Io waitFor(int fd, short events, Deadline deadline, int wakeFd) {
    // Loops until the socket is ready, the wake descriptor is readable or the deadline passes.
    // Each poll waits at most 60 s, so the time left is computed again each round; EINTR and empty
    // returns just loop. The wake descriptor is checked first, so a stop request wins over
    // readiness.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return TlsLink::Io::TimedOut;
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        const int n = poll(fds, wakeFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return TlsLink::Io::Failed;
        }
        if (n == 0) continue;
        if (wakeFd >= 0 && (fds[1].revents & POLLIN)) return TlsLink::Io::Woken;
        // Any event, POLLERR or POLLHUP included, counts as Ok; the retried SSL call then reports
        // the real error.
        if (fds[0].revents) return TlsLink::Io::Ok;
    }
}

}  // namespace

// Disables Nagle so that small requests leave at once, makes the socket non-blocking as drive and
// connectTcp need, and sets close-on-exec; any failure returns false with errno from the failing
// call.
bool prepareSocket(int fd) {
    const int one = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) return false;
    const int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) != 0) return false;
    return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// ---------------------------------------------------------------- TlsLink

TlsLink::TlsLink(int fd, void *ssl, int wakeFd) : fd_(fd), ssl_(ssl), wakeFd_(wakeFd) {}

// The link owns all three: the LinkData attached at creation, the SSL object and the socket. No
// TLS close is sent here; close() does that.
TlsLink::~TlsLink() {
    SSL *ssl = static_cast<SSL *>(ssl_);
    delete linkData(ssl);
    SSL_free(ssl);
    ::close(fd_);
}

namespace {

// A write to a connection the peer has reset raises SIGPIPE, whose default
// ends the process. While an SSL call runs, the signal is held back for
// this thread, and one that the call raised is taken away again (the call
// itself fails with EPIPE). The process's own handling stays as it is.
class NoSigpipe {
public:
    // Notes whether SIGPIPE was already pending before blocking, so that the destructor consumes
    // only a SIGPIPE raised during the guarded call.
    NoSigpipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~NoSigpipe() {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec zero{0, 0};
                // The zero timeout takes the pending signal without waiting; the call is repeated
                // only when interrupted.
                while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
                }
            }
        }
        // Restores the thread's previous mask, which may itself have blocked SIGPIPE.
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t pipe_;
    sigset_t old_;
    bool wasPending_ = false;
};

}  // namespace

// Runs op (an SSL call returning > 0 on success) until it succeeds, fails
// or the deadline passes.
template <typename Op>
TlsLink::Io TlsLink::drive(Op op, Deadline deadline) {
    SSL *ssl = static_cast<SSL *>(ssl_);
    for (;;) {
        // Clearing first keeps SSL_get_error from reading an error left on this thread's queue by
        // an earlier call.
        ERR_clear_error();
        int r;
        {
            NoSigpipe guard;
            r = op(ssl);
        }
        if (r > 0) return Io::Ok;
        const int e = SSL_get_error(ssl, r);
        short events = 0;
        if (e == SSL_ERROR_WANT_READ)
            events = POLLIN;
        else if (e == SSL_ERROR_WANT_WRITE)
            events = POLLOUT;
        else if (e == SSL_ERROR_ZERO_RETURN)
            return Io::Closed;
        else if (e == SSL_ERROR_SYSCALL || e == SSL_ERROR_SSL) {
            // A peer that hung up shows as an unexpected end of the stream.
            ERR_clear_error();
            return Io::Closed;
        } else
            return Io::Failed;
        // A timeout, a wake or a poll failure ends the loop with that result; on Ok the operation
        // is tried again.
        const Io w = waitFor(fd_, events, deadline, wakeFd_);
        if (w != Io::Ok) return w;
    }
}

// Takes ownership of fd in every case: it is closed here if SSL_new fails, otherwise by the link's
// destructor. Results map to errno values: a timeout to ETIMEDOUT, a peer that closed (as when it
// refuses the key) to EACCES, anything else to EIO.
std::unique_ptr<TlsLink> TlsLink::connect(int fd, const PskKey &key, Deadline deadline, int *error) {
    SSL_CTX *ctx = context(false);
    SSL *ssl = ctx ? SSL_new(ctx) : nullptr;
    if (!ssl) {
        ::close(fd);
        if (error) *error = EIO;
        return nullptr;
    }
    auto *data = new LinkData;
    data->clientKey = &key;
    SSL_set_ex_data(ssl, dataIndex(), data);
    SSL_set_fd(ssl, fd);
    std::unique_ptr<TlsLink> link(new TlsLink(fd, ssl, -1));
    const Io io = link->drive([](SSL *s) { return SSL_connect(s); }, deadline);
    // From here on useSession sees no key, so the caller's PskKey may be destroyed once connect
    // returns.
    data->clientKey = nullptr;  // the key belongs to the caller
    // On failure link goes out of scope, which frees the SSL object and closes fd.
    if (io != Io::Ok) {
        if (error) *error = io == Io::TimedOut ? ETIMEDOUT : io == Io::Closed ? EACCES : EIO;
        return nullptr;
    }
    return link;
}

// The server-side handshake: wakeFd lets another thread cut it short, and identity receives the
// offered identity even when the handshake fails.
std::unique_ptr<TlsLink> TlsLink::accept(int fd, const KeyLookup &lookup, Deadline deadline, int wakeFd,
                                         std::string *identity, std::string *reason) {
    SSL_CTX *ctx = context(true);
    SSL *ssl = ctx ? SSL_new(ctx) : nullptr;
    if (!ssl) {
        ::close(fd);
        if (reason) *reason = "no TLS context";
        return nullptr;
    }
    auto *data = new LinkData;
    data->lookup = &lookup;
    SSL_set_ex_data(ssl, dataIndex(), data);
    SSL_set_fd(ssl, fd);
    std::unique_ptr<TlsLink> link(new TlsLink(fd, ssl, wakeFd));
    const Io io = link->drive([](SSL *s) { return SSL_accept(s); }, deadline);
    data->lookup = nullptr;
    if (identity) *identity = data->offeredIdentity;
    if (io == Io::Ok) return link;
    if (reason) {
        // Reasons are chosen in order: timeout, wake, then how far findSession got with the
        // offered identity.
        if (io == Io::TimedOut)
            *reason = "handshake timed out";
        else if (io == Io::Woken)
            *reason = "server stopping";
        else if (data->offeredIdentity.empty())
            *reason = "no pre-shared key offered";
        else if (!data->identityKnown)
            *reason = "unknown identity";
        else
            *reason = "key refused";
    }
    return nullptr;
}

TlsLink::Io TlsLink::write(const uint8_t *bytes, size_t count, Deadline deadline) {
    // A zero-length write returns Ok without calling OpenSSL.
    if (count == 0) return Io::Ok;
    return drive([bytes, count](SSL *s) { return SSL_write(s, bytes, static_cast<int>(count)); }, deadline);
}

TlsLink::Io TlsLink::readSome(uint8_t *buffer, size_t count, Deadline deadline, size_t *got) {
    *got = 0;
    if (count == 0) return Io::Ok;
    size_t n = 0;
    // SSL_read_ex returns 1 with the byte count in n; its failure becomes 0, so drive asks
    // SSL_get_error what to wait for.
    const Io io = drive([&](SSL *s) { return SSL_read_ex(s, buffer, count, &n) == 1 ? 1 : 0; }, deadline);
    if (io == Io::Ok) *got = n;
    return io;
}

// Calls readSome until count bytes have arrived, all pieces under one deadline; on an error, got
// reports how many bytes came before it.
TlsLink::Io TlsLink::readExact(uint8_t *buffer, size_t count, Deadline deadline, size_t *got) {
    size_t done = 0;
    while (done < count) {
        size_t n = 0;
        const Io io = readSome(buffer + done, count - done, deadline, &n);
        if (io != Io::Ok) {
            if (got) *got = done;
            return io;
        }
        done += n;
    }
    if (got) *got = done;
    return Io::Ok;
}

// A zero-timeout poll checks without waiting whether the idle connection can carry an exchange; a
// poll failure, error or hang-up flags, or decrypted data still buffered all count as broken.
bool TlsLink::broken() {
    pollfd fd{fd_, POLLIN | POLLRDHUP, 0};
    if (poll(&fd, 1, 0) < 0) return true;
    if (fd.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) return true;
    SSL *ssl = static_cast<SSL *>(ssl_);
    // With nothing readable on the socket, only data OpenSSL has already decrypted and buffered
    // would put the stream out of step.
    if (!(fd.revents & POLLIN)) return SSL_pending(ssl) > 0;
    // Something arrived while no answer was awaited. A post-handshake
    // message (a session ticket) is taken in and is harmless; a closing
    // alert or bytes nobody asked for put the stream out of step.
    ERR_clear_error();
    uint8_t byte = 0;
    const int r = SSL_peek(ssl, &byte, 1);
    // SSL_peek processes incoming records without consuming application data; WANT_READ means only
    // non-application records arrived, so the stream is still quiet.
    const bool stillQuiet = r <= 0 && SSL_get_error(ssl, r) == SSL_ERROR_WANT_READ;
    ERR_clear_error();
    return !stillQuiet;
}

// Sends the TLS close message once without waiting for the peer's reply; the socket stays open
// until the link is destroyed.
void TlsLink::close() {
    ERR_clear_error();
    {
        NoSigpipe guard;
        SSL_shutdown(static_cast<SSL *>(ssl_));
    }
    ERR_clear_error();
}

}  // namespace io5309::net
