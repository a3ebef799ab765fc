// A line profile: the devices a simulated line carries, one per line of a
// small text file:
//
//   # kind       address(hex) baud  key=value...
//   transducer   01           9600  model=0x17 soft=10 version=3 revision=1
//   transducer   02           9600  model=0x18 clock=+83.4
//   transducer   01           9600  model=0x17 soft=8 rtcerror=2000 coefficients=0
//
// clock=±seconds (a decimal fraction allowed) sets the transducer's clock
// that far ahead of (or, negative, behind) the computer's local time.
// deadflash=CODE[,CODE...] makes those journals' information read all 0xFF.
// latency=MS (any device kind, default 5) is how long the device takes
// before the first byte of its reply, as a slow converter or modem does.
// Numbers are decimal, or hexadecimal with a 0x prefix; the address is
// always hexadecimal (00 to FE). '#' starts a comment.
//
// Faults and reply filters (faults.h) the line starts with:
//
//   fault  KIND [count=N] [skip=K] [delay=MS] [command=C]
//   reply  COMMAND [record=K] [fault=KIND] [delay=MS] [byte=I xor=V | byte=I set=V]
//
//   fault silence skip=2            the third reply is not sent
//   fault lost-request command=21   the next speed change never arrives
//   reply 0x07 record=3 fault=bad-header-crc
//   reply 0x2C byte=5 xor=0x01      every configuration read back differs
//
// KIND is one of silence, late, short-header, short-chunk, bad-header-crc,
// bad-full-chunk-crc, bad-final-chunk-crc, wrong-length, garbage,
// lone-sync2, endless-stream, echo, two-devices, lost-request (the request
// never reaches a device; skip and count count requests).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "devsim/faults.h"

namespace devsim {

// A device's reply latency when its profile line names none.
inline constexpr uint32_t kDefaultLatencyMs = 5;

// Identity of a transducer, as its identity reply reports it.
struct TransducerConfig {
    uint8_t model = 0x17;      // variant number written in hex: 0x17 for "-17"
    uint8_t version = 3;       // input range kind, 4 bits
    uint8_t revision = 1;      // supply kind, 4 bits
    uint8_t modification = 0;  // 4 bits
    uint8_t soft = 10;         // software version
    uint16_t serial = 1;
    bool curve = false;      // curve form support
    uint8_t analog = 0;      // analog input kind, 3 bits
    double clockOffset = 0;  // seconds its clock is ahead of the computer's (clock=+83.4)
    // Journals whose information reads as erased memory, all 0xFF: a failed
    // flash (deadflash=9 or deadflash=9,10).
    std::vector<uint8_t> deadFlash;
    // How fast its clock runs at calibrator value 0, in ppm (rtcerror=35);
    // each calibrator step slows it by 10 ppm.
    uint32_t rtcErrorPpm = 35;
    // coefficients=0: a fresh device with a zero adjustment block (it reads
    // 0 until adjusted); 1 (the default): its true words.
    bool trueCoefficients = true;
    // source=1: a bench device fed by the calibration source; it measures
    // what the source applies (its nominal current and voltage until then).
    bool onSource = false;
};

// Identity of a VX73xx module; the profile kind ("vx7302", ...) gives the type.
//   vx7302 11 9600 hard=1 soft=245 serial=12345
//   vx7311 14 9600 noblink=1      vx7307 12 9600 fallskew=1
struct ModuleConfig {
    uint16_t type = 0x7301;
    uint8_t hardware = 1;  // hardware version
    uint8_t program = 1;   // program version (the 0x7302 changes at 242)
    uint16_t serial = 1;
    // live=1: the module's signals move by themselves (the demo line).
    bool live = false;
    // sensors=N (7318): N sensors on its sensor line instead of the three
    // of the factory set; the count reply reports them all, a reading
    // carries at most eight.
    uint8_t sensors = 0;
    // front=1 (a converter): it fronts the line; the other devices hear
    // frames only at its RS232 speed and answer when their own speed is
    // its RS485 speed.
    bool front = false;
    // Faulty modules for tests: a 7311 that ignores blink requests
    // (noblink=1); a 7307 that stores its fall time this much off
    // (fallskew=N), so the configuration reads back other than written.
    bool ignoreBlink = false;
    uint16_t fallSkew = 0;
};

// One alternative per device kind a profile can name.
using DeviceSettings = std::variant<TransducerConfig, ModuleConfig>;

struct DeviceConfig {
    uint8_t address = 1;
    uint32_t baud = 9600;
    DeviceSettings settings;
    uint32_t latencyMs = kDefaultLatencyMs;  // before the first reply byte
};

struct LineProfile {
    std::vector<DeviceConfig> devices;
    std::vector<FaultSpec> faults;
    std::vector<ReplyFilter> filters;
};

// On failure returns nothing and, when asked, says why with the line number.
std::optional<LineProfile> parseProfile(std::string_view text, std::string *error = nullptr);
std::optional<LineProfile> loadProfile(const std::string &path, std::string *error = nullptr);

// Three transducers at 9600 baud, a "-17" at 01, a "-18" at 02 and a "-17"
// of software 8 with two analog inputs at 03, then one module of each type
// at its own address.
LineProfile demoProfile();

}  // namespace devsim
