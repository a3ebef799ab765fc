/*
 * Appends a line to TUTC.txt whenever a sensor's TU or TC bits differ from the last ones seen for
 * its address. The last state per address is kept in a hash, and the file stays open after its
 * first opening.
 */
#include "shell/measurement/tutc_log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "io5309.h"
#include "shell/services/cp1251.h"
#include "shell/services/date_texts.h"
#include "shell/services/settings.h"
#include "shell/services/text.h"

namespace pw {

QString TuTcLog::line(uint8_t tu, uint8_t tc, const SysTime &stamp, uint16_t address) {
    return QStringLiteral("ТУ-") + bitsLsbFirst(tu, 4) + QStringLiteral(" TC-") + bitsLsbFirst(tc, 6) + u' ' +
           longDateTimeMsText(stamp) + QStringLiteral(" Адрес ") + hex2(address) + QStringLiteral(" \r\n");
}

QString TuTcLog::filePath() { return QDir(Settings::reportDir()).filePath(QStringLiteral("TUTC.txt")); }

bool TuTcLog::record(uint16_t address, const MeasurementRecord &rec) { return record(address, rec, localSysTimeNow()); }

bool TuTcLog::record(uint16_t address, const MeasurementRecord &rec, const SysTime &now) {
    if (!rec.has(DATA_MASK_FREQ_STATE)) return false;
    const int tu = rec.u8(rec::TUOutputs) & 0x0F;
    // TU is the low four bits of the outputs byte. TC is the inputs byte shifted right by two,
    // which leaves six bits.
    const int tc = rec.u8(rec::TCInputs) >> 2;
    // A new address starts at -1, -1, which no reading matches, so its first reading always logs.
    State &last = last_[address];
    if (tu == last.tu && tc == last.tc) return false;
    last.tu = tu;
    last.tc = tc;
    if (!file_.isOpen()) {
        const QString path = filePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        file_.setFileName(path);
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    }
    file_.write(toCp1251(line(static_cast<uint8_t>(tu), static_cast<uint8_t>(tc), now, address)));
    file_.flush();
    return true;
}

}  // namespace pw
