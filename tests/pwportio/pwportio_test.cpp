// UART register reads answered from the tty driver of a bound descriptor.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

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

}  // namespace
