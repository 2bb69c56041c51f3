// What model code includes to reach the kernel: the C ABI plus overloads
// under the operations' usual names where the value's type varies. The
// kernel checks each requested type against the declared one.
#ifndef CELLSIM_RUNTIME_KERNEL_H
#define CELLSIM_RUNTIME_KERNEL_H

#include "kernel/api/kernel_api.h"

#include <math.h>  // lgamma: the support library's log-gamma is the C library's

inline int prim_pk_nfd_set(Packet pk, const char* field, int value) { return prim_pk_nfd_set_int(pk, field, value); }
inline int prim_pk_nfd_set(Packet pk, const char* field, double value) { return prim_pk_nfd_set_dbl(pk, field, value); }
inline int prim_pk_nfd_get(Packet pk, const char* field, int* value) { return prim_pk_nfd_get_int(pk, field, value); }
inline int prim_pk_nfd_get(Packet pk, const char* field, double* value) {
    return prim_pk_nfd_get_dbl(pk, field, value);
}

// By a field name resolved once (prim_pk_nfd_field), kept in a static:
//   static const PrimField service_field = prim_pk_nfd_field("service");
inline int prim_pk_nfd_set(Packet pk, PrimField field, int value) { return prim_pk_nfd_set_int_id(pk, field, value); }
inline int prim_pk_nfd_set(Packet pk, PrimField field, double value) {
    return prim_pk_nfd_set_dbl_id(pk, field, value);
}
inline int prim_pk_nfd_get(Packet pk, PrimField field, int* value) { return prim_pk_nfd_get_int_id(pk, field, value); }
inline int prim_pk_nfd_get(Packet pk, PrimField field, double* value) {
    return prim_pk_nfd_get_dbl_id(pk, field, value);
}

template <size_t N>
inline int prim_ima_obj_attr_get(ObjId obj, const char* name, char (&dest)[N]) {
    return prim_ima_obj_attr_get_str(obj, name, dest, N);
}
inline int prim_ima_obj_attr_get(ObjId obj, const char* name, int* dest) {
    return prim_ima_obj_attr_get_int(obj, name, dest);
}
inline int prim_ima_obj_attr_get(ObjId obj, const char* name, float* dest) {
    return prim_ima_obj_attr_get_flt(obj, name, dest);
}
inline int prim_ima_obj_attr_get(ObjId obj, const char* name, double* dest) {
    return prim_ima_obj_attr_get_dbl(obj, name, dest);
}

// An invalid event handle: "no event".
inline EventHandle prim_ev_none() { return EventHandle{-1, 0}; }

#endif
