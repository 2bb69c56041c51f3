// cell_admit: TARQ_subnet-scenario1's entry from a cell to a decision. Its
// own file, so that programs using only the array layers do not pull in
// the kept calls and the memo.
#include <stddef.h>

#include "cellctl/cell_calls.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "cellctl/tarq/admission_memo.h"
#include "cellctl/tarq/tarq_admission_test.h"
#include "runtime/kernel.h"

namespace {

InvaScratch service_storage;  // services read from a subqueue without kept calls

// The services of the calls subqueue `cell` holds, in subqueue order: the
// kept ones, or read from the subqueue for a cell without them.
const int* cell_services(int cell, int* n, int* n_other) {
    if (const CellCalls* c = cell_calls(cell)) {
        *n = c->n;
        *n_other = c->n_other;
        return c->service;
    }
    *n = (int)prim_subq_stat(cell, 0);
    int* service = (int*)inva_scratch_reserve(&service_storage, sizeof(int) * ((size_t)*n + 1));
    static const PrimField service_field = prim_pk_nfd_field("service");
    *n_other = 0;
    for (int i = 0; i < *n; i++) {
        service[i] = 0;
        prim_pk_nfd_get(prim_subq_pk_access(cell, i), service_field, &service[i]);
        if (service[i] != 0) ++*n_other;
    }
    return service;
}

}  // namespace

int cell_admit(int cell) {
    if (admission_checking() && !cell_calls_check(cell)) return 0;
    int n, n_other;
    const int* service = cell_services(cell, &n, &n_other);
    const int accept = admission_memo_decide(n_other, n - n_other);
    if (SimE_Debug) {
        // The trace points print the test's system, inverse and powers:
        // the exact arithmetic, traced, which must agree.
        const AdmitTrace trace = {1, cell};
        admission_agrees("memo", accept, tarq_admit_services(service, n, &trace, nullptr), n, n_other);
    }
    return accept;
}
