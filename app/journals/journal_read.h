// The journal viewer's device work, without a window: read a journal's
// configuration, its records (ipcMReadEx, so the read reports its course
// and stops between pieces) and the number of tariffs, and turn the
// records into lines. It runs on the worker of a job; the viewer shows the
// outcome.
//
// Any thread (one read at a time per call; the library serialises the
// canal).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "io5309.h"
#include "journals/journal_lines.h"

namespace pw {

struct JournalReadOutcome {
    bool stopped = false;   // the read was stopped: no lines
    bool haveInfo = false;  // `info` holds the journal's information
    JournalInfo info{};
    JournalContext context;  // with the slice configuration, T and the stamp filled in
    QStringList lines;
    QString message;  // the one failure message to show, or empty
};

// Records read so far and records to read; false stops the read before
// its next request.
using JournalProgress = std::function<bool(uint32_t read, uint32_t total)>;

// Reads journal `context.journal` of the device: for journal 1 first its
// slice configuration (ipcGetConfigFrames), then the records, then for the
// energy journals from soft 10 the number of tariffs once; every record
// becomes its lines. Journals the viewer does not show are not read.
JournalReadOutcome readJournal(PortHandle canal, uint16_t address, JournalContext context,
                               const JournalProgress &progress = {});

// The records a full read hands out (the capacity once the journal has
// wrapped, else the record count).
uint32_t journalRecordsToRead(const JournalInfo &info);

}  // namespace pw
