// What the journal and tariff calls share: the parts of a journal's raw
// information, the record read, the record write and the checked clear.
#pragma once

#include <cstdint>

#include "io5309.h"

namespace io5309::journal {

// Fields of the raw 15-byte information.
constexpr size_t kCountWord = 0;
constexpr size_t kCapacityWord = 2;
constexpr size_t kRecordSizeByte = 4;
constexpr size_t kTimeStamp = 5;
constexpr size_t kClearLevelByte = 14;
constexpr uint16_t kCapacityBits = 0x7FFF;

// Pause the device needs to finish a clear before it reports its records.
constexpr uint32_t kClearSettleMs = 100;

uint16_t recordCount(const uint8_t *raw);   // the first word, as sent
uint16_t capacityWord(const uint8_t *raw);  // capacity and the wrap bit
// The records a full read hands out: the capacity once the journal has
// wrapped (it is full then), else the record count.
uint16_t recordsToRead(const uint8_t *raw);

// Command 31: `count` records from index `first`, `replySize` bytes in all.
int readRecords(PortHandle canal, uint16_t address, uint8_t journal, uint16_t first, uint16_t count, void *out,
                uint32_t replySize);

// Sends the password clear (command 29), waits for the device and counts
// the records left; 1 when at most `mostLeft` remain.
int clearLeaving(PortHandle canal, uint16_t address, uint8_t journal, uint32_t password, uint16_t mostLeft);

// Waits for a clear to settle and checks that at most `mostLeft` records
// remain (wrap-aware: an ignored clear of a full journal is seen).
int checkCleared(PortHandle canal, uint16_t address, uint8_t journal, uint16_t mostLeft);

}  // namespace io5309::journal
