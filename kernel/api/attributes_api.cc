// Object attributes and topology.
#include "api/api_context.h"

using cellsim::api::run_for;

extern "C" {

// The complaint names prim_ima_obj_attr_get, the operation as models write it, since the typed
// variants stand behind its overloads. Outside a run dest becomes an empty string, unless size is
// 0, which leaves no room even for the terminator.
int prim_ima_obj_attr_get_str(ObjId obj, const char* name, char* dest, size_t size) {
    auto* run = run_for("prim_ima_obj_attr_get");
    if (run == nullptr) {
        if (dest != nullptr && size > 0) dest[0] = '\0';
        return -1;
    }
    return run->attr_get_str(obj, name, dest, size);
}

int prim_ima_obj_attr_get_int(ObjId obj, const char* name, int* dest) {
    auto* run = run_for("prim_ima_obj_attr_get");
    if (run == nullptr) {
        if (dest != nullptr) *dest = 0;
        return -1;
    }
    return run->attr_get_int(obj, name, dest);
}

// Reads into a local double and narrows it, so 0.1 arrives as the nearest float. The local starts
// at 0: outside a run dest still gets 0, with status -1.
int prim_ima_obj_attr_get_flt(ObjId obj, const char* name, float* dest) {
    double d = 0;
    auto* run = run_for("prim_ima_obj_attr_get");
    const int r = run != nullptr ? run->attr_get_dbl(obj, name, &d) : -1;
    if (dest != nullptr) *dest = static_cast<float>(d);
    return r;
}

int prim_ima_obj_attr_get_dbl(ObjId obj, const char* name, double* dest) {
    auto* run = run_for("prim_ima_obj_attr_get");
    if (run == nullptr) {
        if (dest != nullptr) *dest = 0.0;
        return -1;
    }
    return run->attr_get_dbl(obj, name, dest);
}

int prim_ima_obj_attr_set(ObjId obj, const char* name, double value) {
    auto* run = run_for("prim_ima_obj_attr_set");
    return run != nullptr ? run->attr_set(obj, name, value) : -1;
}

// The -1 returned outside a run is also the ObjId for no object, so callers need only one check.
ObjId prim_topo_assoc(ObjId obj, int direction, int kind, int index) {
    auto* run = run_for("prim_topo_assoc");
    return run != nullptr ? run->topo_assoc(obj, direction, kind, index) : -1;
}

ObjId prim_topo_parent(ObjId obj) {
    auto* run = run_for("prim_topo_parent");
    return run != nullptr ? run->topo_parent(obj) : -1;
}

}  // extern "C"
