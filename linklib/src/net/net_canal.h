// The network canal: a canal whose far end is a server on another computer.
// Each exchange travels whole (header, parameter block, answer) over TCP
// with TLS 1.3 and a pre-shared key, and the server runs it on its own line.
// The pipe path "\\HOST\pipe\NAME" names the computer and, through NAME,
// the TCP port (comSetNetworkPort). The pipe "NETCLIENT" is the
// alternative login: the canal registers itself right after the handshake.
// Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "canal_backend.h"

namespace io5309 {

struct Canal;

struct PipePath {
    std::string host;  // "." stands for this computer
    std::string pipe;
};

// "\\HOST\pipe\NAME" (the word "pipe" in any case); false for anything else.
bool parsePipePath(const char *path, PipePath *out);

// The port name of a network canal: "\\" and at most 11 characters of
// the host.
std::string networkPortName(const PipePath &path);

// TCP port of a pipe name (case ignored); 0 = no server of that kind.
// "Phasewarden" is 15309 and "NETCLIENT" 0 until set.
bool setNetworkPort(const char *pipeName, uint32_t port);
uint32_t networkPort(const std::string &pipeName);

// The key every network canal offers; a null identity forgets it. The key
// is copied and the copy wiped when replaced.
bool setNetworkKey(const char *identity, const uint8_t *key, uint32_t length);

// Tests shorten the bounds of connecting (5000 ms) and of waiting for an
// answer (30000 ms).
void setNetworkTimeBounds(int connectMs, int answerMs);

// Connects and handshakes (and registers, for "NETCLIENT"), bounded to
// 5 s. Null with errno set: EHOSTUNREACH (name not resolved),
// ECONNREFUSED (refused, or no port for the pipe name), EACCES (no key, or
// the key or the registration refused), ETIMEDOUT, EINVAL (bad path).
std::unique_ptr<CanalBackend> openNetworkCanal(Canal &canal, const PipePath &path);

}  // namespace io5309
