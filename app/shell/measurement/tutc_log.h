// The TU/TC change log "TUTC.txt" (in ReportDir): one line each time a
// transducer's telecontrol outputs or telesignal inputs differ from what
// was last logged for it. Windows-1251 with CR LF, appended, kept open.
// Used by the polling thread only (besides construction).
#pragma once

#include <QFile>
#include <QHash>
#include <QString>
#include <cstdint>

#include "io5309.h"
#include "shell/measurement/measurement_record.h"

namespace pw {

class TuTcLog {
public:
    // "ТУ-%s TC-%s %s Адрес XX \r\n": TU as 4 and TC as 6 characters "1"/"0",
    // least significant bit first; the long date, two blanks, the time with
    // milliseconds; the device's address.
    static QString line(uint8_t tu, uint8_t tc, const SysTime &stamp, uint16_t address);

    // Logs the record's state when it holds the frequency and state group
    // and the state changed for that address (the first reading of an
    // address always logs). Returns whether a line was written.
    bool record(uint16_t address, const MeasurementRecord &record, const SysTime &now);
    // The same with the computer's local time.
    bool record(uint16_t address, const MeasurementRecord &record);

    static QString filePath();  // ReportDir/TUTC.txt

private:
    struct State {
        int tu = -1, tc = -1;
    };
    QHash<uint16_t, State> last_;
    QFile file_;
};

}  // namespace pw
