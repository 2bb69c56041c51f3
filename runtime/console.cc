// The models' console when nobody reads it.
//
// Model code writes its console lines with plain printf. A run with no
// console (`cellsim run --console none`, what every campaign worker runs)
// has SimE_Console_Off set by the kernel; then these definitions, which
// every printf, puts and putchar call of the plug-in binds to (they are
// hidden, so calls inside the plug-in resolve here and nothing outside
// sees them), return at once: the line is neither formatted nor written.
// With a console, printf formats the plain conversions itself
// (console_format.h) and hands everything else to the C library, so the
// console's bytes are the same. The compiler may turn a printf call into
// puts or putchar, hence those two.
//
// Arguments are still evaluated (they are a call's arguments); what is
// saved is the formatting and the writing.
#include <stdarg.h>
#include <stdio.h>

#include "kernel/api/kernel_api.h"
#include "runtime/console_format.h"

extern "C" {

int printf(const char* format, ...) {
    if (SimE_Console_Off) return 0;
    va_list args;
    va_start(args, format);
    // The plain conversions of the models' lines are formatted here (a
    // call's line in about a quarter of the C library's time); any other
    // line goes to it. The bytes are the same either way.
    char line[1024];
    va_list copy;
    va_copy(copy, args);
    const int n = console_format(line, sizeof line, format, copy);
    va_end(copy);
    int written;
    if (n >= 0) written = fwrite(line, 1, static_cast<size_t>(n), stdout) == static_cast<size_t>(n) ? n : EOF;
    else written = vprintf(format, args);
    va_end(args);
    return written;
}

int puts(const char* line) {
    if (SimE_Console_Off) return 0;
    return fputs(line, stdout) < 0 || fputc('\n', stdout) == EOF ? EOF : 1;
}

int putchar(int c) {
    if (SimE_Console_Off) return c;
    return fputc(c, stdout);
}

}  // extern "C"
