/*
 * pwportio.h - byte access to the UART registers of a serial port.
 *
 * The link library polls the line status register while it drives RTS
 * itself, and reads the modem status register while it waits for a radio
 * carrier. On Linux nothing reads I/O ports directly: a port registers the
 * register addresses of its UART with the descriptor that backs it, and a
 * read at one of those addresses is answered from the driver (TIOCSERGETLSR,
 * TIOCMGET). No root rights and no ioperm are needed.
 *
 * Register addresses are the classic PC ones: base + 4 modem control,
 * base + 5 line status, base + 6 modem status.
 */
#ifndef PWPORTIO_H
#define PWPORTIO_H

#include <stdint.h>

#if defined(PWPORTIO_BUILDING)
#define PWPORTIO_API __attribute__((visibility("default")))
#else
#define PWPORTIO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Line status register bits synthesised for a read. */
#define PWPORTIO_LSR_THRE 0x20u /* transmit holding register empty */
#define PWPORTIO_LSR_TEMT 0x40u /* transmitter empty */
/* Modem status register bits. */
#define PWPORTIO_MSR_CTS 0x10u
#define PWPORTIO_MSR_DSR 0x20u
#define PWPORTIO_MSR_RI 0x40u
#define PWPORTIO_MSR_DCD 0x80u
/* Modem control register bits. */
#define PWPORTIO_MCR_DTR 0x01u
#define PWPORTIO_MCR_RTS 0x02u

/* Reads one byte at an I/O port address. A bound line status, modem status
 * or modem control address answers from the driver of the bound descriptor
 * (a driver that cannot tell answers "transmitter empty" and "no modem
 * lines"); any other address answers 0xFF. Never fails. */
PWPORTIO_API uint8_t pwportioReadByte(uint32_t address);

/* Writes one byte at an I/O port address: registers are never written on
 * Linux, so this does nothing. */
PWPORTIO_API void pwportioWriteByte(uint32_t address, uint8_t value);

/* Binds the register addresses of one UART to the descriptor of its port.
 * lineStatus is base + 5 and modemStatus base + 6. When several ports share
 * addresses, the latest binding answers. Returns 1, or 0 for fd < 0. */
PWPORTIO_API int pwportioBindPort(uint32_t lineStatus, uint32_t modemStatus, int fd);

/* Removes every binding of a descriptor (call before closing it). */
PWPORTIO_API void pwportioUnbindPort(int fd);

/* Why a port could not be opened for lack of rights: when the device node
 * at `path` exists and this process may not both read and write it, writes
 * the name of the group that owns the node (its number when the group has
 * no name) into `group` (zero-terminated, cut to `size`) and returns 1; a
 * port that is missing, accessible, or a null argument returns 0 and
 * leaves `group` alone. Serial ports usually belong to "dialout": a user
 * of that group (after logging in again) may open them. */
PWPORTIO_API int pwportioAccessGroup(const char *path, char *group, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* PWPORTIO_H */
