// The network service's settings and files: where the server listens and
// whom it lets in (NetListen, NetPort, NetAllow), which key identity and
// port the client uses (NetIdentity, NetClientPort), the key file beside
// the settings file, and putting the client's choice into the library.
// Main thread only.
#pragma once

#include <QString>
#include <cstdint>

namespace pw::net {

struct NetSettings {
    QString listen;       // NetListen, "127.0.0.1"
    uint16_t port;        // NetPort, 15309
    QString allow;        // NetAllow, "127.0.0.0/8;::1"
    QString identity;     // NetIdentity, "" = the key file's first line
    uint16_t clientPort;  // NetClientPort, 15309

    static NetSettings read();
    void write() const;
};

// Phasewarden.psk beside the settings file (Phasewarden-demo.psk in demo
// mode).
QString keyFilePath(bool demo);

// Demo mode: makes the demo key file with one fresh key ("demo") when
// there is none. False with *error when it cannot.
bool ensureDemoKeyFile(const QString &path, QString *error);

// Gives the library the client's key (the NetIdentity line of the key
// file, or its first) and the server port. False with *error when the key
// file cannot be used; the library then has no key.
bool applyClientSettings(const NetSettings &settings, const QString &keyFile, QString *error);

}  // namespace pw::net
