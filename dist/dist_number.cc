// Conversion of argument texts and data-file entries: the longest leading
// part that forms a decimal number counts, anything else gives 0.0. Only
// decimal forms are taken (no "inf", "nan" or hexadecimal, which strtod
// alone would accept).
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "dist/dist_internal.h"

double dist_text_to_double(const char* text) {
    if (!text) return 0.0;
    const char* s = text;
    while (isspace(static_cast<unsigned char>(*s))) ++s;
    const char* p = s;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (isdigit(static_cast<unsigned char>(*p))) ++p;
    size_t mantissa_digits = p - digits;
    if (*p == '.') {
        ++p;
        const char* fraction = p;
        while (isdigit(static_cast<unsigned char>(*p))) ++p;
        mantissa_digits += p - fraction;
    }
    if (mantissa_digits == 0) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (isdigit(static_cast<unsigned char>(*q))) {
            while (isdigit(static_cast<unsigned char>(*q))) ++q;
            p = q;
        }
    }
    // strtod on the decimal part alone: it cannot run past it.
    char buffer[128];
    size_t length = p - s;
    if (length < sizeof buffer) {
        memcpy(buffer, s, length);
        buffer[length] = '\0';
        return strtod(buffer, nullptr);
    }
    char* copy = static_cast<char*>(malloc(length + 1));
    if (!copy) return 0.0;
    memcpy(copy, s, length);
    copy[length] = '\0';
    double value = strtod(copy, nullptr);
    free(copy);
    return value;
}
