/*
 * Keeps a fixed-size ring of equal-length records, newest at the front so index 0 is the latest.
 * Appending beyond capacity drops the oldest and marks the journal wrapped; clearing keeps only
 * the newest few and resets that mark. The information block and record reads are built from this
 * state, with slots never written reading as erased bytes.
 */
#include "devsim/transducer_journal.h"

#include "devsim/transducer_clock.h"

namespace devsim {

namespace {

constexpr uint16_t kWrappedBit = 0x8000;
constexpr uint8_t kErased = 0xFF;

void putU16(std::vector<uint8_t> &out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

TransducerJournal::TransducerJournal(uint8_t recordSize, uint16_t capacity, ClearLevel clearLevel)
    : recordSize_(recordSize), capacity_(capacity), clearLevel_(clearLevel) {}

TransducerJournal::Record TransducerJournal::at(size_t index) const {
    if (index < records_.size()) return records_[index];
    return Record(recordSize_, kErased);
}

void TransducerJournal::append(const Record &record, double stamp) {
    if (capacity_ == 0) return;
    Record sized = record;
    // Shorter records are padded with zeros and longer ones cut, so every stored record has
    // recordSize_ bytes.
    sized.resize(recordSize_, 0);
    records_.push_front(std::move(sized));
    if (records_.size() > capacity_) {
        records_.pop_back();
        wrapped_ = true;
    }
    ++writtenSinceClear_;
    stamp_ = stamp;
}

void TransducerJournal::clear(double stamp, size_t keep) {
    if (records_.size() > keep) records_.resize(keep);
    // Kept records count as written, so after a later wrap the count includes them.
    writtenSinceClear_ = static_cast<uint32_t>(records_.size());
    wrapped_ = false;
    stamp_ = stamp;
}

void TransducerJournal::reformat(uint8_t recordSize, uint16_t capacity, double stamp) {
    recordSize_ = recordSize;
    capacity_ = capacity;
    clear(stamp);
}

std::vector<uint8_t> TransducerJournal::information() const {
    std::vector<uint8_t> info;
    // Once wrapped, the count is the writes since clearing modulo capacity: 23 writes into 10
    // slots report 3.
    const uint32_t count = wrapped_ ? writtenSinceClear_ % capacity_ : records_.size();
    putU16(info, static_cast<uint16_t>(count));
    putU16(info, static_cast<uint16_t>(capacity_ | (wrapped_ ? kWrappedBit : 0)));
    info.push_back(recordSize_);
    const SensorTimeBytes time = sensorTimeOf(stamp_);
    info.insert(info.end(), time.begin(), time.end());
    info.push_back(0);
    info.push_back(clearLevel_);
    return info;
}

std::vector<uint8_t> TransducerJournal::read(size_t first, size_t count) const {
    std::vector<uint8_t> out;
    for (size_t i = first; i < first + count; ++i) {
        const Record record = at(i);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

}  // namespace devsim
