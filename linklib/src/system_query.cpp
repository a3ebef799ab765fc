// System queries kept for callers written for the original platform.
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "io5309.h"

extern "C" int sysCheckNT(void) { return 1; }

// 1 when a network interface other than loopback is up.
extern "C" int sysCheckNetwork(void) {
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    int up = 0;
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        if ((it->ifa_flags & IFF_UP) && !(it->ifa_flags & IFF_LOOPBACK)) {
            up = 1;
            break;
        }
    }
    freeifaddrs(list);
    return up;
}

// Returns the page size (the allocation granularity here); writes the
// available physical memory in KiB.
extern "C" uint32_t sysGetMemSize(uint32_t *availableKiB) {
    if (availableKiB) {
        *availableKiB = 0;
        if (FILE *f = std::fopen("/proc/meminfo", "re")) {
            char line[128];
            unsigned long kib = 0;
            while (std::fgets(line, sizeof line, f)) {
                if (std::sscanf(line, "MemAvailable: %lu kB", &kib) == 1) {
                    *availableKiB = static_cast<uint32_t>(kib > 0xFFFFFFFFul ? 0xFFFFFFFFul : kib);
                    break;
                }
            }
            std::fclose(f);
        }
    }
    return static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
}
