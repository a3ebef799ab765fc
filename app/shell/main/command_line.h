// The command line (and what a Linux user expects besides).
//  - factory mode: the first argument is exactly "MILLBROOK" (byte for
//    byte, case-sensitive); any other first argument leaves it off;
//  - --demo: the simulated demo line, with its own settings file;
//  - --demo --client: no line, a network client of the demo's server on
//    localhost, with a settings file of its own;
//  - --help / -h and --version / -v: print and exit.
// Every other argument is ignored.
//
// Any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace pw {

struct CommandLine {
    bool factory = false;
    bool demo = false;
    bool client = false;  // with demo only
    bool help = false;
    bool version = false;
};

// args without the program name.
CommandLine parseCommandLine(const QStringList &args);
CommandLine parseCommandLine(int argc, const char *const *argv);
QString helpText(const QString &programName);
QString versionText();
QString programVersion();

}  // namespace pw
