/*
 * Turns four call counters into scalars and writes them, pairing names[k] with values[k].
 */
#include "cellctl/queue_statistics.h"

// A name added or removed without changing the count stops the build.
static_assert(sizeof(tarq_queue_stat_names) / sizeof(tarq_queue_stat_names[0]) == QUEUE_STAT_COUNT);

void queue_statistic_values(int nt, int nd, int ht, int hd, double values[QUEUE_STAT_COUNT]) {
    const int accepted = nt - nd;
    const int dropped = nd + hd;
    values[0] = (double)accepted;
    values[1] = (double)dropped;
    values[2] = (double)nt;
    values[3] = (double)nd;
    values[4] = (double)ht;
    values[5] = (double)hd;
    // With nt 20, nd 4, ht 10 and hd 1, the percentages are 25, 20 and 6.25, and the two plain
    // fractions below are 0.1 and 0.2.
    values[6] = (double)dropped / (double)nt * 100.0;
    values[7] = (double)hd / (double)dropped * 100.0;
    values[8] = (double)hd / (double)accepted * 100.0;
    values[9] = (double)hd / (double)ht;
    values[10] = (double)nd / (double)nt;
}

void queue_statistics_write(const QueueFields* s, const char* const* names) {
    double values[QUEUE_STAT_COUNT];
    queue_statistic_values(s->newcall_total, s->newcall_drop, s->handover_total, s->handover_drop, values);
    for (int k = 0; k < QUEUE_STAT_COUNT; k++) prim_stat_scalar_write(names[k], values[k]);
}
