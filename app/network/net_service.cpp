// Starting and stopping the server, with the messages the user sees.
#include "network/net_service.h"

#include "network/key_file.h"
#include "network/net_server.h"
#include "network/net_settings.h"
#include "network/server_log.h"
#include "shell/services/ui.h"

namespace pw::net {

namespace {
const QString kStarted = QStringLiteral("Сервер Phasewarden активизирован");
const QString kNotStarted = QStringLiteral("Сервер запустить не удалось");
const QString kStopped = QStringLiteral("Сервер Phasewarden остановлен");
}  // namespace

// The log starts at ServerLog's default path; setLogPath can replace it before or between starts.
NetService::NetService(Ui &ui, CanalGate &canal, QString keyFile)
    : ui_(ui),
      canal_(canal),
      keyFile_(std::move(keyFile)),
      log_(std::make_shared<ServerLog>(ServerLog::defaultPath())) {}

NetService::~NetService() = default;  // the servers join their connections

// A server already started keeps the log it had at its start, because its callback holds its own
// copy of the shared pointer; only servers started later write to the new path.
void NetService::setLogPath(const QString &path) { log_ = std::make_shared<ServerLog>(path.toStdString()); }

// Zero when no server was ever started.
uint16_t NetService::boundPort() const { return server_ ? server_->boundPort() : 0; }

// server_ is kept after stopServer, so this turns false only through the server's own listening
// state.
bool NetService::serverRunning() const { return server_ && server_->listening(); }

bool NetService::startServer() {
    if (serverRunning()) return true;
    // Settings and keys are read afresh on every start, so edits take effect at the next start.
    const NetSettings settings = NetSettings::read();
    auto fail = [this](const QString &reason) {
        ui_.showError(kNotStarted + "\n" + reason);
        return false;
    };
    const KeyFileResult keys = loadKeyFile(keyFile_.toStdString());
    if (!keys.ok()) return fail(QString::fromStdString(keys.error));
    if (keys.keys.empty()) return fail(keyFile_ + QStringLiteral(": нет ни одного ключа"));
    ServerConfig config;
    config.listenAddress = settings.listen.trimmed().toStdString();
    config.port = settings.port;
    std::string bad;
    if (!config.allow.parse(settings.allow.toStdString(), &bad))
        return fail(QStringLiteral("NetAllow: неверный адрес ") + QString::fromStdString(bad));
    config.keys = keys.keys;
    // The canal's handle is asked for at each call, not fixed when the server starts.
    CanalGate *canal = &canal_;
    config.canal = [canal] { return canal->handle(); };
    std::shared_ptr<ServerLog> log = log_;
    config.log = [log](const std::string &peer, const std::string &identity, const std::string &event) {
        log->write(peer, identity, event);
    };
    auto server = std::make_unique<NetServer>(std::move(config));
    std::string error;
    // On failure server_ and stopped_ are untouched, so a previous server stays where it was.
    if (!server->start(&error)) return fail(QString::fromStdString(error));
    // The server stopped before keeps its live connections until exit;
    // one without any goes now.
    if (server_) stopped_.push_back(std::move(server_));
    // Destroying a NetServer wakes and joins its connections, so only servers with none left are
    // dropped: with A at 0 live and B at 2, A goes and B stays.
    std::erase_if(stopped_, [](const auto &s) { return s->liveConnections() == 0; });
    server_ = std::move(server);
    ui_.showInfo(kStarted);
    return true;
}

bool NetService::stopServer() {
    // server_ stays set after stop, so the next startServer moves it to stopped_ while its
    // connections last.
    if (server_) server_->stop();
    ui_.showInfo(kStopped);
    return true;
}

PortHandle NetService::connectAlternative(const QString &serverName) {
    // For a serverName "srv" the path is \\srv\pipe\NETCLIENT, encoded as UTF-8.
    const QByteArray path = (QStringLiteral("\\\\") + serverName + QStringLiteral("\\pipe\\NETCLIENT")).toUtf8();
    return comOpenDevice(255, 19200, CANAL_NETWORK, RTS_NONE, path.constData());
}

void NetService::openServerNameWindow() {
    // Does nothing until setServerWindowOpener has given an opener.
    if (openServerWindow_) openServerWindow_();
}

}  // namespace pw::net
