// The pre-shared key file of the network service: one line per key,
// "IDENTITY HEXKEY" (identity 1 to 64 characters of [A-Za-z0-9._@-], key
// 16 to 64 bytes in hex), '#' starts a comment. The server admits every
// identity in it; a client offers one. The file is refused unless it is a
// regular file of this user that no one else may read or write. No Qt, so
// the server core and the fuzz target use it as they are.
// Any thread.
#pragma once

#include <string>
#include <vector>

#include "net/tls_link.h"

namespace pw::net {

using io5309::net::PskKey;

struct KeyFileResult {
    std::vector<PskKey> keys;
    std::string error;  // empty when the text or file is good
    bool ok() const { return error.empty(); }
};

// Parses the text of a key file. A bad line makes the whole text bad,
// with its number in the error; an identity listed twice too.
KeyFileResult parseKeyFile(const std::string &text);

// Reads and parses the file, after checking its kind, owner and mode.
KeyFileResult loadKeyFile(const std::string &path);

// The text of a key file: a comment line, then one line per key.
std::string formatKeyFile(const std::vector<PskKey> &keys);

// Writes the file whole (a temporary beside it, then renamed), mode 0600.
// False with *error set when it cannot.
bool saveKeyFile(const std::string &path, const std::vector<PskKey> &keys, std::string *error);

// A fresh key of `length` random bytes from the system's generator.
std::vector<uint8_t> randomKey(size_t length = 32);

std::string toHex(const std::vector<uint8_t> &bytes);

}  // namespace pw::net
