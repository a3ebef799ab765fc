// The program's settings: one store of strings, read at the moment
// of use and written at once. On Linux the store is
// QSettings(IniFormat, UserScope, "KV", "Phasewarden"), that is
// $XDG_CONFIG_HOME/KV/Phasewarden.ini; demo mode and tests point it at a
// file of their own with useFile().
//
// Every value is a string. Integers are the decimal text of a signed 32-bit
// number, booleans "1"/"0". A value that is missing, empty or not a decimal
// integer reads as its default; nothing is reported. Reading a boolean reads
// the integer and yields true for any non-zero number. ReadDataMask,
// MinFindAddres and MaxFindAddress are written as the low 16 bits, unsigned.
//
// Safe to call from any thread (each call uses its own QSettings object).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace pw {

enum class SettingKind { Int, Int16, Bool, Str };

// One row of the settings table (plus the Linux additions).
struct SettingDef {
    const char *name;
    SettingKind kind;
    int32_t defaultInt;      // Int, Int16, Bool
    const char *defaultStr;  // Str ("" = empty; ReportDir's default is computed)
};

class Settings {
public:
    // The table, the program's own values followed by the Linux additions
    // (PortPath1..10, ReportDir, NetHosts).
    static const SettingDef *table(int *count);
    static const SettingDef *find(const QString &name);

    // The store. Default: the user's QSettings store. useFile() switches to
    // an INI file of that path (demo mode, tests); an empty path switches back.
    static void useFile(const QString &path);
    static QString storePath();

    // Raw access by value name.
    static std::optional<QString> readRaw(const QString &name);
    static void writeRaw(const QString &name, const QString &text);
    static void remove(const QString &name);

    // Parsing rules, also usable alone.
    static std::optional<int32_t> parseInt(const QString &text);

    // Keyed accessors with the table's default (or the given one).
    static int32_t readInt(const QString &name, int32_t defaultValue);
    static int32_t readInt(const QString &name);
    static void writeInt(const QString &name, int64_t value);  // 16-bit names keep the low 16 bits
    static bool readBool(const QString &name, bool defaultValue);
    static bool readBool(const QString &name);
    static void writeBool(const QString &name, bool value);
    static QString readString(const QString &name, const QString &defaultValue = QString());

    // ---- the program's values ----
    static int32_t comPortA() { return readInt("ComPortA"); }
    static void setComPortA(int32_t v) { writeInt("ComPortA", v); }
    static int32_t comPortSpeedA() { return readInt("ComPortSpeedA"); }
    static void setComPortSpeedA(int32_t v) { writeInt("ComPortSpeedA", v); }
    static int32_t canalType() { return readInt("CanalType"); }
    static void setCanalType(int32_t v);  // 4 (network) is never stored
    static int32_t modeRTS() { return readInt("ModeRTS"); }
    static void setModeRTS(int32_t v) { writeInt("ModeRTS", v); }
    static int32_t timeOutConstant() { return readInt("TimeOutConstant"); }
    static void setTimeOutConstant(int32_t v) { writeInt("TimeOutConstant", v); }
    static bool netClient() { return readBool("NetClient"); }
    static void setNetClient(bool v) { writeBool("NetClient", v); }
    static bool netServer() { return readBool("NetServer"); }
    static void setNetServer(bool v) { writeBool("NetServer", v); }
    // Mend: accepted only as a host name (it is placed into a path). A stored
    // value that is not one reads as empty; setServerName refuses it (false).
    static QString serverName();
    static bool setServerName(const QString &name);
    static bool isHostName(const QString &name);
    static bool useCom(int port);  // 1..10; others false
    static void setUseCom(int port, bool v);
    static int32_t lastAddress() { return readInt("LastAddress"); }
    static void setLastAddress(int32_t v) { writeInt("LastAddress", v); }
    static bool oneSensor() { return readBool("OneSensor"); }
    static void setOneSensor(bool v) { writeBool("OneSensor", v); }
    // Mend: floor of kMinSleepRead ms (0 would spin a polling thread).
    static constexpr int32_t kMinSleepRead = 10;
    static int32_t sleepRead();
    static void setSleepRead(int32_t v) { writeInt("SleepRead", v); }
    static uint16_t readDataMask() { return static_cast<uint16_t>(readInt("ReadDataMask")); }
    static void setReadDataMask(int64_t v) { writeInt("ReadDataMask", v); }
    static bool writeTU() { return readBool("WriteTU"); }
    static void setWriteTU(bool v) { writeBool("WriteTU", v); }
    static int32_t findDeviceMask() { return readInt("FindDeviceMask"); }
    static void setFindDeviceMask(int32_t v) { writeInt("FindDeviceMask", v); }
    // Mend: kept within 00..FE on read and on write (FF is the broadcast).
    static uint16_t minFindAddres();
    static void setMinFindAddres(int64_t v);
    static uint16_t maxFindAddress();
    static void setMaxFindAddress(int64_t v);
    // "Быстрый поиск" of the discovery window, and the margin (ms) its
    // read time-out adds to the identity reply's time on the wire.
    static bool fastFind() { return readBool("FastFind"); }
    static void setFastFind(bool v) { writeBool("FastFind", v); }
    static int32_t fastFindMargin() { return readInt("FastFindMargin"); }
    static void setFastFindMargin(int32_t v) { writeInt("FastFindMargin", v); }
    static int32_t ioDelay() { return readInt("IODelay"); }
    static void setIODelay(int32_t v) { writeInt("IODelay", v); }
    static int32_t enableLog() { return readInt("EnableLog"); }
    static void setEnableLog(int32_t v) { writeInt("EnableLog", v); }
    static int32_t constantRTC() { return readInt("ConstantRTC"); }
    static void setConstantRTC(int32_t v) { writeInt("ConstantRTC", v); }
    static int32_t recordCrash() { return readInt("RecordCrash"); }
    static void setRecordCrash(int32_t v) { writeInt("RecordCrash", v); }
    static int32_t divisorD2() { return readInt("DivisorD2"); }
    static void setDivisorD2(int32_t v) { writeInt("DivisorD2", v); }
    static int32_t buildPass() { return readInt("BuildPass"); }
    static void setBuildPass(int32_t v) { writeInt("BuildPass", v); }
    static int32_t buildSleep() { return readInt("BuildSleep"); }
    static void setBuildSleep(int32_t v) { writeInt("BuildSleep", v); }
    static int32_t ePassCount() { return readInt("ePassCount"); }
    static void setEPassCount(int32_t v) { writeInt("ePassCount", v); }
    static int32_t maxRevA() { return readInt("MaxRevA"); }
    static void setMaxRevA(int32_t v) { writeInt("MaxRevA", v); }
    static int32_t maxRevB() { return readInt("MaxRevB"); }
    static void setMaxRevB(int32_t v) { writeInt("MaxRevB", v); }

    // ---- Linux additions ----
    // Device path of COM<port> (1..10); empty = the library's default
    // (IO5309_COM<n> or /dev/ttyS<n-1>).
    static QString portPath(int port);
    static void setPortPath(int port, const QString &path);
    // Folder of reports and files the program names itself.
    static QString reportDir();
    static QString defaultReportDir();
    static void setReportDir(const QString &dir);
    // Host names offered by the server window (stored joined with ';').
    static QStringList netHosts();
    static void setNetHosts(const QStringList &hosts);  // names that are not host names are dropped
};

}  // namespace pw
