// The network settings and the client's key.
#include "network/net_settings.h"

#include <openssl/crypto.h>
#include <QDir>
#include <QFileInfo>

#include "io5309.h"
#include "net/net_wire.h"
#include "network/allow_list.h"
#include "network/key_file.h"
#include "shell/services/settings.h"

namespace pw::net {
namespace {

// Values outside 1..65535 fall back to the default: 0, -1 and 70000 each give kDefaultPort.
uint16_t portSetting(const char *name) {
    const int32_t v = Settings::readInt(name, io5309::net::kDefaultPort);
    return v > 0 && v <= 65535 ? static_cast<uint16_t>(v) : io5309::net::kDefaultPort;
}

}  // namespace

NetSettings NetSettings::read() {
    NetSettings s;
    s.listen = Settings::readString("NetListen", "127.0.0.1");
    if (s.listen.trimmed().isEmpty()) s.listen = "127.0.0.1";
    s.port = portSetting("NetPort");
    s.allow = Settings::readString("NetAllow", kDefaultAllow);
    // Empty unless set; an empty identity makes applyClientSettings take the key file's first key.
    s.identity = Settings::readString("NetIdentity");
    s.clientPort = portSetting("NetClientPort");
    return s;
}

// Strings go out raw and ports as integers; read() applies its defaults and range checks when they
// come back.
void NetSettings::write() const {
    Settings::writeRaw("NetListen", listen);
    Settings::writeInt("NetPort", port);
    Settings::writeRaw("NetAllow", allow);
    Settings::writeRaw("NetIdentity", identity);
    Settings::writeInt("NetClientPort", clientPort);
}

QString keyFilePath(bool demo) {
    const QFileInfo store(Settings::storePath());
    // The key file sits in the folder that holds the settings store file.
    return store.absolutePath() + (demo ? "/Phasewarden-demo.psk" : "/Phasewarden.psk");
}

bool ensureDemoKeyFile(const QString &path, QString *error) {
    // An existing file is left as it is, whatever it holds, so a later demo start keeps the same
    // key.
    if (QFileInfo::exists(path)) return true;
    std::vector<uint8_t> key = randomKey();
    if (key.empty()) {
        if (error) *error = "no random bytes";
        return false;
    }
    std::vector<PskKey> keys{PskKey("demo", key.data(), key.size())};
    // The local buffer is wiped once the PskKey has been built from it.
    OPENSSL_cleanse(key.data(), key.size());
    QDir().mkpath(QFileInfo(path).absolutePath());  // the settings folder, before any setting is written
    std::string why;
    if (!saveKeyFile(path.toStdString(), keys, &why)) {
        if (error) *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

bool applyClientSettings(const NetSettings &settings, const QString &keyFile, QString *error) {
    // The port is set even when the key file fails below.
    comSetNetworkPort("Phasewarden", settings.clientPort);
    // The old key is cleared first, so every failing path below leaves the library with no key
    // rather than an earlier one.
    comSetNetworkKey(nullptr, nullptr, 0);
    const KeyFileResult keys = loadKeyFile(keyFile.toStdString());
    if (!keys.ok()) {
        if (error) *error = QString::fromStdString(keys.error);
        return false;
    }
    // Keys are tried in file order: with identity "b" and keys a, b, c the b key is given; with no
    // identity, a.
    for (const PskKey &k : keys.keys) {
        if (!settings.identity.isEmpty() && QString::fromStdString(k.identity()) != settings.identity) continue;
        // True only when the library call returns 1.
        return comSetNetworkKey(k.identity().c_str(), k.key().data(), static_cast<uint32_t>(k.key().size())) == 1;
    }
    if (error)
        *error = settings.identity.isEmpty() ? keyFile + ": no key" : keyFile + ": no key of " + settings.identity;
    return false;
}

}  // namespace pw::net
