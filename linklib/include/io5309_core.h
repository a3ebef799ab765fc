/*
 * io5309_core.h - types, canals and the command core of libio5309.
 * Include io5309.h, which brings every family.
 *
 * Conventions:
 *  - Functions return 1 for success and 0 for failure unless stated; a
 *    canal handle is -1 when not opened.
 *  - A process-wide error code (errGetLastError) is set only on the
 *    failures documented for each function; success never clears it.
 *  - Every canal operation takes the PortHandle first. A handle that is not
 *    in the port table makes the operation fail (0 or NULL) with no effect.
 *  - Buffers are owned and sized by the caller; the library keeps no
 *    pointer to them after a call returns. Two things point into the
 *    library: a canal's PortStatistics (valid while the canal is open) and
 *    the static error texts.
 *  - On the wire multi-byte values are little-endian, except the identity
 *    type code and the frame checksum (high byte first).
 *  - Device addresses are passed as 16 bits, but only the low byte names
 *    the device (255 = broadcast): the request's address field carries
 *    that byte and a zero high byte, and so do the parameters of the
 *    address change that name the addressed device.
 *
 * Thread safety:
 *  - Canals may be used in parallel: exchanges on different canals run at
 *    the same time. The exchanges of one canal (ipcCmdRun, cmdRunDevice
 *    and every device command built on them) are serialised by the canal's
 *    lock, waited for without a time limit: a second caller waits until the
 *    first exchange, its pauses included, has ended.
 *  - The error code, the settings (xSetDLLConfig, the port paths, the
 *    sleep hook) and the exchange log are process-wide, shared by every
 *    canal and thread: the error code read after a failure may come from
 *    another thread's exchange, and a changed setting applies to every
 *    canal, exchanges under way included. Log lines of two canals may
 *    interleave.
 *  - Each canal function says when it may be called:
 *      "any time"           from any thread, also while the canal exchanges;
 *      "between exchanges"  it does not take the canal's lock: call it when
 *                           no exchange runs on that canal, or hold the
 *                           lock yourself (comWaitEvent ... comSetEvent);
 *      "locked"             it takes the canal's lock itself.
 *
 * Families: com/port (canals), md (modem text), cmd/ipcCmdRun (command
 * core), err (error code), x (settings, conversions), sys (system queries).
 * The transducer, journal, tariff, module and decoding families live in
 * the headers included at the end.
 */
#ifndef IO5309_CORE_H
#define IO5309_CORE_H

#include <stddef.h>
#include <stdint.h>

#if defined(IO5309_BUILDING)
#define IO5309_API __attribute__((visibility("default")))
#else
#define IO5309_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Types                                                               */
/* ------------------------------------------------------------------ */

/* Handle of an open canal; -1 = not opened. */
typedef int32_t PortHandle;
#define IO5309_INVALID_HANDLE ((PortHandle)-1)

/* CanalType */
enum {
    CANAL_DIRECT = 1,   /* direct RS-232 output to the converter */
    CANAL_RADIO = 2,    /* radio modem: carrier and CTS handshake */
    CANAL_MODEM = 3,    /* leased-line modem: DTR and RTS raised */
    CANAL_NETWORK = 4,  /* network canal to a remote server */
    CANAL_VIRTUAL = 241 /* virtual COM port, treated like CANAL_DIRECT */
};

/* ModeRTS */
enum {
    RTS_SYSTEM = 1, /* the driver toggles RTS */
    RTS_DRIVER = 2, /* the library raises RTS around each send */
    RTS_NONE = 3    /* the converter switches by itself */
};

/* Error codes */
enum {
    errOk = 0,
    errHeadNotReceived = 1,
    errShortRead = 2,
    errBufferTooSmall = 3,
    errCrc = 4,
    errSendFailed = 5,
    errBadParameter = 6
};

