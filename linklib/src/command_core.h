// The exchange of one command on a line that carries frames: preparatory
// commands, the request, its reply and the prescribed pauses. A serial
// canal's backend runs it inside the canal's lock.
// Any thread.
#pragma once

#include "canal_backend.h"

namespace io5309 {

int frameExchange(Canal &canal, const CommandCall &call);

}  // namespace io5309
