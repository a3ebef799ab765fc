// The pseudo-terminal a line runs on. The PC side opens the slave path;
// the line reads and writes the master. The line also keeps the slave
// open itself, so the master never reports a hang-up when the PC side
// closes, and sets it raw so nothing is echoed before the PC opens it.
#pragma once

#include <cstdint>
#include <string>

namespace devsim {

struct Pty {
    int master = -1;  // non-blocking
    int slave = -1;
    std::string slavePath;
};

bool openPty(Pty &pty, std::string *error);
void closePty(Pty &pty);

// The speed the PC side set on the slave (read through the master), or 0.
uint32_t lineSpeed(int masterFd);

}  // namespace devsim