/* Results of comWaitEvent */
#define IO5309_WAIT_SIGNALLED 0u
#define IO5309_WAIT_TIMEOUT 258u
#define IO5309_WAIT_FAILED 0xFFFFFFFFu

/* Exchange counters of one canal, read in place (29 x u32). */
typedef struct PortStatistics {
    uint32_t BytesSent;           /*  1 */
    uint32_t BytesReceived;       /*  2 */
    uint32_t FramesSent;          /*  3 */
    uint32_t RepliesCompleted;    /*  4 */
    uint32_t FinalChunks;         /*  5 */
    uint32_t HeadersReceived;     /*  6 */
    uint32_t FullChunks;          /*  7 */
    uint32_t LastCommand;         /*  8 */
    uint32_t LastAddress;         /*  9 */
    uint32_t FirstByteSeen;       /* 10 */
    uint32_t SecondByteSeen;      /* 11 */
    uint32_t ThirdByteSeen;       /* 12 */
    uint32_t Reserved13;          /* 13 */
    uint32_t ReplyLengthAsked;    /* 14 */
    uint32_t ReplyDataReceived;   /* 15 */
    uint32_t LastLengthByte;      /* 16 */
    uint32_t ComErrorMask;        /* 17, always 0 */
    uint32_t SendErrors;          /* 18 */
    uint32_t ReadErrors;          /* 19 */
    uint32_t Reserved20;          /* 20 */
    uint32_t HeaderNotReceived;   /* 21 */
    uint32_t ShortReads;          /* 22 */
    uint32_t Reserved23;          /* 23 */
    uint32_t ZeroReads;           /* 24 */
    uint32_t HeaderCrcErrors;     /* 25 */
    uint32_t FullChunkCrcErrors;  /* 26 */
    uint32_t FinalChunkCrcErrors; /* 27 */
    uint32_t Reserved28;          /* 28 */
    uint32_t LengthMismatches;    /* 29 */
} PortStatistics;

/* Direct-access read function: I/O port address -> byte. */
typedef uint8_t (*DirectAccessRead)(uint32_t address);

/* Argument record of cmdRunDevice (packed; the reply pointer is 8 bytes
 * on 64-bit builds). */
#pragma pack(push, 1)
typedef struct CommandRequest {
    uint8_t Address;
    uint8_t Command;
    uint8_t Parameters[9];
    uint8_t PreCommandFlags;
    uint32_t PreCommandValue;
    void *Reply;
    uint32_t ReplyLength;
} CommandRequest;
#pragma pack(pop)

/* ------------------------------------------------------------------ */
/* Canals and port table                                               */
/* ------------------------------------------------------------------ */

/* Opens (or re-uses) the canal of a port number 1..10. pipePath is used
 * only for CANAL_NETWORK. Returns the handle or -1. A port already open
 * returns its handle and counts one more client.
 *
 * CANAL_NETWORK: pipePath is "\\HOST\pipe\NAME"; port and speed are only
 * stored (any port number), modeRTS is taken as RTS_NONE. The canal is a
 * TCP connection to HOST on the port of NAME (comSetNetworkPort) with
 * TLS 1.3 and the key of comSetNetworkKey; the open connects and
 * handshakes at once, within 5 s. For NAME "NETCLIENT" the canal also
 * registers itself (user and computer name) and fails when refused. It
 * re-uses an open canal only of the same port number and pipe path. On
 * failure errno says why: EHOSTUNREACH (HOST not resolved), ECONNREFUSED
 * (refused, or no port for NAME), EACCES (no key, key or registration
 * refused), ETIMEDOUT, EINVAL (not a pipe path), EMFILE (no free slot).
 * Each exchange is one request and its answer within 30 s; an answer that
 * does not match its request drops the connection, and a dropped
 * connection is made again once at the next exchange. A reply length
 * above 251 fails with errBadParameter and nothing is sent.
 * Any time; opening and closing are serialised among themselves. */
