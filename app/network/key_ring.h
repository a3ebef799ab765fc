// The identities and keys that the network setup window edits: the key
// file's contents with the checks of each change. A fresh key's hex is
// handed out once, when it is made. No widgets.
// Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "network/key_file.h"

namespace pw::net {

class KeyRing {
public:
    explicit KeyRing(QString path) : path_(std::move(path)) {}

    // Reads the file; a missing file is an empty ring. False with *error
    // when the file is there but cannot be used.
    bool load(QString *error);
    // Writes the whole file, mode 0600.
    bool save(QString *error) const;

    QStringList identities() const;
    // A new identity with 32 random bytes: their hex, or an empty text
    // with *error.
    QString create(const QString &identity, QString *error);
    // An identity with a key given in hex (16 to 64 bytes).
    bool add(const QString &identity, const QString &hexKey, QString *error);
    bool remove(const QString &identity);

    const std::vector<PskKey> &keys() const { return keys_; }

private:
    bool admissible(const QString &identity, QString *error) const;

    QString path_;
    std::vector<PskKey> keys_;
};

}  // namespace pw::net
