/*
 * Answers attribute and topology calls from global maps that a test fills directly, so entries and
 * log lines carry over into the next case unless clear() runs first.
 */
#include "tests/link/fake_topology.h"

namespace fake {
std::map<std::pair<ObjId, std::string>, double> attrs;
std::map<std::tuple<ObjId, int, int, int>, ObjId> assocs;
std::map<ObjId, ObjId> parents;
std::vector<std::string> log;

void clear() {
    attrs.clear();
    assocs.clear();
    parents.clear();
    log.clear();
}
}  // namespace fake

extern "C" {

int prim_ima_obj_attr_get_dbl(ObjId obj, const char* name, double* dest) {
    fake::log.push_back("get " + std::to_string(obj) + " " + name);
    auto it = fake::attrs.find({obj, name});
    // A missing attribute returns -1 and leaves *dest untouched, though the attempt is already
    // logged.
    if (it == fake::attrs.end()) return -1;
    *dest = it->second;
    return 0;
}

int prim_ima_obj_attr_set(ObjId obj, const char* name, double value) {
    fake::log.push_back("set " + std::to_string(obj) + " " + name);
    // Creates or overwrites the entry, so a later get reads this value back; the log holds only
    // the name.
    fake::attrs[{obj, name}] = value;
    return 0;
}

ObjId prim_topo_assoc(ObjId obj, int direction, int kind, int index) {
    fake::log.push_back("assoc " + std::to_string(obj) + " " + std::to_string(direction) + " " + std::to_string(kind) +
                        " " + std::to_string(index));
    auto it = fake::assocs.find({obj, direction, kind, index});
    // An unset key gives -1, so object ids used in tests must differ from it.
    return it == fake::assocs.end() ? -1 : it->second;
}

ObjId prim_topo_parent(ObjId obj) {
    fake::log.push_back("parent " + std::to_string(obj));
    auto it = fake::parents.find(obj);
    return it == fake::parents.end() ? -1 : it->second;
}
}
