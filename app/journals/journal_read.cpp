/*
 * Reads one journal from a device and turns its records into text lines, with every failure kept
 * as a message in the outcome. For the time-slice journal, readJournal first fetches the frame
 * configuration into the context. It then calls ipcMReadEx with a trampoline that forwards
 * progress to the caller's std::function. Next it checks the record layout and, when the context
 * needs it, fetches the tariff count. Only then are the fixed-size records converted one by one
 * and the buffer freed; journalRecordsToRead decodes the count from the information's raw bytes.
 */
#include "journals/journal_read.h"

namespace pw {

namespace {

// Called back by ipcMReadEx with the JournalProgress passed as its context; 1 lets the read go on
// and 0 stops it.
int progressTrampoline(void *context, uint32_t read, uint32_t total) {
    const auto &progress = *static_cast<const JournalProgress *>(context);
    return progress(read, total) ? 1 : 0;
}

}  // namespace

uint32_t journalRecordsToRead(const JournalInfo &info) {
    // Count and capacity are little-endian 16-bit values in Raw[0..1] and Raw[2..3]; for example
    // Raw[0]=0x05 and Raw[1]=0x01 give a count of 0x0105 = 261.
    const uint16_t count = uint16_t(info.Raw[0] | info.Raw[1] << 8);
    const uint16_t capacity = uint16_t(info.Raw[2] | info.Raw[3] << 8);
    // With the wrapped flag set in the capacity word, the result is the capacity with its top bit
    // masked off; otherwise it is the record count.
    return capacity & IO5309_JOURNAL_WRAPPED ? capacity & 0x7FFFu : count;
}

JournalReadOutcome readJournal(PortHandle canal, uint16_t address, JournalContext context,
                               const JournalProgress &progress) {
    JournalReadOutcome out;
    out.context = context;
    // A journal the viewer does not show comes back with no lines and no message.
    if (!journalViewable(context.journal)) return out;
    if (context.journal == JOURNAL_TIME_SLICES) {
        uint8_t frames[IO5309_CURVE_FRAMES_SIZE] = {};
        // The slice value count of frames[0] being zero counts as a configuration failure, just
        // like a failed call.
        if (ipcGetConfigFrames(canal, address, frames) != 1 || sliceValueCount(frames[0]) == 0) {
            out.message = frameConfigMessage();
            return out;
        }
        out.context.frameType = frames[0];
        // frames[1..2] hold the period in minutes, little-endian.
        out.context.periodMinutes = uint16_t(frames[1] | frames[2] << 8);
    }

    uint8_t *records = nullptr;
    // Left as it is when the information cannot be read: that counts as
    // nothing read, as for ipcMReadWork.
    JournalInfo info{};
    // A journal code can never equal ~0u, so haveInfo stays false unless the library writes the
    // information.
    info.JournalCode = ~0u;
    info.ReadStatus = JOURNAL_READ_NOTHING;
    const JournalProgress always = [](uint32_t, uint32_t) { return true; };
    // An empty progress falls back to one that always continues, so the trampoline never calls an
    // empty std::function.
    const JournalProgress &report = progress ? progress : always;
    const int result = ipcMReadEx(canal, address, context.journal, &records, &info, &progressTrampoline,
                                  const_cast<JournalProgress *>(&report));
    out.haveInfo = info.JournalCode == context.journal;
    out.info = info;
    out.context.stampSeconds = info.Seconds;
    // A zero result is either a stop (no message) or a failure whose status picks the message.
    if (!result) {
        if (info.ReadStatus == JOURNAL_READ_STOPPED)
            out.stopped = true;
        else
            out.message = journalReadStatusMessage(info.ReadStatus);
        return out;
    }
    if (!records) return out;  // an empty journal

    // Raw[4] is the size of one record in bytes; record i starts at i * size in the buffer.
    const size_t size = info.Raw[4];
    const uint32_t total = journalRecordsToRead(info);
    out.message = journalLayoutProblem(out.context, size);
    if (out.message.isEmpty() && journalNeedsTariffCount(out.context)) {
        const int32_t tariffs = ipcGetTaxCount(canal, address);
        // A negative count still goes into the context, but the message set here skips the
        // conversion below.
        if (tariffs < 0) out.message = tariffCountMessage();
        out.context.tariffs = tariffs;
    }
    if (out.message.isEmpty())
        for (uint32_t i = 0; i < total; ++i)
            out.lines += journalRecordLines(out.context, records + size_t(i) * size, size, i);
    // Reached on every path once records is non-null, so the buffer is freed exactly once.
    ipcMFreeBuffer(records);
    return out;
}

}  // namespace pw
