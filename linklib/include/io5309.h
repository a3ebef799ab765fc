/*
 * io5309.h - public C interface of the device link library libio5309.
 *
 * The interface comes in families, one header each:
 *   io5309_core.h        types, canals and port table, command core, errors,
 *                        settings, system queries, line probes
 *   io5309_decode.h      measurement decoding, clock forms, conversions
 *   io5309_transducer.h  transducer commands
 *   io5309_journal.h     journals and curves
 *   io5309_tariff.h      tariff programs
 *   io5309_modules.h     module commands and device identity
 * Each family header includes what it needs, so any of them can be
 * included alone.
 */
#ifndef IO5309_H
#define IO5309_H

#include "io5309_core.h"
#include "io5309_decode.h"
#include "io5309_journal.h"
#include "io5309_modules.h"
#include "io5309_tariff.h"
#include "io5309_transducer.h"

#endif /* IO5309_H */
