/*
 * Keeps the settings table with its defaults and maps every typed accessor onto one INI store of
 * strings. Each read or write opens its own QSettings on the store file current at that moment,
 * taken under a mutex, so a useFile() switch applies to the next call on any thread. Integer reads
 * go through parseInt and fall back to the table's default on any bad text; integer writes
 * saturate to 32 bits, or keep the low 16 bits for Int16 rows. Host names, port numbers and find
 * addresses are checked or clamped both when read and when written.
 */
#include "shell/services/settings.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <limits>
#include <memory>

namespace pw {
namespace {

// The settings table, then the Linux additions.
const SettingDef kTable[] = {
    {"ComPortA", SettingKind::Int, 1, ""},
    {"ComPortSpeedA", SettingKind::Int, 9600, ""},
    {"CanalType", SettingKind::Int, 1, ""},
    {"ModeRTS", SettingKind::Int, 3, ""},
    {"TimeOutConstant", SettingKind::Int, 0, ""},
    {"NetClient", SettingKind::Bool, 0, ""},
    {"NetServer", SettingKind::Bool, 0, ""},
    {"ServerName", SettingKind::Str, 0, ""},
    {"UseCOM1", SettingKind::Bool, 1, ""},
    {"UseCOM2", SettingKind::Bool, 1, ""},
    {"UseCOM3", SettingKind::Bool, 1, ""},
    {"UseCOM4", SettingKind::Bool, 1, ""},
    {"UseCOM5", SettingKind::Bool, 1, ""},
    {"UseCOM6", SettingKind::Bool, 1, ""},
    {"UseCOM7", SettingKind::Bool, 1, ""},
    {"UseCOM8", SettingKind::Bool, 1, ""},
    {"UseCOM9", SettingKind::Bool, 1, ""},
    {"UseCOM10", SettingKind::Bool, 1, ""},
    {"LastAddress", SettingKind::Int, 1, ""},
    {"OneSensor", SettingKind::Bool, 0, ""},
    {"SleepRead", SettingKind::Int, 500, ""},
    {"ReadDataMask", SettingKind::Int16, 0, ""},
    {"WriteTU", SettingKind::Bool, 0, ""},
    {"FindDeviceMask", SettingKind::Int, 1, ""},
    {"MinFindAddres", SettingKind::Int16, 0, ""},
    {"MaxFindAddress", SettingKind::Int16, 254, ""},
    {"FastFind", SettingKind::Bool, 0, ""},
    {"FastFindMargin", SettingKind::Int, 40, ""},
    {"IODelay", SettingKind::Int, 0, ""},
    {"EnableLog", SettingKind::Int, 0, ""},
    {"ConstantRTC", SettingKind::Int, 78693226, ""},
    {"RecordCrash", SettingKind::Int, 64, ""},
    {"DivisorD2", SettingKind::Int, 5, ""},
    {"BuildPass", SettingKind::Int, 100, ""},
    {"BuildSleep", SettingKind::Int, 2000, ""},
    {"ePassCount", SettingKind::Int, 100, ""},
    {"MaxRevA", SettingKind::Int, 7, ""},
    {"MaxRevB", SettingKind::Int, 3, ""},
    {"PortPath1", SettingKind::Str, 0, ""},
    {"PortPath2", SettingKind::Str, 0, ""},
    {"PortPath3", SettingKind::Str, 0, ""},
    {"PortPath4", SettingKind::Str, 0, ""},
    {"PortPath5", SettingKind::Str, 0, ""},
    {"PortPath6", SettingKind::Str, 0, ""},
    {"PortPath7", SettingKind::Str, 0, ""},
    {"PortPath8", SettingKind::Str, 0, ""},
    {"PortPath9", SettingKind::Str, 0, ""},
    {"PortPath10", SettingKind::Str, 0, ""},
    {"ReportDir", SettingKind::Str, 0, ""},
    {"NetHosts", SettingKind::Str, 0, ""},
};

// Guards only gStoreFile; no QSettings object is shared between calls.
QMutex gStoreMutex;
QString gStoreFile;  // empty: the user's store

// The path is copied under the lock and the QSettings is built after it is released, so the lock
// covers only the copy; the caller owns the returned object and it closes at the end of that call.
std::unique_ptr<QSettings> openStore() {
    QString file;
    {
        QMutexLocker lock(&gStoreMutex);
        file = gStoreFile;
    }
    if (file.isEmpty())
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "KV", "Phasewarden");
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// Saturates rather than wraps: writeInt("SleepRead", 5000000000) stores 2147483647.
int32_t clampInt32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Keeps addresses within 0..0xFE: -5 gives 0 and 300 gives 0xFE.
uint16_t clampAddress(int64_t v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 0xFE ? 0xFE : v); }

QString portKey(const char *prefix, int port) { return QString("%1%2").arg(prefix).arg(port); }

}  // namespace

