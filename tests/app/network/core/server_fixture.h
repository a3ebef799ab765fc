// A network server on a free loopback port whose requests run on the
// simulated line (COM1), and clients of it: the library's network canal,
// or a bare TLS or TCP connection that writes whatever bytes a test wants.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net_fake_server.h"
#include "network/net_server.h"
#include "sim_fixture.h"

namespace pwtest {

struct LogLine {
    std::string peer, identity, event;
};

class ServerTest : public SimLineTest {
protected:
    void SetUp() override {
        SimLineTest::SetUp();
        canal_ = openLine();
        ASSERT_NE(canal_, IO5309_INVALID_HANDLE);
        const std::vector<uint8_t> key = testKey();
        ASSERT_EQ(comSetNetworkKey("tester", key.data(), key.size()), 1);
    }
    void TearDown() override {
        for (PortHandle h : clients_) comCloseDevice(h);
        server_.reset();
        comSetNetworkKey(nullptr, nullptr, 0);
        comSetNetworkPort("Phasewarden", 15309);
        SimLineTest::TearDown();
    }

    void startServer(const std::string &allow = "127.0.0.0/8;::1") {
        pw::net::ServerConfig config;
        config.port = 0;
        ASSERT_TRUE(config.allow.parse(allow));
        const std::vector<uint8_t> key = testKey();
        config.keys.emplace_back("tester", key.data(), key.size());
        config.canal = [this] { return canal_; };
        config.log = [this](const std::string &peer, const std::string &identity, const std::string &event) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_.push_back({peer, identity, event});
        };
        configure(config);
        server_ = std::make_unique<pw::net::NetServer>(std::move(config));
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        comSetNetworkPort("Phasewarden", server_->boundPort());
    }
    virtual void configure(pw::net::ServerConfig &) {}

    // A library network canal to the server (port number 255 + n keeps
    // each in a slot of its own).
    PortHandle client(uint32_t n = 0) {
        const PortHandle h = comOpenDevice(200 + n, 19200, CANAL_NETWORK, RTS_NONE, "\\\\127.0.0.1\\pipe\\Phasewarden");
        if (h != IO5309_INVALID_HANDLE) clients_.push_back(h);
        return h;
    }

    // A TCP connection to the server, from `source` when given.
    int tcp(const char *source = nullptr) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (source) {
            inet_pton(AF_INET, source, &a.sin_addr);
            if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
        }
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(server_->boundPort());
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // A TLS connection with the given key; null when refused.
    std::unique_ptr<TlsLink> tls(const std::string &identity, const std::vector<uint8_t> &key,
                                 const char *source = nullptr) {
        const int fd = tcp(source);
        if (fd < 0) return nullptr;
        io5309::net::prepareSocket(fd);
        int error = 0;
        keyHolder_ = io5309::net::PskKey(identity, key.data(), key.size());
        return TlsLink::connect(fd, keyHolder_, io5309::net::after(std::chrono::seconds(5)), &error);
    }

    std::vector<LogLine> log() {
        std::lock_guard<std::mutex> lock(logMutex_);
        return log_;
    }
    // Waits (bounded) until a log line contains the text.
    bool waitForLog(const std::string &text, int ms = 3000) {
        for (int i = 0; i < ms / 10; ++i) {
            for (const LogLine &l : log())
                if (l.event.find(text) != std::string::npos) return true;
            usleep(10000);
        }
        return false;
    }

    PortHandle canal_ = IO5309_INVALID_HANDLE;
    std::unique_ptr<pw::net::NetServer> server_;
    std::vector<PortHandle> clients_;
    io5309::net::PskKey keyHolder_;
    std::mutex logMutex_;
    std::vector<LogLine> log_;
};

}  // namespace pwtest
