#include "source/distribution_mean.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>

namespace {

const char* skip_blanks(const char* p) {
    while (*p && isspace((unsigned char)*p)) p++;
    return p;
}

// Copies the word at p (up to a blank or the end) into out, cut to fit.
const char* read_word(const char* p, char* out, size_t size) {
    size_t k = 0;
    while (*p && !isspace((unsigned char)*p)) {
        if (k + 1 < size) out[k++] = *p;
        p++;
    }
    if (size) out[k] = '\0';
    return p;
}

}  // namespace

void parse_distribution_mean(const char* text, int* mean, char* name, size_t name_size, char* word, size_t word_size) {
    if (name_size) name[0] = '\0';
    if (word_size) word[0] = '\0';
    const char* p = skip_blanks(text);
    if (!*p) return;
    p = read_word(p, name, name_size);
    p = skip_blanks(p);
    if (*p != '(') return;
    p++;
    char* end = nullptr;
    const long value = strtol(p, &end, 10);  // blanks and a sign allowed, as for %d
    if (end == p) return;
    *mean = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : (int)value;
    p = end;
    if (*p != ')') return;
    p = skip_blanks(p + 1);
    if (*p) read_word(p, word, word_size);
}
