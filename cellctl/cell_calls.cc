/*
 * Mirrors each cell's subqueue in plain arrays, one table per controller process, so that searches
 * need not touch the packets. own() picks the running controller's table, creating it on first
 * use, and the public functions reach their cells through it. cell_calls_reset must come before
 * the first append, because it supplies the array where other-class counts are written. Appends
 * and removals must follow the subqueue's own in the same order; cell_calls_check compares the
 * two.
 */
#include "cellctl/cell_calls.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cellctl/cell_users.h"
#include "cellctl/cellctl_variant.h"

namespace {

// One table per cell controller process; a scenario has one or a few.
struct ControllerCalls {
    ObjId owner;
    int reads_distance;  // the library's decisions read "distance"
    int* other_calls;    // the block's per-cell count of other-class calls
    CellCalls cell[CELL_USERS_SIZE];
};

ControllerCalls* controllers;
int controller_count;
// Points into controllers, so own() sets it again after a realloc, which may move the array.
ControllerCalls* last;  // the one asked for last

long checks;

ControllerCalls* own(void) {
    const ObjId self = prim_id_self();
    if (last && last->owner == self) return last;
    for (int k = 0; k < controller_count; k++)
        if (controllers[k].owner == self) return last = &controllers[k];
    // This may move every ControllerCalls, so a CellCalls pointer must not be held across the
    // first call from another controller. The id, service and distance arrays themselves stay
    // where they are.
    controllers = (ControllerCalls*)realloc(controllers, sizeof(ControllerCalls) * (size_t)(controller_count + 1));
    ControllerCalls* c = &controllers[controller_count++];
    // Zero capacities and null arrays let grow() make the first allocation through realloc.
    memset(c, 0, sizeof *c);
    c->owner = self;
    return last = c;
}

// Capacity goes 0, 64, 128, 256 and so on, shared by all three arrays.
void grow(CellCalls* c) {
    const int cap = c->capacity ? 2 * c->capacity : 64;
    c->id = (int*)realloc(c->id, sizeof(int) * (size_t)cap);
    c->service = (int*)realloc(c->service, sizeof(int) * (size_t)cap);
    c->distance = (float*)realloc(c->distance, sizeof(float) * (size_t)cap);
    c->capacity = cap;
}

int out_of_range(int cell) { return cell < 0 || cell >= CELL_USERS_SIZE; }

}  // namespace

void cell_calls_reset(int cells, int reads_distance, int* other_calls) {
    ControllerCalls* c = own();
    c->reads_distance = reads_distance;
    c->other_calls = other_calls;
    // Only the counts are cleared; the arrays and their capacities serve the next run.
    for (int k = 0; k < cells && k < CELL_USERS_SIZE; k++) {
        c->cell[k].n = 0;
        c->cell[k].n_other = 0;
    }
}

CellCalls* cell_calls(int cell) { return out_of_range(cell) ? nullptr : &own()->cell[cell]; }

void cell_calls_append(int cell, Packet pk) {
    if (out_of_range(cell)) return;
    ControllerCalls* controller = own();
    CellCalls* c = &controller->cell[cell];
    if (c->n == c->capacity) grow(c);
    static const PrimField service_field = prim_pk_nfd_field("service");
    static const PrimField distance_field = prim_pk_nfd_field("distance");
    int service = 0;
    double distance = 0.0;
    prim_pk_nfd_get(pk, service_field, &service);
    // Without reads_distance the 0.0 above is kept, and cell_calls_check skips the field likewise,
    // so the two still match.
    if (controller->reads_distance) prim_pk_nfd_get(pk, distance_field, &distance);
    c->id[c->n] = prim_pk_id(pk);
    c->service[c->n] = service;
    c->distance[c->n] = (float)distance;
    c->n++;
    if (service != 0) {
        c->n_other++;
        controller->other_calls[cell]++;
    }
}

void cell_calls_remove(int cell, int pos) {
    CellCalls* c = cell_calls(cell);
    if (!c || pos < 0 || pos >= c->n) return;
    // The service must be read before the shift below overwrites this position.
    if (c->service[pos] != 0) {
        c->n_other--;
        own()->other_calls[cell]--;
    }
    // With n = 5 and pos = 1, three entries move down by one; removing the last call moves none.
    // Shifting keeps the order, which positions depend on.
    const size_t tail = (size_t)(c->n - pos - 1);
    memmove(c->id + pos, c->id + pos + 1, tail * sizeof(int));
    memmove(c->service + pos, c->service + pos + 1, tail * sizeof(int));
    memmove(c->distance + pos, c->distance + pos + 1, tail * sizeof(float));
    c->n--;
}

int cell_calls_find(int cell, int id) {
    const CellCalls* c = cell_calls(cell);
    if (!c) return -1;
    for (int i = 0; i < c->n; i++)
        if (c->id[i] == id) return i;
    return -1;
}

int cell_calls_check(int cell) {
    checks++;
    const CellCalls* c = cell_calls(cell);
    const int n = (int)prim_subq_stat(cell, 0);
    char where[96];
    char what[160];
    // An empty message means no difference so far; the loop below stops as soon as one is written.
    what[0] = 0;
    snprintf(where, sizeof where, "cell %d", cell);
    if (!c) {
        snprintf(what, sizeof what, "no kept calls for this cell");
    } else if (c->n != n) {
        snprintf(what, sizeof what, "%d kept calls, %d in the subqueue", c->n, n);
    } else {
        int n_other = 0;
        for (int i = 0; i < n && !what[0]; i++) {
            Packet pk = prim_subq_pk_access(cell, i);
            int service = 0;
            double distance = 0.0;
            // By name: the kept values were read by resolved number.
            prim_pk_nfd_get(pk, "service", &service);
            if (own()->reads_distance) prim_pk_nfd_get(pk, "distance", &distance);
            const float as_float = (float)distance;
            if (service != 0) n_other++;
            // Distances are compared by their bits, so a NaN matches an identical NaN, while 0.0
            // and -0.0 differ.
            if (prim_pk_id(pk) != c->id[i] || service != c->service[i] ||
                memcmp(&c->distance[i], &as_float, sizeof(float)) != 0)
                snprintf(what, sizeof what, "position %d: kept id %d service %d distance %.9g, packet %d %d %.9g", i,
                         c->id[i], c->service[i], (double)c->distance[i], prim_pk_id(pk), service,
                         (double)(float)distance);
        }
        // Tested only when every position matched, so it catches a running n_other that has
        // drifted from the kept services.
        if (!what[0] && n_other != c->n_other)
            snprintf(what, sizeof what, "%d kept other-class calls, %d in the subqueue", c->n_other, n_other);
    }
    if (!what[0]) return 1;
    prim_sim_end("kept cell calls differ from the subqueue", where, what, "");
    return 0;
}

// The comparisons check mode made since the library was loaded, for tests.
extern "C" __attribute__((visibility("default"))) long cellsim_cell_calls_checks(void) { return checks; }
