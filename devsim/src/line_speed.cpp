// termios2 gives the speed as a plain number, so any baud rate (76600
// included) reads back exactly. <asm/termbits.h> clashes with <termios.h>,
// hence this file of its own.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "pty.h"

namespace devsim {

// For a pseudo-terminal master the kernel answers with the slave's
// settings, which is where the PC side sets its speed.
uint32_t lineSpeed(int masterFd) {
    termios2 settings{};
    if (ioctl(masterFd, TCGETS2, &settings) != 0) return 0;
    return settings.c_ospeed;
}

}  // namespace devsim
