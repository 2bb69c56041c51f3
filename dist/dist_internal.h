// Helpers shared by the distribution support's own files; not exported.
#ifndef CELLSIM_DIST_DIST_INTERNAL_H
#define CELLSIM_DIST_DIST_INTERNAL_H

#include "dist/dist_handle.h"

// Every message line is formatted into a buffer of this size (127
// characters and the terminator); snprintf cuts longer lines.
constexpr int dist_line_size = 128;

// True when name fits the handle's name field without being cut.
bool dist_name_fits(const char* name);

// A zeroed handle named name (which must fit), with one holder: nothing to
// draw from until its loader fills it in. Null, the run ended, when memory
// runs out.
DistHandle* dist_handle_new(const char* name);

// Ends the run for a text that yields no handle, with the two lines
// "Error loading distribution \"<text>\"" and "Please check the input string .....".
void dist_report_load_failure(const char* text);

// The longest leading decimal number of text (after blanks), or 0.0.
double dist_text_to_double(const char* text);

// True when handle is an entry of this library's cache (a parametric
// handle); handles read from files never are.
bool dist_cache_holds(const DistHandle* handle);

#endif
