// The network service's server: a listener on NetListen:NetPort and a
// worker per connection. A peer outside the allow-list is closed before
// any handshake; at most 16 connections live at once; the TLS handshake
// (a listed identity and its key) has 5 s, and a begun request 10 s to
// arrive whole. Each request runs as one ipcCmdRun on the canal the
// server is given, whose lock serialises whole exchanges of every
// connection and of the program. Stopping ends the listener at once;
// live connections go on until their clients leave, and are woken and
// joined when the server is destroyed. No Qt. Start, stop and destruction
// come from one thread at a time; the workers run on threads of their own.
// Any thread.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io5309.h"
#include "net/net_wire.h"
#include "network/allow_list.h"
#include "network/key_file.h"

namespace pw::net {

// ipcCmdRun, or a stand-in in tests.
using RunCommand = int (*)(PortHandle, uint16_t, uint8_t, const uint8_t *, void *, uint32_t, uint8_t, uint32_t);

struct ServerConfig {
    std::string listenAddress = "127.0.0.1";
    uint16_t port = io5309::net::kDefaultPort;  // 0: any free port (tests)
    AllowList allow;
    std::vector<PskKey> keys;
    std::function<PortHandle()> canal;  // the canal requests run on
    RunCommand run = ipcCmdRun;
    // One line of the server log: peer, identity (may be empty), what happened.
    std::function<void(const std::string &peer, const std::string &identity, const std::string &event)> log;
    size_t maxConnections = 16;
    std::chrono::milliseconds handshakeBound{5000};
    std::chrono::milliseconds requestBound{10000};
};

class NetServer {
public:
    explicit NetServer(ServerConfig config);
    ~NetServer();
    NetServer(const NetServer &) = delete;
    NetServer &operator=(const NetServer &) = delete;

    // Binds and listens, then starts the listener. True at once when it
    // already listens. False with *error saying why (address in use, ...).
    bool start(std::string *error);
    // Ends the listener and releases the port; connections go on.
    void stop();
    bool listening() const { return listener_.joinable(); }
    uint16_t boundPort() const { return boundPort_; }
    size_t liveConnections() const;

    // Replaces the keys for handshakes from now on.
    void setKeys(std::vector<PskKey> keys);

private:
    struct Connection;
    void listen(int fd, int stopFd);
    void serve(Connection &connection);
    bool lookup(std::string_view identity, PskKey *key);
    void log(const std::string &peer, const std::string &identity, const std::string &event);
    void reapFinished();

    ServerConfig config_;
    std::mutex keysMutex_;
    std::thread listener_;
    int stopFd_ = -1;  // wakes the listener
    int exitFd_ = -1;  // wakes every worker, at destruction
    uint16_t boundPort_ = 0;
    mutable std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace pw::net
