// Editing the key file's identities.
#include "network/key_ring.h"

#include <openssl/crypto.h>
#include <QDir>
#include <QFileInfo>

namespace pw::net {

// The ring is cleared first, so a failed load leaves it empty rather than holding old keys. A
// missing path is an empty ring; an existing one goes through every check of loadKeyFile.
bool KeyRing::load(QString *error) {
    keys_.clear();
    if (!QFileInfo::exists(path_)) return true;
    KeyFileResult r = loadKeyFile(path_.toStdString());
    if (!r.ok()) {
        if (error) *error = QString::fromStdString(r.error);
        return false;
    }
    keys_ = std::move(r.keys);
    return true;
}

bool KeyRing::save(QString *error) const {
    // saveKeyFile does not create directories, so the parent is made here. A failure of mkpath is
    // ignored and shows up as the open error from saveKeyFile.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    std::string why;
    if (saveKeyFile(path_.toStdString(), keys_, &why)) return true;
    if (error) *error = QString::fromStdString(why);
    return false;
}

QStringList KeyRing::identities() const {
    QStringList list;
    for (const PskKey &k : keys_) list << QString::fromStdString(k.identity());
    return list;
}

// The identity is checked first against the identity rule, then against the identities already in
// the ring.
bool KeyRing::admissible(const QString &identity, QString *error) const {
    if (!PskKey::validIdentity(identity.toStdString())) {
        if (error) *error = QStringLiteral("Имя ключа: от 1 до 64 знаков A-Z a-z 0-9 . _ @ -");
        return false;
    }
    if (identities().contains(identity)) {
        if (error) *error = QStringLiteral("Ключ с таким именем уже есть");
        return false;
    }
    return true;
}

// The hex is returned only here; later only keys() exposes the key. The local bytes and
// std::string are wiped, but the returned QString still holds the hex.
QString KeyRing::create(const QString &identity, QString *error) {
    if (!admissible(identity, error)) return {};
    std::vector<uint8_t> key = randomKey(32);
    if (key.empty()) {
        if (error) *error = QStringLiteral("Нет случайных чисел");
        return {};
    }
    keys_.emplace_back(identity.toStdString(), key.data(), key.size());
    std::string hex = toHex(key);
    const QString shown = QString::fromStdString(hex);
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(hex.data(), hex.size());
    return shown;
}

bool KeyRing::add(const QString &identity, const QString &hexKey, QString *error) {
    if (!admissible(identity, error)) return false;
    // The pair is checked by building one key-file line and parsing it, so the file's own rules
    // apply. A hexKey with inner spaces gives three words and is refused, and a '#' cuts the line.
    std::string line = identity.toStdString() + " " + hexKey.trimmed().toStdString() + "\n";
    KeyFileResult r = parseKeyFile(line);
    OPENSSL_cleanse(line.data(), line.size());
    // Every parse failure maps to this one message.
    if (!r.ok() || r.keys.size() != 1) {
        if (error) *error = QStringLiteral("Ключ: от 16 до 64 байт в шестнадцатеричном виде");
        return false;
    }
    keys_.push_back(r.keys.front());
    return true;
}

// Only the first match is removed. Identities are unique after load and admissible, so at most one
// can match. False when none does.
bool KeyRing::remove(const QString &identity) {
    for (auto it = keys_.begin(); it != keys_.end(); ++it) {
        if (QString::fromStdString(it->identity()) == identity) {
            keys_.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace pw::net
