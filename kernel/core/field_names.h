// Field names resolved once. A model call site turns a field name into a
// number (prim_pk_nfd_field) and keeps it in a static; a field read or
// write by that number is then a table look-up instead of a comparison of
// names.
//
// The numbers belong to the process, not to a run or a format: a name gets
// the next number the first time anyone resolves it and keeps it for the
// process's life, the same in every run and every format. So a number kept
// in a static can never go stale, and the name is copied when resolved, so
// a caller may reuse its buffer at once. Each format of a run holds a table
// from number to field index (PacketFormats).
//
// Resolving takes a lock (it is rare); reading the table does not.
#ifndef CELLSIM_CORE_FIELD_NAMES_H
#define CELLSIM_CORE_FIELD_NAMES_H

#include <cstdint>
#include <string>

namespace cellsim::core::field_names {

// The number of `name`, given it on first sight; -1 for a null name.
int32_t resolve(const char* name);

// How many names have numbers: every valid number is below it.
int32_t count();

// The name numbered `id`; empty when no name has that number.
std::string name(int32_t id);

}  // namespace cellsim::core::field_names

#endif
