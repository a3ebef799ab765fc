// phasewarden: the program entry.
#include "shell/main/program.h"

int main(int argc, char **argv) { return pw::runProgram(argc, argv); }