// count may be null when only the pointer is wanted.
const SettingDef *Settings::table(int *count) {
    if (count) *count = static_cast<int>(sizeof kTable / sizeof kTable[0]);
    return kTable;
}

// A linear, case-sensitive scan; an unknown name gives null, and the keyed readers then default to
// 0 or false.
const SettingDef *Settings::find(const QString &name) {
    for (const SettingDef &d : kTable)
        if (name == QLatin1String(d.name)) return &d;
    return nullptr;
}

// Only later calls see the switch; a QSettings already opened by a call in progress keeps the old
// file.
void Settings::useFile(const QString &path) {
    QMutexLocker lock(&gStoreMutex);
    gStoreFile = path;
}

QString Settings::storePath() { return openStore()->fileName(); }

// A missing key gives nullopt, while a key with an empty value gives an empty string; readInt
// treats both as the default because parseInt rejects empty text.
std::optional<QString> Settings::readRaw(const QString &name) {
    auto store = openStore();
    const QVariant v = store->value(name);
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

void Settings::writeRaw(const QString &name, const QString &text) {
    auto store = openStore();
    store->setValue(name, text);
    store->sync();  // a refused write is not reported
}

void Settings::remove(const QString &name) {
    auto store = openStore();
    store->remove(name);
    store->sync();
}

// The 12-character limit allows a sign plus 11 digits, so the 64-bit accumulator cannot overflow.
// "-2147483648" parses, "2147483648" and "12a" give nullopt.
std::optional<int32_t> Settings::parseInt(const QString &text) {
    // The decimal text of a signed 32-bit number: optional sign, digits.
    if (text.isEmpty() || text.size() > 12) return std::nullopt;
    int i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    // A lone "+" or "-" has no digits.
    if (i >= text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    // Negating before the range check lets -2147483648 through, since its magnitude alone is above
    // the int32 maximum.
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

int32_t Settings::readInt(const QString &name, int32_t defaultValue) {
    const auto raw = readRaw(name);
    if (!raw) return defaultValue;
    return parseInt(*raw).value_or(defaultValue);
}

int32_t Settings::readInt(const QString &name) {
    const SettingDef *d = find(name);
    return readInt(name, d ? d->defaultInt : 0);
}

// Int16 rows keep the low 16 bits unsigned: -1 is stored as 65535 and 70000 as 4464. Every other
// name, including one not in the table, is saturated to 32 bits.
void Settings::writeInt(const QString &name, int64_t value) {
    const SettingDef *d = find(name);
    if (d && d->kind == SettingKind::Int16) {
        writeRaw(name, QString::number(static_cast<uint16_t>(value & 0xFFFF)));
        return;
    }
    writeRaw(name, QString::number(clampInt32(value)));
}

// Any non-zero integer is true; text such as "true" is not an integer and reads as the default.
bool Settings::readBool(const QString &name, bool defaultValue) { return readInt(name, defaultValue ? 1 : 0) != 0; }

bool Settings::readBool(const QString &name) {
    const SettingDef *d = find(name);
    return readBool(name, d ? d->defaultInt != 0 : false);
}

void Settings::writeBool(const QString &name, bool value) { writeRaw(name, value ? "1" : "0"); }

QString Settings::readString(const QString &name, const QString &defaultValue) {
    return readRaw(name).value_or(defaultValue);
}

void Settings::setCanalType(int32_t v) {
    if (v == 4) return;  // the network canal type is never stored
    writeInt("CanalType", v);
}

// "host-1.lan" passes; "a b" and "../x" fail on the blank and the '/'; "." and ".." pass the
// character loop and are refused at the end.
bool Settings::isHostName(const QString &name) {
    // Letters, digits, '-', '.', '_' (and ':' with brackets for an IPv6
    // literal); no path separators, blanks or other characters.
    if (name.isEmpty() || name.size() > 253) return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                        u == '.' || u == '_' || u == ':' || u == '[' || u == ']';
        if (!ok) return false;
    }
    return name != "." && name != "..";
}

// A stored value that fails the check reads as empty, not as the raw text.
QString Settings::serverName() {
    const QString name = readString("ServerName");
    return isHostName(name) ? name : QString();
}

// An empty name is accepted and clears the value; any other name must pass isHostName or nothing
// is written.
bool Settings::setServerName(const QString &name) {
    if (!name.isEmpty() && !isHostName(name)) return false;
    writeRaw("ServerName", name);
    return true;
}

// Ports outside 1..10 give false without opening the store; a missing key defaults to true.
bool Settings::useCom(int port) {
    if (port < 1 || port > 10) return false;
    return readBool(portKey("UseCOM", port), true);
}

void Settings::setUseCom(int port, bool v) {
    if (port < 1 || port > 10) return;
    writeBool(portKey("UseCOM", port), v);
}

// A stored 0, negative or unparsable value that falls below the floor reads as kMinSleepRead.
int32_t Settings::sleepRead() { return std::max(readInt("SleepRead"), kMinSleepRead); }

// Clamped on read as well, so a stored 255 reads as 0xFE.
uint16_t Settings::minFindAddres() { return clampAddress(readInt("MinFindAddres")); }
void Settings::setMinFindAddres(int64_t v) { writeInt("MinFindAddres", clampAddress(v)); }
uint16_t Settings::maxFindAddress() { return clampAddress(readInt("MaxFindAddress")); }
void Settings::setMaxFindAddress(int64_t v) { writeInt("MaxFindAddress", clampAddress(v)); }

QString Settings::portPath(int port) {
    if (port < 1 || port > 10) return {};
    return readString(portKey("PortPath", port));
}

// An empty path is stored as is and reads back as empty, which the header takes as the library's
// default device.
void Settings::setPortPath(int port, const QString &path) {
    if (port < 1 || port > 10) return;
    writeRaw(portKey("PortPath", port), path);
}

// Falls back to ~/Documents when Qt reports no documents folder; the folder is not created here.
QString Settings::defaultReportDir() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath() + "/Documents";
    return docs + "/Phasewarden";
}

// A stored empty value and a missing key both give the computed default.
QString Settings::reportDir() {
    const QString dir = readString("ReportDir");
    return dir.isEmpty() ? defaultReportDir() : dir;
}

void Settings::setReportDir(const QString &dir) { writeRaw("ReportDir", dir); }

// " a;b;;a;bad host" gives [a, b]: empty parts skipped, entries trimmed, repeats and non-host
// names dropped, first order kept.
QStringList Settings::netHosts() {
    QStringList out;
    for (const QString &h : readString("NetHosts").split(';', Qt::SkipEmptyParts)) {
        const QString t = h.trimmed();
        if (isHostName(t) && !out.contains(t)) out << t;
    }
    return out;
}

// The same filter runs before writing, so netHosts() reads back exactly the kept list.
void Settings::setNetHosts(const QStringList &hosts) {
    QStringList kept;
    for (const QString &h : hosts) {
        const QString t = h.trimmed();
        if (isHostName(t) && !kept.contains(t)) kept << t;
    }
    writeRaw("NetHosts", kept.join(';'));
}

}  // namespace pw
