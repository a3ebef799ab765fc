// Which peers the network service lets in before any handshake: the
// NetAllow setting, ";"-separated addresses or CIDR blocks of IPv4 or IPv6
// ("127.0.0.0/8;::1" by default). An IPv4 peer seen through an IPv6
// socket (::ffff:a.b.c.d) is matched as IPv4.
// Any thread.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pw::net {

inline constexpr char kDefaultAllow[] = "127.0.0.0/8;::1";

class AllowList {
public:
    // False with *error naming the bad entry; the list is then empty
    // (nobody is let in).
    bool parse(const std::string &text, std::string *error = nullptr);
    bool allows(const sockaddr *peer) const;
    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        bool v6 = false;
        std::array<uint8_t, 16> address{};
        unsigned prefix = 0;  // bits that must match
    };
    std::vector<Entry> entries_;
};

// "a.b.c.d" or "[v6]" of a peer, for the log.
std::string peerText(const sockaddr *peer);

}  // namespace pw::net
