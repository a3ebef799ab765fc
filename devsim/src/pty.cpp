/*
 * Opens and closes a pseudo-terminal pair. openPty takes a master, grants and unlocks it, opens
 * the slave by its path, puts the slave in raw mode, then makes the master non-blocking. A failing
 * step writes the call name and the errno text to error and closes whatever is open.
 */
#include "pty.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace devsim {

namespace {

// errno is read before closePty, whose close calls could change it.
bool fail(Pty &pty, std::string *error, const char *what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    closePty(pty);
    return false;
}

}  // namespace

bool openPty(Pty &pty, std::string *error) {
    pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0) return fail(pty, error, "posix_openpt");
    if (grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) return fail(pty, error, "unlockpt");
    // ptsname_r fails rather than truncating when the path does not fit the buffer.
    char path[128];
    if (ptsname_r(pty.master, path, sizeof path) != 0) return fail(pty, error, "ptsname_r");
    pty.slavePath = path;

    pty.slave = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.slave < 0) return fail(pty, error, "open slave");
    termios raw{};
    if (tcgetattr(pty.slave, &raw) != 0) return fail(pty, error, "tcgetattr");
    cfmakeraw(&raw);
    if (tcsetattr(pty.slave, TCSANOW, &raw) != 0) return fail(pty, error, "tcsetattr");

    const int flags = fcntl(pty.master, F_GETFL);
    if (flags < 0 || fcntl(pty.master, F_SETFL, flags | O_NONBLOCK) != 0) return fail(pty, error, "fcntl");
    return true;
}

void closePty(Pty &pty) {
    if (pty.slave >= 0) close(pty.slave);
    if (pty.master >= 0) close(pty.master);
    // Resets both descriptors to -1, so a repeated closePty closes nothing twice.
    pty = Pty{};
}

}  // namespace devsim
