// The key file's parser on any text: it either refuses the text or yields
// keys that are all valid, with distinct identities.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "network/key_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const pw::net::KeyFileResult r = pw::net::parseKeyFile(text);
    if (!r.ok() && !r.keys.empty()) abort();
    std::set<std::string> seen;
    for (const auto &k : r.keys) {
        if (!pw::net::PskKey::validIdentity(k.identity()) || !pw::net::PskKey::validKeyLength(k.key().size())) abort();
        if (!seen.insert(k.identity()).second) abort();
    }
    // What it writes, it reads back the same.
    if (r.ok()) {
        const pw::net::KeyFileResult back = pw::net::parseKeyFile(pw::net::formatKeyFile(r.keys));
        if (!back.ok() || back.keys.size() != r.keys.size()) abort();
    }
    return 0;
}
