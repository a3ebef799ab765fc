// The journal viewer's decoder with any journal, model, software version,
// coefficient, frame type, period, stamp, number of tariffs and record:
// the record sits in a buffer exactly its size, so a read past it is caught.
// Input: byte 0 journal, 1 model, 2 soft, 3-4 Kpp1, 5 frame type, 6-7
// period, 8-11 stamp, 12 T (255: not read), 13 index, then the record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "journals/journal_info_view.h"
#include "journals/journal_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr size_t kHeader = 14;
    if (size < kHeader) return 0;
    pw::JournalContext c;
    c.journal = data[0];
    c.model = data[1];
    c.softVersion = data[2];
    c.kpp1 = uint16_t(data[3] | data[4] << 8);
    c.analogType = data[3];
    c.frameType = data[5];
    c.periodMinutes = uint16_t(data[6] | data[7] << 8);
    c.stampSeconds = uint32_t(data[8]) | uint32_t(data[9]) << 8 | uint32_t(data[10]) << 16 | uint32_t(data[11]) << 24;
    c.tariffs = data[12] == 255 ? -1 : data[12];
    const uint32_t index = data[13];
    std::vector<uint8_t> record(data + kHeader, data + size);
    record.shrink_to_fit();
    const uint8_t *bytes = record.empty() ? nullptr : record.data();
    const QStringList lines = pw::journalRecordLines(c, bytes, record.size(), index);
    for (const QString &line : lines) (void)pw::journalLineCells(c, line);
    (void)pw::journalLayoutProblem(c, record.size());
    (void)pw::journalColumnsShown(c);
    if (record.size() >= sizeof(JournalInfo)) {
        JournalInfo info;
        std::memcpy(&info, record.data(), sizeof info);
        (void)pw::journalInfoView(info, c.journal, c.periodMinutes);
    }
    return 0;
}
