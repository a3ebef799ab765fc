// The simulated loopback cable: bytes pass while both ends share a speed,
// and a fault damages one byte of one cycle at one speed only.
#include <gtest/gtest.h>

#include "devsim/cable.h"
#include "raw_client.h"

using devsim::Cable;
using devsim::CableFault;
using devsim_test::Bytes;
using devsim_test::RawClient;

namespace {

// Ten bytes of mixed bit patterns, doubled to 20, so byte index 19 used by the alter fault falls
// inside one send.
Bytes pattern() {
    Bytes p{0x00, 0xFF, 0xF0, 0x0F, 0x07, 0x70, 0x50, 0x05, 0x90, 0x09};
    p.insert(p.end(), p.begin(), p.end());
    return p;
}

}  // namespace

// Each RawClient opens one end of the cable at its own speed. Once b is at 19200 and a at 9600,
// the 20 bytes a sends never arrive and are all counted by lost().
TEST(Cable, RelaysBothWaysOnlyAtOneSpeed) {
    Cable cable;
    ASSERT_TRUE(cable.start());
    RawClient a(cable.pathA(), 9600);
    RawClient b(cable.pathB(), 9600);
    const Bytes p = pattern();
    a.send(p);
    EXPECT_EQ(b.read(p.size()), p);
    b.send(p);
    EXPECT_EQ(a.read(p.size()), p);

    b.setSpeed(19200);  // differing speeds: nothing arrives
    a.send(p);
    EXPECT_TRUE(b.read(p.size(), 300).empty());
    EXPECT_EQ(cable.lost(), p.size());
}

// Each fault is set for 9600 only. Three sends at 19200 pass untouched and do not count as cycles.
// At 9600 only the named send is hit: drop leaves 19 of 20 bytes, and alter XORs byte 19 with
// 0x55.
TEST(Cable, FaultHitsOneByteOfOneCycleAtItsSpeed) {
    struct Case {
        const char *fault;
        size_t cycle;  // 1-based cycle that must be damaged
        bool dropped;
    };
    const Case cases[] = {
        {"drop baud=9600 cycle=2 byte=5", 2, true},
        {"alter baud=9600 cycle=3 byte=19 xor=0x55", 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        CableFault fault;
        std::string error;
        ASSERT_TRUE(devsim::parseCableFault(c.fault, fault, &error)) << error;
        Cable cable;
        cable.addFault(fault);
        ASSERT_TRUE(cable.start());
        RawClient a(cable.pathA(), 19200);
        RawClient b(cable.pathB(), 19200);
        const Bytes p = pattern();
        for (int cycle = 1; cycle <= 3; ++cycle) {  // another speed: untouched
            a.send(p);
            EXPECT_EQ(b.read(p.size()), p);
        }
        a.setSpeed(9600);
        b.setSpeed(9600);
        for (size_t cycle = 1; cycle <= 3; ++cycle) {
            a.send(p);
            // A dropped byte means 20 bytes never come, so the read is limited to 300 ms.
            const Bytes got = cycle == c.cycle && c.dropped ? b.read(p.size(), 300) : b.read(p.size());
            if (cycle != c.cycle) {
                EXPECT_EQ(got, p) << cycle;
            } else if (c.dropped) {
                EXPECT_EQ(got.size(), p.size() - 1);
            } else {
                ASSERT_EQ(got.size(), p.size());
                EXPECT_EQ(got[19], p[19] ^ 0x55);
            }
        }
    }
}

// "drop" alone is valid and gives cycle 1 and baud 0. The rejected texts are: empty, an unknown
// kind, cycle 0, a key without a value, xor 0 and a baud that is not a number.
TEST(Cable, FaultTextIsChecked) {
    CableFault f;
    std::string error;
    EXPECT_TRUE(devsim::parseCableFault("drop", f, &error));
    EXPECT_EQ(f.cycle, 1u);
    EXPECT_EQ(f.baud, 0u);
    for (const char *bad : {"", "cut baud=9600", "drop cycle=0", "drop byte", "alter xor=0", "drop baud=96x"})
        EXPECT_FALSE(devsim::parseCableFault(bad, f, &error)) << bad;
}
