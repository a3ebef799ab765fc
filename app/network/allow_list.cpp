// Matching peers against the allow-list.
#include "network/allow_list.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace pw::net {
namespace {

// Strips spaces and tabs at both ends; an all-blank item comes back empty, and parse then skips
// it.
std::string trim(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Compares the first bits of two addresses: whole bytes first, then the top bits of the next byte.
// For bits 20, two bytes are compared, then byte 2 under mask 0xF0. Bits 0 matches any address,
// and bits 32 or 128 read no byte past the address.
bool prefixMatches(const uint8_t *a, const uint8_t *b, unsigned bits) {
    const unsigned whole = bits / 8;
    if (std::memcmp(a, b, whole) != 0) return false;
    const unsigned rest = bits % 8;
    if (rest == 0) return true;
    const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

}  // namespace

bool AllowList::parse(const std::string &text, std::string *error) {
    // Emptied before parsing so that a failed parse leaves nobody let in; the new entries are
    // stored only once every item has passed.
    entries_.clear();
    std::vector<Entry> parsed;
    size_t at = 0;
    // The bound includes the text's end so the last item after the final ';' is read; empty items,
    // as in "a;;b" or an empty text, are skipped.
    while (at <= text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        const std::string item = trim(text.substr(at, end - at));
        at = end + 1;
        if (item.empty()) continue;
        Entry e;
        std::string address = item;
        long prefix = -1;
        const size_t slash = item.find('/');
        if (slash != std::string::npos) {
            address = item.substr(0, slash);
            const std::string digits = item.substr(slash + 1);
            // Only one to three decimal digits are accepted, so std::stol cannot fail or overflow
            // here; the range for each family is checked below.
            if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) {
                if (error) *error = item;
                return false;
            }
            prefix = std::stol(digits);
        }
        if (inet_pton(AF_INET, address.c_str(), e.address.data()) == 1) {
            e.v6 = false;
            if (prefix > 32) {
                if (error) *error = item;
                return false;
            }
            // No prefix means a single host: 32 bits here, 128 for IPv6.
            e.prefix = prefix < 0 ? 32 : static_cast<unsigned>(prefix);
        } else if (inet_pton(AF_INET6, address.c_str(), e.address.data()) == 1) {
            e.v6 = true;
            if (prefix > 128) {
                if (error) *error = item;
                return false;
            }
            e.prefix = prefix < 0 ? 128 : static_cast<unsigned>(prefix);
        } else {
            if (error) *error = item;
            return false;
        }
        parsed.push_back(e);
    }
    entries_ = std::move(parsed);
    return true;
}

bool AllowList::allows(const sockaddr *peer) const {
    if (!peer) return false;
    uint8_t bytes[16] = {};
    bool v6 = false;
    if (peer->sa_family == AF_INET) {
        std::memcpy(bytes, &reinterpret_cast<const sockaddr_in *>(peer)->sin_addr, 4);
    } else if (peer->sa_family == AF_INET6) {
        const auto *a = &reinterpret_cast<const sockaddr_in6 *>(peer)->sin6_addr;
        // An IPv4 peer seen on an IPv6 socket keeps only its last four bytes and is then matched
        // against the IPv4 entries.
        if (IN6_IS_ADDR_V4MAPPED(a)) {
            std::memcpy(bytes, a->s6_addr + 12, 4);
        } else {
            std::memcpy(bytes, a->s6_addr, 16);
            v6 = true;
        }
    } else {
        return false;
    }
    for (const Entry &e : entries_)
        if (e.v6 == v6 && prefixMatches(bytes, e.address.data(), e.prefix)) return true;
    return false;
}

std::string peerText(const sockaddr *peer) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (!peer) return text;
    if (peer->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(peer)->sin_addr, text, sizeof text);
        return text;
    }
    if (peer->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(peer)->sin6_addr, text, sizeof text);
        return std::string("[") + text + "]";
    }
    return text;
}

}  // namespace pw::net
