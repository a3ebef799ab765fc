// Frames on a canal: send a request, read its reply.
#pragma once
#include <cstdint>

#include "canal.h"
#include "reply_reader.h"

namespace io5309 {

// Completes the frame (sync pair, checksum), sends it, logs and counts it,
// and records the send time. Bytes 4..15 must be filled by the caller.
bool sendRequest(Canal &canal, uint8_t frame[18]);

// Reads the reply to the request last sent on this canal.
ReplyOutcome readCanalReply(Canal &canal, uint8_t *destination, uint32_t expected);

}  // namespace io5309
