// A fake of the kernel's attribute and topology calls for the link stages:
// double attributes per object, associations keyed by (object, direction,
// kind, index), parents, and a log of every call in order.
#ifndef CELLSIM_TESTS_LINK_FAKE_TOPOLOGY_H
#define CELLSIM_TESTS_LINK_FAKE_TOPOLOGY_H

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kernel/api/kernel_api.h"

namespace fake {
extern std::map<std::pair<ObjId, std::string>, double> attrs;
extern std::map<std::tuple<ObjId, int, int, int>, ObjId> assocs;
extern std::map<ObjId, ObjId> parents;
// "get <obj> <name>", "set <obj> <name>", "assoc <obj> <dir> <kind> <index>", "parent <obj>"
extern std::vector<std::string> log;
void clear();
}  // namespace fake

#endif
