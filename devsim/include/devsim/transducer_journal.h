// One journal of the simulated transducer: fixed-size records kept newest
// first in a ring of fixed capacity, the time of the last change, and the
// 15-byte information the device reports about it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace devsim {

class TransducerJournal {
public:
    using Record = std::vector<uint8_t>;

    // How a journal may be cleared (information byte 14).
    enum ClearLevel : uint8_t { NoClear = 0, WithPassword = 1, Freely = 2 };

    TransducerJournal() = default;
    TransducerJournal(uint8_t recordSize, uint16_t capacity, ClearLevel clearLevel);

    uint8_t recordSize() const { return recordSize_; }
    uint16_t capacity() const { return capacity_; }
    ClearLevel clearLevel() const { return clearLevel_; }
    size_t size() const { return records_.size(); }
    bool wrapped() const { return wrapped_; }

    // Record `index` from the newest (0); an erased slot reads 0xFF.
    Record at(size_t index) const;

    // Adds the newest record (cut or zero-padded to the record size); once
    // the ring is full the oldest one goes and the journal has wrapped.
    // `stamp` (seconds since 2000) becomes the journal's time.
    void append(const Record &record, double stamp);

    // Empties the journal but for its `keep` newest records.
    void clear(double stamp, size_t keep = 0);

    // A new record size (the time slices change with their frame type):
    // the old records are gone.
    void reformat(uint8_t recordSize, uint16_t capacity, double stamp);

    // The information: record count (once wrapped: where the next record
    // goes), capacity with bit 15 for a wrapped journal, record size, the
    // time of the last change, one byte unused, the clear level.
    std::vector<uint8_t> information() const;

    // `count` records from `first` on, newest first, one after another.
    std::vector<uint8_t> read(size_t first, size_t count) const;

private:
    uint8_t recordSize_ = 0;
    uint16_t capacity_ = 0;
    ClearLevel clearLevel_ = NoClear;
    std::deque<Record> records_;  // front = newest
    uint32_t writtenSinceClear_ = 0;
    bool wrapped_ = false;
    double stamp_ = 0;
};

}  // namespace devsim
