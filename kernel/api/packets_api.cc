// Packets and their fields, stream sends and gets. The run deals in
// handles (core/packet_pool.h): what passes here is never an address.
#include "api/api_context.h"
#include "core/field_names.h"

using cellsim::api::run_for;

extern "C" {

// With no run to work on, the creating calls return a value-initialised Packet; the return type
// leaves no room for an error code.
Packet prim_pk_create(int size_bits) {
    auto* run = run_for("prim_pk_create");
    return run != nullptr ? run->pk_create(size_bits) : Packet{};
}

Packet prim_pk_create_fmt(const char* format_name) {
    auto* run = run_for("prim_pk_create_fmt");
    return run != nullptr ? run->pk_create_fmt(format_name) : Packet{};
}

// The int and double setters, by name or by number, all give run_for the one name prim_pk_nfd_set,
// so that name does not tell the variants apart.
int prim_pk_nfd_set_int(Packet pk, const char* field, int value) {
    auto* run = run_for("prim_pk_nfd_set");
    return run != nullptr ? run->pk_set_int(pk, field, value) : -1;
}

int prim_pk_nfd_set_dbl(Packet pk, const char* field, double value) {
    auto* run = run_for("prim_pk_nfd_set");
    return run != nullptr ? run->pk_set_dbl(pk, field, value) : -1;
}

int prim_pk_nfd_get_int(Packet pk, const char* field, int* value) {
    auto* run = run_for("prim_pk_nfd_get");
    // The output is cleared before failing, so a caller that ignores the -1 reads 0 and not an
    // uninitialised variable.
    if (run == nullptr) {
        if (value != nullptr) *value = 0;
        return -1;
    }
    return run->pk_get_int(pk, field, value);
}

int prim_pk_nfd_get_dbl(Packet pk, const char* field, double* value) {
    auto* run = run_for("prim_pk_nfd_get");
    if (run == nullptr) {
        if (value != nullptr) *value = 0.0;
        return -1;
    }
    return run->pk_get_dbl(pk, field, value);
}

// Needs no active run: the number comes from the process-wide table, so a model may resolve names
// before a run starts. A null name yields id -1.
PrimField prim_pk_nfd_field(const char* field) { return PrimField{cellsim::core::field_names::resolve(field)}; }

// Passing field.id picks the overload that takes a number. The id is not checked here, so the -1
// of a null name reaches the run.
int prim_pk_nfd_set_int_id(Packet pk, PrimField field, int value) {
    auto* run = run_for("prim_pk_nfd_set");
    return run != nullptr ? run->pk_set_int(pk, field.id, value) : -1;
}

int prim_pk_nfd_set_dbl_id(Packet pk, PrimField field, double value) {
    auto* run = run_for("prim_pk_nfd_set");
    return run != nullptr ? run->pk_set_dbl(pk, field.id, value) : -1;
}

int prim_pk_nfd_get_int_id(Packet pk, PrimField field, int* value) {
    auto* run = run_for("prim_pk_nfd_get");
    if (run == nullptr) {
        if (value != nullptr) *value = 0;
        return -1;
    }
    return run->pk_get_int(pk, field.id, value);
}

int prim_pk_nfd_get_dbl_id(Packet pk, PrimField field, double* value) {
    auto* run = run_for("prim_pk_nfd_get");
    if (run == nullptr) {
        if (value != nullptr) *value = 0.0;
        return -1;
    }
    return run->pk_get_dbl(pk, field.id, value);
}

int prim_pk_id(Packet pk) {
    auto* run = run_for("prim_pk_id");
    return run != nullptr ? run->pk_id(pk) : -1;
}

// With no run the send is dropped, without a result the caller could test.
void prim_pk_send(Packet pk, int out_stream) {
    if (auto* run = run_for("prim_pk_send")) run->pk_send(pk, out_stream);
}

Packet prim_pk_get(int in_stream) {
    auto* run = run_for("prim_pk_get");
    return run != nullptr ? run->pk_get(in_stream) : Packet{};
}

void prim_pk_destroy(Packet pk) {
    if (auto* run = run_for("prim_pk_destroy")) run->pk_destroy(pk);
}

}  // extern "C"
