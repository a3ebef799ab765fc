// The network service the shell calls (NetworkService): starts and stops
// the server on the working canal with its messages, logs connections to
// server.log, and makes the alternative login connection. Starting binds
// the port before it reports success; starting while the server listens
// changes nothing. A stopped server's live connections go on and are
// joined when the service is destroyed.
// Main thread only.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "shell/services/interfaces.h"

namespace pw {
class Ui;
class CanalGate;

namespace net {
class NetServer;
class ServerLog;

class NetService : public NetworkService {
public:
    // keyFile: the server's keys; canal: the working canal whose handle
    // each request runs on.
    NetService(Ui &ui, CanalGate &canal, QString keyFile);
    ~NetService() override;

    bool startServer() override;
    bool stopServer() override;
    bool serverRunning() const override;
    PortHandle connectAlternative(const QString &serverName) override;
    void openServerNameWindow() override;

    // The server window, when the subsystem has one.
    void setServerWindowOpener(std::function<void()> open) { openServerWindow_ = std::move(open); }
    // Where the log goes (tests).
    void setLogPath(const QString &path);
    uint16_t boundPort() const;

private:
    Ui &ui_;
    CanalGate &canal_;
    QString keyFile_;
    std::shared_ptr<ServerLog> log_;
    std::unique_ptr<NetServer> server_;
    std::vector<std::unique_ptr<NetServer>> stopped_;  // their connections may live on
    std::function<void()> openServerWindow_;
};

}  // namespace net
}  // namespace pw
