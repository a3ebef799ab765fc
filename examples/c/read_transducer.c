/*
 * read_transducer: opens a serial port, finds the first IPC 5309
 * transducer on the line and prints its measurements.
 *
 *   read_transducer [DEVICE]
 *
 * DEVICE is the serial port's device path (default: COM1's, that is
 * $IO5309_COM1 or /dev/ttyS0). Build against the installed library:
 *
 *   cc read_transducer.c $(pkg-config --cflags --libs io5309) -o read_transducer
 *
 * Exit status: 0 measurements printed, 1 no port or no transducer.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "io5309.h"

enum { PORT = 1, TRANSDUCER = 0x5309 };

/* Phases A, B, C (instantaneous values) and the frequency. */
static const uint16_t kMask = DATA_MASK_PHASE1 | DATA_MASK_PHASE2 | DATA_MASK_PHASE3 | DATA_MASK_FREQ_STATE;

int main(int argc, char **argv) {
    if (argc > 2) {
        fprintf(stderr, "usage: %s [DEVICE]\n", argv[0]);
        return 1;
    }
    if (argc == 2 && !comSetPortPath(PORT, argv[1])) {
        fprintf(stderr, "cannot use %s\n", argv[1]);
        return 1;
    }
    const char *path = comGetPortPath(PORT);
    PortHandle canal = comOpenDevice(PORT, 9600, CANAL_DIRECT, RTS_NONE, NULL);
    if (canal == IO5309_INVALID_HANDLE) {
        fprintf(stderr, "cannot open %s: %s\n", path ? path : "COM1", strerror(errno));
        return 1;
    }

    /* The line's speed: the first one at which any device answers. */
    uint32_t speed = 0;
    if (!comCheckDeviceAllSpeed(canal, &speed) || !comSetSpeed(canal, speed)) {
        fprintf(stderr, "no device answers on %s\n", path ? path : "COM1");
        comCloseDevice(canal);
        return 1;
    }

    /* The first address that answers as a transducer. */
    SensorType type;
    uint16_t address = 0;
    for (uint16_t a = 1; a < 255 && !address; ++a) {
        memset(&type, 0, sizeof type);
        if (ipcGetType(canal, a, &type) && type.Model == TRANSDUCER) address = a;
    }
    if (!address) {
        fprintf(stderr, "no transducer on the line at %u baud\n", (unsigned)speed);
        comCloseDevice(canal);
        return 1;
    }
    printf("transducer %X-%02X at address %02X, serial number %u, %u baud\n", (unsigned)type.Model,
           (unsigned)type.ModelNumber, (unsigned)address, (unsigned)type.SerialNumber, (unsigned)speed);

    /* Decoded values: per phase current (A), voltage (V), active (W) and
     * reactive (var) power as f32, then the frequency (Hz). */
    unsigned char decoded[256];
    if (datGetRealDataSize(kMask) > sizeof decoded ||
        !ipcGetRealData(canal, address, kMask, decoded, (uint32_t)sizeof decoded)) {
        const char *why = errGetTextErrorUtf8(errGetLastError());
        fprintf(stderr, "reading the measurements failed: %s\n", why ? why : "no reply");
        comCloseDevice(canal);
        return 1;
    }
    float v[13];
    memcpy(v, decoded, sizeof v);
    const char phases[] = "ABC";
    for (int p = 0; p < 3; ++p)
        printf("phase %c: I=%.3f A U=%.2f V P=%.1f W Q=%.1f var\n", phases[p], v[4 * p], v[4 * p + 1],
               v[4 * p + 2], v[4 * p + 3]);
    printf("frequency: %.3f Hz\n", v[12]);
    comCloseDevice(canal);
    return 0;
}
