/*
 * Holds process-wide settings that the application pushes through xSetDLLConfig: two pause lengths
 * kept as atomics, and the availability flags of ports 1 to 10 guarded by a mutex. Other code
 * reads them through exchangePause, preCommandPause and portAvailable. A negative stored pause
 * therefore reads as zero, and an out-of-range port reads as unavailable. Selectors 0, 1 and 3
 * read a 32-bit number from value, and selector 2 writes the exchange pause back into it.
 */
#include "settings.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "exchange_log.h"
#include "io5309.h"

namespace io5309 {
namespace {
std::atomic<int32_t> gExchangePause{0};
std::atomic<int32_t> gPreCommandPause{0};
std::mutex gPortsMutex;
// All ports start available. Selector 5 replaces the ten flags byte for byte, and a zero byte
// marks a port unavailable.
std::array<uint8_t, 10> gAvailable{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Negative pauses would become huge unsigned sleeps: treat them as none.
uint32_t asPause(int32_t ms) { return ms > 0 ? static_cast<uint32_t>(ms) : 0; }
}  // namespace

uint32_t exchangePause() { return asPause(gExchangePause.load()); }
uint32_t preCommandPause() { return asPause(gPreCommandPause.load()); }

bool portAvailable(uint32_t port) {
    // Ports are numbered from 1, so port 1 maps to gAvailable[0] and port 10 to gAvailable[9].
    // Port 0 and anything above 10 are rejected before the lock is taken.
    if (port < 1 || port > 10) return false;
    std::lock_guard<std::mutex> lock(gPortsMutex);
    return gAvailable[port - 1] != 0;
}
}  // namespace io5309

using namespace io5309;

extern "C" int xSetDLLConfig(int32_t selector, void *value) {
    // A null value changes nothing, and every path returns 0, whatever the selector.
    if (!value) return 0;
    int32_t number = 0;
    // Only the numeric selectors read value as an int32_t. memcpy reads it without depending on
    // the alignment of the caller's pointer.
    if (selector == 0 || selector == 1 || selector == 3) std::memcpy(&number, value, sizeof number);
    switch (selector) {
        case 0:
            gExchangePause.store(number);
            break;
        case 1:
            setLogEnabled(number != 0);
            break;
        case 2: {
            const int32_t pause = gExchangePause.load();
            std::memcpy(value, &pause, sizeof pause);
            break;
        }
        case 3:
            gPreCommandPause.store(number);
            break;
        case 4: {
            // At most 1023 characters are taken.
            const char *text = static_cast<const char *>(value);
            setLogPath(std::string(text, strnlen(text, 1023)));
            break;
        }
        case 5: {
            std::lock_guard<std::mutex> lock(gPortsMutex);
            // value must point at ten readable bytes, since exactly ten are copied.
            std::memcpy(gAvailable.data(), value, gAvailable.size());
            break;
        }
        default:
            break;
    }
    return 0;
}
