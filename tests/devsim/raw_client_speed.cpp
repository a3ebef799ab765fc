// termios2 lives apart from <termios.h>, which it clashes with.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace devsim_test {

bool setLineSpeed(int fd, uint32_t baud) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) return false;
    settings.c_cflag &= ~CBAUD;
    settings.c_cflag |= BOTHER;
    settings.c_ispeed = settings.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &settings) == 0;
}

}  // namespace devsim_test
