// The program entry: the command line, the application object,
// the long-lived windows created once, the message loop.
//
// Main thread only.
#pragma once

#include <functional>

class QApplication;

namespace pw {

class MainWindow;

int runProgram(int argc, char **argv);

// The organisation and application names the settings store is found by.
void setApplicationNames();

// The long-lived windows, the message loop until the main window closes,
// and their teardown. `started`, when given, runs from the loop once the
// main window is shown (the benchmarks drive the program through it).
void runWindows(QApplication &app, const std::function<void(MainWindow &)> &started = {});

}  // namespace pw
