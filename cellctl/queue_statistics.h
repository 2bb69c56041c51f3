// The cell controller's eleven end-of-run scalars.
#ifndef CELLSIM_CELLCTL_QUEUE_STATISTICS_H
#define CELLSIM_CELLCTL_QUEUE_STATISTICS_H

#include "cellctl/cellctl_variant.h"
#include "cellctl/queue_stat_names.h"

// The values in writing order, from NT = newcall_total, ND = newcall_drop,
// HT = handover_total, HD = handover_drop: NT-ND, ND+HD, NT, ND, HT, HD,
// (ND+HD)/NT*100, HD/(ND+HD)*100, HD/(NT-ND)*100, HD/HT, ND/NT. Sums and
// differences on the ints, quotients in double; a zero denominator gives
// the IEEE infinity or NaN.
void queue_statistic_values(int nt, int nd, int ht, int hd, double values[QUEUE_STAT_COUNT]);

// Writes the eleven scalars of the running cell controller under `names`
// (its variant's).
void queue_statistics_write(const QueueFields* s, const char* const* names);

#endif
