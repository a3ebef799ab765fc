// The program entry: the command line, the application object,
// the long-lived windows created once, the message loop.
#pragma once

namespace pw {

int runProgram(int argc, char **argv);

}  // namespace pw
