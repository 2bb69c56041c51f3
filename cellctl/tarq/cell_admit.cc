// cell_admit: TARQ_subnet-scenario1's entry from a cell to a decision. Its
// own file, so that programs using only the array layers do not pull in
// the subqueue reading and the memo.
#include <stddef.h>

#include "cellctl/cell_calls.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "cellctl/tarq/admission_memo.h"
#include "cellctl/tarq/tarq_admission_test.h"
#include "runtime/kernel.h"

namespace {
InvaScratch service_storage;  // the services read from the subqueue
}  // namespace

int cell_admit(int cell) {
    // Untraced, the kept calls hold what the subqueue would give.
    if (!SimE_Debug && cell_calls_kept()) {
        if (cell_calls_checking() && !cell_calls_check(cell)) return 0;
        const CellCalls* c = cell_calls(cell);
        if (c) {
            if (admission_memo_enabled()) return admission_memo_decide(c->n_other, c->n - c->n_other);
            const AdmitTrace trace = {1, cell};
            return tarq_admit_services(c->service, c->n, &trace, nullptr);
        }
    }
    const int n = (int)prim_subq_stat(cell, 0);
    int* service = (int*)inva_scratch_reserve(&service_storage, sizeof(int) * ((size_t)n + 1));
    static const PrimField service_field = prim_pk_nfd_field("service");
    int n_other = 0;
    for (int i = 0; i < n; i++) {
        service[i] = 0;
        prim_pk_nfd_get(prim_subq_pk_access(cell, i), service_field, &service[i]);
        if (service[i] != 0) n_other++;
    }
    // Untraced, the system is fixed by the class counts alone; traced, every
    // test runs so that its trace points print as they always did.
    if (!SimE_Debug && admission_memo_enabled()) return admission_memo_decide(n_other, n - n_other);
    const AdmitTrace trace = {1, cell};
    return tarq_admit_services(service, n, &trace, nullptr);
}
