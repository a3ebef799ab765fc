// UART register reads answered from the tty driver of a bound descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pwportio.h"

namespace {

TEST(PortIo, BoundRegistersAnswerFromTheDriver) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(pwportioReadByte(0x2FD), 0xFF) << "nothing bound yet";
    ASSERT_EQ(pwportioBindPort(0x2FD, 0x2FE, slave), 1);
    // Nothing waits to be sent: the transmitter is empty.
    EXPECT_EQ(pwportioReadByte(0x2FD) & (PWPORTIO_LSR_TEMT | PWPORTIO_LSR_THRE), PWPORTIO_LSR_TEMT | PWPORTIO_LSR_THRE);
    // A pseudo-terminal has no modem lines: no carrier, no CTS.
    EXPECT_EQ(pwportioReadByte(0x2FE), 0);
    EXPECT_EQ(pwportioReadByte(0x2FC), 0) << "modem control register";
    EXPECT_EQ(pwportioReadByte(0x3FD), 0xFF) << "another UART";
    pwportioWriteByte(0x2FD, 0x12);  // never written, never fails
    pwportioUnbindPort(slave);
    EXPECT_EQ(pwportioReadByte(0x2FD), 0xFF);
    EXPECT_EQ(pwportioBindPort(0x2FD, 0x2FE, -1), 0);
    close(slave);
    close(master);
}

TEST(PortIo, LatestBindingOfASharedAddressAnswers) {
    int m1, s1, m2, s2;
    ASSERT_EQ(openpty(&m1, &s1, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(openpty(&m2, &s2, nullptr, nullptr, nullptr), 0);
    pwportioBindPort(0x3FD, 0x3FE, s1);
    pwportioBindPort(0x3FD, 0x3FE, s2);
    close(m2);  // s2 now has a hung-up line; still answers, from s2
    EXPECT_NE(pwportioReadByte(0x3FD), 0xFF);
    pwportioUnbindPort(s2);
    EXPECT_NE(pwportioReadByte(0x3FD), 0xFF) << "s1 still bound";
    pwportioUnbindPort(s1);
    EXPECT_EQ(pwportioReadByte(0x3FD), 0xFF);
    close(s1);
    close(s2);
    close(m1);
}

// A serial node this user may not open: the group named is the node's own.
// As root the node is given to a serial group and the check runs in a child
// that has become an ordinary user without that group.
TEST(PortIo, AccessGroupNamesTheGroupOfANodeThatCannotBeOpened) {
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const bool root = geteuid() == 0;
    if (root) {
        const group *serial = getgrnam("dialout");
        if (!serial) serial = getgrnam("tty");
        ASSERT_NE(serial, nullptr);
        ASSERT_EQ(chown(name, 0, serial->gr_gid), 0);
        ASSERT_EQ(chmod(name, 0660), 0);
    } else {
        ASSERT_EQ(chmod(name, 0), 0);
    }
    struct stat st {};
    ASSERT_EQ(stat(name, &st), 0);
    const group *owner = getgrgid(st.st_gid);
    const std::string expected = owner ? owner->gr_name : std::to_string(st.st_gid);

    char got[64] = "untouched";
    if (root) {
        EXPECT_EQ(pwportioAccessGroup(name, got, sizeof got), 0) << "root may open it";
        EXPECT_STREQ(got, "untouched");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // 65534: the unprivileged "nobody" of Debian.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
            char g[64] = {};
            if (open(name, O_RDWR | O_NOCTTY) >= 0 || errno != EACCES) _exit(11);
            if (pwportioAccessGroup(name, g, sizeof g) != 1) _exit(12);
            if (expected != g) _exit(13);
            char cut[4] = {};
            if (pwportioAccessGroup(name, cut, sizeof cut) != 1 || std::strlen(cut) != 3) _exit(14);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10 cannot drop rights, 11 opened, 12 no group, 13 wrong group, 14 cut";
    } else {
        EXPECT_EQ(pwportioAccessGroup(name, got, sizeof got), 1);
        EXPECT_EQ(expected, got);
    }
    // A missing node, or no room to write: nothing to say.
    EXPECT_EQ(pwportioAccessGroup("/dev/no-such-port", got, sizeof got), 0);
    EXPECT_EQ(pwportioAccessGroup(name, got, 0), 0);
    EXPECT_EQ(pwportioAccessGroup(nullptr, got, sizeof got), 0);
    close(slave);
    close(master);
}

}  // namespace