IO5309_API PortHandle comOpenDevice(uint32_t port, uint32_t speed, uint32_t canalType, uint32_t modeRTS,
                                    const char *pipePath);
/* TCP port of the network canals of a pipe name (case ignored); 0 means
 * no server of that kind (their open fails with ECONNREFUSED). Defaults:
 * "Phasewarden" 15309, "NETCLIENT" 0. Applies to canals opened later.
 * 0 with errBadParameter for an empty name or a port above 65535.
 * Any time. */
IO5309_API int comSetNetworkPort(const char *pipeName, uint32_t port);
/* The pre-shared key that network canals offer: identity 1..64 characters
 * of [A-Za-z0-9._@-], key 16..64 bytes. Both are copied; the copy replaced
 * or forgotten (identity NULL) is wiped. 0 with errBadParameter when
 * either is out of bounds. Applies to connections made later.
 * Any time. */
IO5309_API int comSetNetworkKey(const char *identity, const uint8_t *key, uint32_t length);
/* Opens a port without registering or configuring it; -1 on failure.
 * Any time. */
IO5309_API PortHandle __comOpenDevice(uint32_t port, uint32_t canalType);
/* Closes a canal. 1 when the handle was registered; an unregistered handle
 * that the library opened with __comOpenDevice is closed and 0 returned;
 * any other value is left alone (0).
 * Any time: an exchange in flight runs to its end before the line closes,
 * callers waiting for the lock get 0, and pointers into the canal
 * (statistics, names) become invalid. */
IO5309_API int comCloseDevice(PortHandle handle);
/* Lowest port number 1..10 that can be opened, or 0.
 * Any time; each free port is opened and closed briefly, so an open of the
 * same port by another thread at that moment fails. */
IO5309_API uint32_t comFindPortFree(void);
/* As comFindPortFree. */
IO5309_API uint32_t comGetFirstFree(void);
/* Writes the numbers among 1..count that can be opened; returns how many.
 * As comFindPortFree. */
IO5309_API uint32_t comGetFree(uint32_t *ports, uint32_t count);
/* Availability flag of a port number (0 outside 1..10). Any time. */
IO5309_API int _IsComUsed(uint32_t port);

/* The speed in force on the line, or 0 (any handle). Any time. */
IO5309_API uint32_t comGetSpeed(PortHandle handle);
/* Accepted: 300 600 1200 2400 4800 9600 19200 38400 57600 76600 115200;
 * others fail with errBadParameter. Sleeps 50 ms after the change.
 * Between exchanges. */
IO5309_API int comSetSpeed(PortHandle handle, uint32_t speed);
/* Any speed, no time-outs re-applied, no pause. Between exchanges. */
IO5309_API int comSetSpeed2(PortHandle handle, uint32_t speed);
/* Between exchanges: a send in flight may drive RTS by the old mode. */
IO5309_API int comSetModeRTS(PortHandle handle, uint32_t mode);
/* The slot fields, or 0. Any time. */
IO5309_API uint32_t comGetModeRTS(PortHandle handle);
/* Any time; fixed at open. */
IO5309_API uint32_t comGetCanalMode(PortHandle handle);
/* Any time; fixed at open. */
IO5309_API uint32_t comGetRadioModem(PortHandle handle);
/* Any time; fixed at open. */
IO5309_API uint32_t comGetPortNumber(PortHandle handle);
/* Any time. */
IO5309_API uint32_t comGetWaitDCD(PortHandle handle);
/* Any time. */
IO5309_API uint32_t comGetRetryRead(PortHandle handle);
/* Any time. */
IO5309_API uint32_t comGetClientCount(PortHandle handle);
/* Any time; the next carrier wait uses it. */
IO5309_API int comSetWaitDCD(PortHandle handle, uint32_t count);
/* Any time. */
IO5309_API int comSetRetryRead(PortHandle handle, uint32_t count);
/* Always 0: the canal type is fixed at open. Any time. */
IO5309_API int comSetCanalMode(PortHandle handle, uint32_t canalType);
/* Any time; a send in flight may still use the old mask. */
IO5309_API int comSetMaskRTS(PortHandle handle, uint32_t mask);
/* Any time; a send in flight may still use the old address. */
IO5309_API int comSetStatLine(PortHandle handle, uint32_t address);
/* Any time; a send in flight may still call the old function. */
IO5309_API int comSetFuncDirectAccess(PortHandle handle, DirectAccessRead function);
/* Returns the previous read time-out constant, or 0. Between exchanges
 * (on a radio modem it also sets DTR and RTS). */
