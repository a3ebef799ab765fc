// The network service's log of connections and refusals,
// $XDG_STATE_HOME/phasewarden/server.log: one line per event with the
// local time, the peer, the identity and what happened. Mode 0600; when
// it would pass 1 MiB it is moved to server.log.1 and begun again, so
// neither file grows beyond that. No Qt.
// Any thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace pw::net {

class ServerLog {
public:
    explicit ServerLog(std::string path, size_t limit = 1u << 20);
    void write(const std::string &peer, const std::string &identity, const std::string &event);
    const std::string &path() const { return path_; }

    // $XDG_STATE_HOME/phasewarden/server.log (~/.local/state when unset).
    static std::string defaultPath();

private:
    std::mutex mutex_;
    std::string path_;
    size_t limit_;
};

}  // namespace pw::net
