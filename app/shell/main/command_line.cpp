/*
 * Turns the program's arguments into CommandLine flags and builds the help and version texts. The
 * argv overload skips argv[0], converts each argument with the local 8-bit codec and defers to the
 * list overload. Flags are recognised anywhere in the list, while factory mode is taken only from
 * the first entry.
 */
#include "shell/main/command_line.h"

#ifndef PW_VERSION
// Fallback when the build defines no version, so programVersion() and versionText() always have
// text.
#define PW_VERSION "0.0.0"
#endif

namespace pw {

CommandLine parseCommandLine(const QStringList &args) {
    CommandLine c;
    // The comparison is exact and case-sensitive, and only the first entry is checked; the same
    // word later in the list is ignored.
    if (!args.isEmpty() && args.first() == QLatin1String("MILLBROOK")) c.factory = true;
    // The loop also sees the first entry, so a flag given first still counts. Unknown arguments
    // match no branch and are skipped, and a repeated flag just sets the same field again.
    for (const QString &a : args) {
        if (a == QLatin1String("--demo"))
            c.demo = true;
        else if (a == QLatin1String("--client"))
            c.client = true;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            c.help = true;
        else if (a == QLatin1String("--version") || a == QLatin1String("-v"))
            c.version = true;
    }
    return c;
}

// argv[0] is the program name and is skipped; with argc of 1 or less the list is empty and every
// flag stays false.
CommandLine parseCommandLine(int argc, const char *const *argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return parseCommandLine(args);
}

QString programVersion() { return QStringLiteral(PW_VERSION); }

QString versionText() { return QStringLiteral("phasewarden %1\n").arg(programVersion()); }

// programName fills the usage line's %1; the rest of the text is fixed.
QString helpText(const QString &programName) {
    return QStringLiteral(
               "Usage: %1 [MILLBROOK] [--demo [--client]] [--help] [--version]\n"
               "\n"
               "Service and configuration tool for the IPC 5309 transducer and the\n"
               "VX73xx modules on RS-485 lines.\n"
               "\n"
               "  MILLBROOK    (first argument only) factory mode: adjustment and\n"
               "               preparation commands\n"
               "  --demo       run on a simulated line of devices mapped to COM1,\n"
               "               with settings of its own (your settings are not touched)\n"
               "  --client     with --demo: no line of its own, a network client of the\n"
               "               demo's server on this computer (settings of its own)\n"
               "  -h, --help   show this text and exit\n"
               "  -v, --version  show the version and exit\n"
               "\n"
               "Settings: $XDG_CONFIG_HOME/KV/Phasewarden.ini (demo: Phasewarden-demo.ini).\n"
               "Ports COM1..COM10 map to device paths: the PortPath<n> settings (window\n"
               "\"COM Порты\"), else $IO5309_COM<n>, else /dev/ttyS<n-1>.\n"
               "Exchange log: $XDG_STATE_HOME/phasewarden/io5309.log.\n")
        .arg(programName);
}

}  // namespace pw
