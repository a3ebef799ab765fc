// The rules a tariff program must keep before it may be written.
#pragma once

#include "io5309.h"

namespace io5309::tariff {

// True when the zones, schemes and seasons of the program (their write
// counts) make a whole year; exceptional days are not checked.
bool programIsWritable(const TariffProgram &program);

}  // namespace io5309::tariff
