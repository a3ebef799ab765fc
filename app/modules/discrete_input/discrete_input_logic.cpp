/*
 * Turns the module's raw replies into display values and texts, keeping no state. readingOf,
 * bounceTimesOf and journalRecordOf unpack little-endian byte fields into plain structs. The time
 * functions format module seconds, plus a 1/256 s fraction, as local dates. journalRow and
 * journalCsv build grid rows and a CP1251 export from journal records, sharing journalHeader and
 * moduleTimeText.
 */
#include "modules/discrete_input/discrete_input_logic.h"

#include <QStringList>
#include <cstring>
#include <ctime>

#include "io5309_protocol.h"
#include "shell/services/cp1251.h"
#include "shell/services/date_texts.h"

namespace pw::di {

QString typeName() { return QStringLiteral("Дискретный ввод:8 каналов,4 счетчика"); }
QString versionTooOld() { return QStringLiteral("Поддерживается для програмной версии USO >= 242"); }
QString timeFormatError() { return QStringLiteral("Ошибка формата времени"); }

// Only Inputs slots 0, 1, 2 and 9 are read. Each counter is a little-endian 32-bit value at bytes
// 4n to 4n+3 of Counters: 10 27 00 00 gives 0x2710 = 10000.
Reading readingOf(const DiscreteInputData &data) {
    Reading r;
    r.inputs = data.Inputs[0];
    r.changes = data.Inputs[1];
    r.method = data.Inputs[2];
    r.status = data.Inputs[9];
    for (size_t n = 0; n < 4; ++n) {
        const uint8_t *c = data.Counters + 4 * n;
        r.counters[n] = static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 |
                        static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[3]) << 24;
    }
    return r;
}

QString methodText(uint8_t method) { return method ? QStringLiteral("Дребезг") : QStringLiteral("Прямой"); }

// reply must hold 16 bytes, or 17 when withStability is set; otherwise stability stays empty. Each
// time is a little-endian pair, so 2C 01 gives 300.
BounceTimes bounceTimesOf(const uint8_t *reply, bool withStability) {
    BounceTimes b;
    for (size_t n = 0; n < 8; ++n) b.times[n] = static_cast<uint16_t>(reply[2 * n] | reply[2 * n + 1] << 8);
    if (withStability) b.stability = reply[16];
    return b;
}

QString testStateText(uint16_t state) {
    auto bits = [](uint8_t byte) {
        QString s;
        // Most significant bit first, so 0x05 gives "00000101".
        for (int n = 7; n >= 0; --n) s += (byte >> n) & 1 ? u'1' : u'0';
        return s;
    };
    return bits(static_cast<uint8_t>(state)) + u',' + bits(static_cast<uint8_t>(state >> 8));
}

std::optional<QString> moduleTimeText(uint32_t seconds) {
    // Widening to 64 bits before adding the module epoch keeps the sum from wrapping.
    const time_t unix = static_cast<time_t>(static_cast<int64_t>(seconds) + IO5309_MODULE_EPOCH);
    struct tm t {};
    // A time localtime_r cannot convert gives nullopt. Fields are not zero-padded, so 9:05:07
    // prints as "9.5.7".
    if (localtime_r(&unix, &t) == nullptr) return std::nullopt;
    return QString::number(t.tm_mday) + u' ' + monthNominative(t.tm_mon + 1) + u' ' +
           QString::number(t.tm_year + 1900) + QStringLiteral(" : ") + QString::number(t.tm_hour) + u'.' +
           QString::number(t.tm_min) + u'.' + QString::number(t.tm_sec);
}

// Integer division truncates: 128 gives 500, and 255 gives 255000 / 256 = 996.
int fractionMilliseconds(uint8_t fraction) { return fraction * 1000 / 256; }

std::optional<QString> moduleTimeText(uint32_t seconds, uint8_t fraction) {
    const auto text = moduleTimeText(seconds);
    if (!text) return std::nullopt;
    return *text + u':' + QString::number(fractionMilliseconds(fraction));
}

QString computerTimeText(const QDateTime &local) {
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::number(d.day()) + u' ' + monthNominative(d.month()) + u' ' + QString::number(d.year()) +
           QStringLiteral(" : ") + QString::number(t.hour()) + u'.' + QString::number(t.minute()) + u'.' +
           QString::number(t.second()) + u':' + QString::number(t.msec());
}

// The caller must supply six bytes: byte 0 is the inputs, bytes 1 to 4 are little-endian seconds,
// and byte 5 is the fraction.
JournalRecord journalRecordOf(const uint8_t *bytes) {
    JournalRecord r;
    r.inputs = bytes[0];
    r.seconds = static_cast<uint32_t>(bytes[1]) | static_cast<uint32_t>(bytes[2]) << 8 |
                static_cast<uint32_t>(bytes[3]) << 16 | static_cast<uint32_t>(bytes[4]) << 24;
    r.fraction = bytes[5];
    return r;
}

// k is zero-based and shown as k + 1. Bit n goes to column n + 1, so inputs 0x81 mark inputs 1 and
// 8 with "1".
std::optional<std::array<QString, 10>> journalRow(int k, const JournalRecord &r) {
    const auto time = moduleTimeText(r.seconds, r.fraction);
    if (!time) return std::nullopt;
    std::array<QString, 10> row;
    row[0] = QString::number(k + 1);
    for (int n = 0; n < 8; ++n)
        row[static_cast<size_t>(n + 1)] = (r.inputs >> n) & 1 ? QStringLiteral("1") : QStringLiteral("0");
    row[9] = *time;
    return row;
}

QStringList journalHeader() {
    QStringList h{QStringLiteral("N")};
    for (int n = 1; n <= 8; ++n) h << QStringLiteral("Вход %1").arg(n);
    h << QStringLiteral("Таймерная метка");
    return h;
}

QString journalSizeText(uint8_t size, uint8_t emergency) {
    return QString::number(size) + QStringLiteral(" из ") + QString::number(emergency);
}

// A record whose time fails keeps its number and input fields, so the row count always matches the
// records. Every line, including the last, ends in CR LF.
QByteArray journalCsv(const std::vector<JournalRecord> &records) {
    QStringList lines{journalHeader().join(u';')};
    for (size_t k = 0; k < records.size(); ++k) {
        const JournalRecord &r = records[k];
        const auto row = journalRow(static_cast<int>(k), r);
        if (row) {
            lines << QStringList(row->begin(), row->end()).join(u';');
        } else {
            QStringList fields{QString::number(k + 1)};
            for (int n = 0; n < 8; ++n) fields << ((r.inputs >> n) & 1 ? QStringLiteral("1") : QStringLiteral("0"));
            fields << QString();
            lines << fields.join(u';');
        }
    }
    return toCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// 18 / (baud × 0.0001) equals 180 bits at baud/1000 bits per ms. At 9600 baud that is 18 / 0.96 =
// 18.75 ms.
double frameTimeMs(uint32_t speed) {
    const double baud = speed == 0 ? 9600.0 : static_cast<double>(speed);
    return 18.0 / (baud * 0.1 * 0.001);
}

}  // namespace pw::di
