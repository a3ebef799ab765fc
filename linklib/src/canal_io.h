// Raw byte transfer on a canal: the send sequence with its RTS and radio
// carrier handling, and the deadline-bounded read. Both count into the
// canal's statistics.
#pragma once
#include <cstdint>

#include "canal.h"

namespace io5309 {

// Sends count bytes. false on failure (send errors +1, no error code).
bool canalSend(Canal &canal, const uint8_t *bytes, uint32_t count);

// Outcome of one raw read.
enum class ReadOutcome { Complete, Short, None, CallFailed };

// Reads exactly count bytes within the canal's time-outs. Complete adds to
// bytes received; anything else counts a read error (and a short or zero
// read, setting error 2). *got receives the number of bytes that arrived.
ReadOutcome canalRead(Canal &canal, uint8_t *buffer, uint32_t count, uint32_t *got = nullptr);

// Waits for the radio carrier to drop: up to waitDcdCount polls 1 ms apart.
bool waitCarrierFree(Canal &canal);

}  // namespace io5309
