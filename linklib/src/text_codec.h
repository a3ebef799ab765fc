// UTF-8 to the 8-bit Cyrillic code pages of the library's text exports.
#pragma once
#include <cstddef>

namespace io5309 {
// Convert a zero-terminated UTF-8 text; the output is always terminated
// (truncated to outSize - 1 bytes). Characters without a code are '?'.
void utf8ToCp1251(const char *utf8, char *out, size_t outSize);
void utf8ToCp866(const char *utf8, char *out, size_t outSize);
}  // namespace io5309
