/*
 * Maps windows, menus and help context numbers to pages of the guide through two fixed tables,
 * each searched from the top. helpPageFor walks an object's parent chain twice: first looking for
 * an object name in the name table, then for a "helpContext" property whose number is in the
 * context table. If neither walk finds a page, it falls back to the contents page. The two table
 * functions copy the rows out as HelpEntry lists so the tests can check them.
 */
#include "shell/services/help.h"

#include <QObject>
#include <QVariant>

namespace pw {

namespace {

// One table row; both strings are literals read as Latin-1. In kContexts the key is the context
// number written in decimal.
struct Row {
    const char *key;
    const char *page;
};

// Help contexts of the main window's menus.
const Row kContexts[] = {
    {"4", "config-menu.html"},     // "Настройка"
    {"5", "port-menu.html"},       // "Порт"
    {"7", "operations-menu.html"}, // "Операции"
    {"10", "reset-menu.html"},     // "Сброс"
    {"12", "canal-menu.html"},     // "Канал"
    {"106", "model17-menu.html"},  // "5309-17x" (the maker menu has the same number; its name wins)
};

// Windows and menus by object name. Windows that several commands share
// (the prompts) point at the page that explains them all.
const Row kNames[] = {
    // the main window, its menus and the shell's windows
    {"TfmMain", "main-window.html"},
    {"MPopupCanal", "canal-menu.html"},
    {"MPopupAddress", "address-password.html"},
    {"MPopupPassword", "address-password.html"},
    {"MPopupPort", "port-menu.html"},
    {"MPopupUSO", "modules-menu.html"},
    {"MPopupConfig", "config-menu.html"},
    {"MPopupKV", "maker-menu.html"},
    {"BuildPopupMenu", "operations-menu.html"},
    {"MPopup5309", "model17-menu.html"},
    {"MPopupDown", "reset-menu.html"},
    {"TVideoKV_About", "maker-menu.html"},
    {"TfmFindDevice", "device-search.html"},
    {"TfmDeviceType", "operations-menu.html"},
    {"TfmUsedComPort", "port-menu.html"},
    {"TfmmDllConfig", "config-menu.html"},
    {"TVideoMessage", "messages.html"},
    {"TYesNo", "messages.html"},
    {"TGetData", "messages.html"},
    {"TGetPortNum", "messages.html"},
    {"TGetSpeed", "messages.html"},
    {"TStart", "messages.html"},
    {"TStep", "messages.html"},
    // configuration of the transducer
    {"TfmSetTariff", "tariffs.html"},
    {"TfmUstavki", "setpoints.html"},
    {"TfmHoldTime", "setpoints.html"},
    {"TfmSetTU", "telecontrol.html"},
    {"TfmmSetTU18", "telecontrol.html"},
    {"TfmmSettingTC", "telecontrol.html"},
    {"TfmmSettingOption", "telecontrol.html"},
    {"TfmSensorTime", "clock.html"},
    {"TfmSynkTime", "clock.html"},
    {"TfmSensorConfig", "sensor-config.html"},
    // journals and curves
    {"TfmMagInfo", "journals.html"},
    {"TfmMagView", "journals.html"},
    {"TfmCurve", "curve.html"},
    {"TfmCfgStopCurve", "curve-stop.html"},
    // modules
    {"TfmVX7301", "vx7301-7307.html"},
    {"TfmVX7301Cfg", "vx7301-7307.html"},
    {"TfmVX7307", "vx7301-7307.html"},
    {"TfmVX7302", "vx7302.html"},
    {"TfmVX7302Cfg", "vx7302.html"},
    {"Tfmm7302Test", "vx7302.html"},
    {"TfmmUso7302Time", "vx7302-journal.html"},
    {"TfmUso73002Jornal", "vx7302-journal.html"},
    {"TfmFixedData", "vx7302-journal.html"},
    {"TfmVX7310", "vx7310.html"},
    {"TfmVX7311", "vx7311.html"},
    {"Tfm7318", "vx7318.html"},
    {"TfmPIR36", "vx7320.html"},
    {"TfmVX7354", "vx7320.html"},
    {"TConverter", "converter.html"},
    {"TfmmAvVal", "averages.html"},
    // network and link tools
    {"TfmServerNT", "network.html"},
    {"TfmNetSetup", "network.html"},
    {"TfmPortStat", "port-monitor.html"},
    {"TfmExchangeMonitor", "exchange-monitor.html"},
    {"TfmTestCanal", "link-tests.html"},
    {"TfmmPing", "link-tests.html"},
    {"TfmTest", "test-operations.html"},
    {"TfmDART", "test-operations.html"},
    // factory tools
    {"TfmSensorBuild", "factory-adjustment.html"},
    {"TfmK", "coefficients.html"},
    {"TfmCalibratorRTC", "coefficients.html"},
    {"TfmBuildVX", "module-preparation.html"},
    {"TfmmSetSerialNumber", "module-preparation.html"},
};

// Copies every row, in table order, into a HelpEntry list; n must be the row count of the array
// passed in.
QList<HelpEntry> table(const Row *rows, size_t n) {
    QList<HelpEntry> out;
    out.reserve(static_cast<qsizetype>(n));
    for (size_t i = 0; i < n; ++i) out.append({QLatin1String(rows[i].key), QLatin1String(rows[i].page)});
    return out;
}

// Scans from the first row and returns the page of the first key that matches exactly
// (case-sensitive); a duplicated key only ever yields its first page. No match returns an empty
// string, which every caller reads as "no page".
QString lookUp(const Row *rows, size_t n, const QString &key) {
    for (size_t i = 0; i < n; ++i)
        if (key == QLatin1String(rows[i].key)) return QLatin1String(rows[i].page);
    return {};
}

}  // namespace

QString helpIndexPage() { return QStringLiteral("index.html"); }

QString helpPageForContext(int context) {
    // Keys are text, so the number is written in decimal first: context 12 becomes "12" and gives
    // canal-menu.html, while 3 or -1 match no row and give an empty string.
    return lookUp(kContexts, std::size(kContexts), QString::number(context));
}

QString helpPageForName(const QString &objectName) {
    // Unnamed objects are common in a parent chain; no row has an empty key, so they return empty
    // without a scan.
    if (objectName.isEmpty()) return {};
    return lookUp(kNames, std::size(kNames), objectName);
}

QString helpPageFor(const QObject *object) {
    // Names first, over the whole chain: a dialog inside a window that has
    // a context is still the dialog's page.
    for (const QObject *o = object; o; o = o->parent()) {
        // The nearest named object with a row wins, even when an outer window has a page of its
        // own.
        const QString page = helpPageForName(o->objectName());
        if (!page.isEmpty()) return page;
    }
    for (const QObject *o = object; o; o = o->parent()) {
        // An object without the property gives an invalid QVariant and is passed over. A value
        // that does not convert to a number gives 0, which no context row has, so the walk goes on
        // upward.
        const QVariant c = o->property("helpContext");
        if (c.isValid()) {
            const QString page = helpPageForContext(c.toInt());
            if (!page.isEmpty()) return page;
        }
    }
    // Reached only when neither walk found a page, so the result is never empty.
    return helpIndexPage();
}

// Both tables are copied fresh on every call.
QList<HelpEntry> helpContextTable() { return table(kContexts, std::size(kContexts)); }
QList<HelpEntry> helpNameTable() { return table(kNames, std::size(kNames)); }

}  // namespace pw
