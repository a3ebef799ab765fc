// Error code and its texts in UTF-8, Windows-1251 and code page 866.
#include "errors.h"

#include <array>
#include <atomic>
#include <cstring>

#include "io5309.h"
#include "text_codec.h"

namespace io5309 {
namespace {

std::atomic<uint32_t> gLastError{0};

const std::array<const char *, 7> kTexts = {
    "OK",
    "Заголовок пакета не получен",
    "Количество принятых байт меньше необходимого",
    "Буфер для данных слишком мал",
    "Ошибка CRC в принятом пакете",
    "Передача данных окончилась неудачно",
    "Параметр для функции неверен",
};

// The 8-bit texts are made once, at load, from the UTF-8 ones.
struct EightBitTexts {
    std::array<std::array<char, 128>, 7> cp1251{};
    std::array<std::array<char, 128>, 7> cp866{};
    EightBitTexts() {
        for (size_t i = 0; i < kTexts.size(); ++i) {
            utf8ToCp1251(kTexts[i], cp1251[i].data(), cp1251[i].size());
            utf8ToCp866(kTexts[i], cp866[i].data(), cp866[i].size());
        }
    }
};

const EightBitTexts &eightBit() {
    static const EightBitTexts texts;
    return texts;
}

// errGetTextErrorOEM hands out one static buffer, overwritten by each call.
char gOemBuffer[128];

}  // namespace

void setLastError(uint32_t code) { gLastError.store(code); }
uint32_t lastError() { return gLastError.load(); }

}  // namespace io5309

using namespace io5309;

extern "C" uint32_t errGetLastError(void) { return gLastError.load(); }

extern "C" uint32_t errClear(void) { return gLastError.exchange(0); }

extern "C" const char *errGetTextError(uint32_t code) {
    if (code >= kTexts.size()) return nullptr;
    return eightBit().cp1251[code].data();
}

extern "C" const char *errGetTextErrorUtf8(uint32_t code) {
    if (code >= kTexts.size()) return nullptr;
    return kTexts[code];
}

extern "C" const char *errGetTextErrorOEM(uint32_t code) {
    // A code without a text gives an empty text.
    if (code >= kTexts.size())
        gOemBuffer[0] = '\0';
    else
        std::memcpy(gOemBuffer, eightBit().cp866[code].data(), sizeof gOemBuffer);
    return gOemBuffer;
}
