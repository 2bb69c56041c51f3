// The models' console lines formatted without the C library's printf
// machinery, for the plain conversions they use; the same bytes.
#ifndef CELLSIM_RUNTIME_CONSOLE_FORMAT_H
#define CELLSIM_RUNTIME_CONSOLE_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

// Writes what printf(format, args...) would write into buf and returns its
// length, for formats of plain text and the conversions %d %i %u %x %c %s
// %f %% (an l before d, i, u or x; a precision for f; a 0 flag with no
// width, which changes nothing). Anything else (other flags, widths,
// conversions, a null string, a number that is not finite, more than cap
// bytes) returns -1, having consumed part of args: the caller then formats
// the line with the C library from its own copy of the arguments.
int console_format(char* buf, size_t cap, const char* format, va_list args);

#endif
