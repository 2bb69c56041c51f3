// The integer mean written in a distribution text, as the call source reads
// it for its "Erlangs" scalar: leading blanks, a word (the name, up to the
// next blank), blanks, "(", a decimal integer, ")", and optionally a
// further word. "exponential (30)" gives 30, "exponential (12.5)" 12.
// Parsing stops at the first mismatch; what was read before it is kept,
// and a mean never reached leaves *mean as it was ("exponential(30)",
// "exponential (x)").
#ifndef CELLSIM_SOURCE_DISTRIBUTION_MEAN_H
#define CELLSIM_SOURCE_DISTRIBUTION_MEAN_H

#include <stddef.h>

// name and word get the two words (cut to fit their sizes; empty when
// absent).
void parse_distribution_mean(const char* text, int* mean, char* name, size_t name_size, char* word, size_t word_size);

#endif