IO5309_API uint32_t comSetTimeOutConstant(PortHandle handle, uint32_t milliseconds);
/* Any time; the next read uses it. */
IO5309_API int comSetTimeOut2(PortHandle handle, uint32_t milliseconds);
/* Any time; fixed at open, valid until the canal is closed. */
IO5309_API const char *comGetPortName(PortHandle handle);
/* Any time; fixed at open, valid until the canal is closed. */
IO5309_API const char *comGetNameEvent(PortHandle handle);
/* Any time; valid until the canal is closed. Each counter changes
 * atomically, but the record is no snapshot of one moment. */
IO5309_API PortStatistics *comGetStatIO(PortHandle handle);
/* Copies the counters into *out, each read atomically; 0 for an unknown
 * handle or a null out. Unlike comGetStatIO, nothing points into the
 * canal afterwards. Any time. */
IO5309_API int comGetStatIOCopy(PortHandle handle, PortStatistics *out);
/* Any time; an exchange in flight goes on counting. */
IO5309_API int comSetZeroStatIO(PortHandle handle);
/* Number of open canals. Any time. */
IO5309_API uint32_t portGetCount(void);

/* Lock event of a canal. comWaitEvent answers IO5309_WAIT_SIGNALLED,
 * IO5309_WAIT_TIMEOUT or IO5309_WAIT_FAILED (unknown handle).
 * Any time: these are the lock. Whoever got it from comWaitEvent holds
 * every exchange of the canal back until comSetEvent. */
IO5309_API uint32_t comWaitEvent(PortHandle handle, uint32_t milliseconds);
/* Any time; releases the lock. */
IO5309_API int comSetEvent(PortHandle handle);
/* Any time; marks the lock taken without waiting for it. */
IO5309_API int comResetEvent(PortHandle handle);

/* Direct UART register access through libpwportio. Any time. */
IO5309_API uint8_t portDirectRead(uint32_t address);
/* Any time. */
IO5309_API void portDirectWrite(uint32_t address, uint32_t value);
/* out[0] = modem status register, out[1] = modem control register.
 * Any time. */
IO5309_API int comGetModemStatus(PortHandle handle, uint8_t *out);

/* Raw byte transfer. Between exchanges: their bytes would mix with those
 * of an exchange. */
IO5309_API int _comSendData(PortHandle handle, const uint8_t *bytes, uint32_t count);
/* Between exchanges. */
IO5309_API int _comReadData(PortHandle handle, uint8_t *buffer, uint32_t count);

/* Modem text: reply (if not NULL) receives up to 10 bytes.
 * Between exchanges. */
IO5309_API int mdOutString(PortHandle handle, const char *text, char *reply);
/* Between exchanges. */
IO5309_API int mdOutStringCR(PortHandle handle, const char *text, char *reply);

/* Linux: port number 1..10 -> device path. The environment variable
 * IO5309_COM<n> overrides the default /dev/ttyS<n-1>. Any time;
 * process-wide, used by the next open of the port. */
IO5309_API int comSetPortPath(uint32_t port, const char *path);
/* Any time; the text stays valid until the port's path is set again. */
IO5309_API const char *comGetPortPath(uint32_t port);

/* ------------------------------------------------------------------ */
/* Command core                                                        */
/* ------------------------------------------------------------------ */

