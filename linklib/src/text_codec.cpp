/*
 * Converts UTF-8 text into one of two single-byte Cyrillic code pages. nextCodePoint decodes one
 * character at a time, and a per-page mapping turns each code point into a byte, with '?' for
 * anything it cannot represent. convert drives both pages and stops at the terminator, or when
 * only room for the terminator is left.
 */
#include "text_codec.h"

#include <cstdint>

namespace io5309 {
namespace {

// Next code point of a UTF-8 text; advances p. Bad sequences give '?'.
uint32_t nextCodePoint(const unsigned char *&p) {
    const unsigned char c = *p++;
    if (c < 0x80) return c;
    // The lead byte sets the continuation count: 0xC0 to 0xDF one, 0xE0 to 0xEF two, 0xF0 and up
    // three. A stray continuation byte (0x80 to 0xBF) gives '?'.
    int extra = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : -1;
    if (extra < 0) return '?';
    // 0x3F >> extra keeps the payload bits of the lead byte. For example, 0xD0 with extra 1 keeps
    // 0x10, so D0 90 decodes to U+0410.
    uint32_t cp = c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        // A bad continuation byte is not consumed, so it is read again as the next character. A
        // terminator met here also ends decoding without reading past it.
        if ((*p & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

char toCp1251(uint32_t cp) {
    if (cp < 0x80) return static_cast<char>(cp);
    // The main Cyrillic block maps contiguously: U+0410 becomes 0xC0 and U+044F becomes 0xFF.
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<char>(0xC0 + (cp - 0x0410));
    if (cp == 0x0401) return static_cast<char>(0xA8);  // Ё
    if (cp == 0x0451) return static_cast<char>(0xB8);  // ё
    if (cp == 0x2116) return static_cast<char>(0xB9);  // №
    return '?';
}

char toCp866(uint32_t cp) {
    if (cp < 0x80) return static_cast<char>(cp);
    // This code page splits the block: U+0410 to U+043F go to 0x80 to 0xAF, and U+0440 to U+044F
    // go to 0xE0 to 0xEF.
    if (cp >= 0x0410 && cp <= 0x043F) return static_cast<char>(0x80 + (cp - 0x0410));
    if (cp >= 0x0440 && cp <= 0x044F) return static_cast<char>(0xE0 + (cp - 0x0440));
    if (cp == 0x0401) return static_cast<char>(0xF0);
    if (cp == 0x0451) return static_cast<char>(0xF1);
    if (cp == 0x2116) return static_cast<char>(0xFC);
    return '?';
}

template <typename Map>
void convert(const char *utf8, char *out, size_t outSize, Map map) {
    if (!out || outSize == 0) return;
    size_t n = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8 ? utf8 : "");
    while (*p && n + 1 < outSize) out[n++] = map(nextCodePoint(p));
    out[n] = '\0';
}

}  // namespace

void utf8ToCp1251(const char *utf8, char *out, size_t outSize) { convert(utf8, out, outSize, toCp1251); }
void utf8ToCp866(const char *utf8, char *out, size_t outSize) { convert(utf8, out, outSize, toCp866); }
}  // namespace io5309
