// The serial canal: a canal whose line is a tty (a COM port, a radio or
// leased-line modem, a virtual port). It carries frames and does the send
// sequence with its RTS and radio carrier handling.
// Any thread.
#pragma once
#include <cstdint>
#include <memory>

#include "canal_backend.h"

namespace io5309 {

struct Canal;

// Opens the canal's port (canal.port) exclusively and configures it from
// the canal's slot fields: raw 8N1 at canal.speed, input purged, time-outs
// and RTS mode applied, and for a leased-line modem DTR and RTS raised.
// Null with errno set when the port cannot be opened or configured.
std::unique_ptr<CanalBackend> openSerialCanal(Canal &canal);

// Opens a port without configuring it (__comOpenDevice); a radio modem gets
// DTR raised and RTS dropped. Null with errno set on failure.
std::unique_ptr<CanalBackend> openSerialPort(uint32_t port, uint32_t canalType);

}  // namespace io5309