/* One exchange under the canal's lock: optional preparatory commands
 * (flags bit 0 access, bit 1 unlock, bit 2 value), the command, and a
 * reply of replyLength bytes (0 = none is read). Only the low byte of the
 * address travels. Locked. */
IO5309_API int ipcCmdRun(PortHandle canal, uint16_t address, uint8_t command, const uint8_t *parameters, void *reply,
                         uint32_t replyLength, uint8_t flags, uint32_t value);
/* ipcCmdRun with the fields of the record. Locked. */
IO5309_API int cmdRunDevice(PortHandle canal, const CommandRequest *request);
/* Clears the 9-byte block, sets byte 0; returns that byte. */
IO5309_API uint8_t _MakeParametrs(uint8_t *block, uint32_t firstByte);

/* The process-wide error code (any thread's last failure). */
IO5309_API uint32_t errGetLastError(void);
/* Returns the error code and resets it to 0. */
IO5309_API uint32_t errClear(void);
/* Windows-1251 text of codes 0..6, NULL otherwise. */
IO5309_API const char *errGetTextError(uint32_t code);
/* Code page 866 text in a static buffer overwritten by each call, from
 * any thread. */
IO5309_API const char *errGetTextErrorOEM(uint32_t code);
/* UTF-8 text of codes 0..6, NULL otherwise. */
IO5309_API const char *errGetTextErrorUtf8(uint32_t code);

/* Settings: 0 ExchangePause (int32 ms), 1 log switch (int32), 2 read
 * ExchangePause (int32 out), 3 PreCommandPause (int32 ms), 4 log path
 * (string), 5 availability flags of ports 1..10 (10 bytes). Returns 0. */
IO5309_API int xSetDLLConfig(int32_t selector, void *value);

/* Sleep hook: every prescribed pause of the library goes through it.
 * NULL restores the real sleep. Meant for tests. */
typedef void (*IO5309SleepFunction)(uint32_t milliseconds);
IO5309_API void xSetSleepHook(IO5309SleepFunction function);

/* Trace hook: called with every line the exchange log would write, whether
 * the log is on or off, and with each request and answer of a network
 * canal. prefix is the log line's prefix ("  " request, 8 blanks reply
 * header, 11 blanks data chunk, or an error word such as
 * "    ErrorCRCHeadPocket: "); a network request has the prefix ">> " and
 * its answer "<< ". bytes are the line's bytes up to the first masked one:
 * the bytes the log writes as "xx" (passwords and guard values) are never
 * handed over. canal is the canal of the exchange, or -1 when unknown.
 * The hook runs on the thread of the exchange, inside the canal's lock:
 * it must return quickly and must not call the library. NULL removes it.
 * Any time; a call in flight may still reach the previous hook. */
typedef void (*IO5309TraceFunction)(void *context, PortHandle canal, const char *prefix, const uint8_t *bytes,
                                    uint32_t count);
IO5309_API void xSetTraceHook(IO5309TraceFunction hook, void *context);

IO5309_API int sysCheckNT(void);
IO5309_API int sysCheckNetwork(void);
IO5309_API uint32_t sysGetMemSize(uint32_t *availableKiB);

/* Line probes. They do not take the canal's lock: between exchanges. */
IO5309_API int comCheckDevice(PortHandle canal);
/* Between exchanges. */
IO5309_API int comCheckDeviceSpeed(PortHandle canal, uint32_t speed, uint32_t keep);
/* Between exchanges. */
IO5309_API int comCheckDeviceAllSpeed(PortHandle canal, uint32_t *foundSpeed);
/* Between exchanges. */
IO5309_API int comCheckDeviceAllSpeedSingle(PortHandle canal, uint32_t *foundSpeed, uint32_t *singleDevice,
                                            uint16_t *address);

#ifdef __cplusplus
}
#endif

#endif /* IO5309_CORE_H */
