// The process-wide error code. Set only on the failures each function
// documents; success never clears it.
#pragma once
#include <cstdint>

namespace io5309 {
void setLastError(uint32_t code);
uint32_t lastError();
}  // namespace io5309
