// phasewarden: the program entry.
#include "program.h"

int main(int argc, char **argv) { return pw::runProgram(argc, argv); }
