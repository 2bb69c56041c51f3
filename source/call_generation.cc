/*
 * Turns one PACKET_GENERATE transition into one packet. It draws the duration and service class,
 * builds the packet in the form chosen at init, records the generator statistics and sends the
 * packet last. The distributions, statistic handles and last interarrival all come from the
 * current process's block, so source_init_enter and source_generate_enter must have run before.
 */
#include "source/call_generation.h"

#include <stdio.h>

#include "dist/dist.h"
#include "runtime/process_model.h"
#include "runtime/whole_seconds.h"
#include "source/source_state.h"
#include "source/source_variant.h"

void ss_packet_generate(const SourceVariant& v) {
    PM_FUNCTION_RECORD("ss_packet_generate ()");
    SourceState* sv = pm_current_block<SourceState>();

    const int duration = whole_seconds(oms_dist_outcome(sv->pksize_dist_ptr));
    // Drawn for unformatted calls too, though only the formatted branch stores the class.
    const double u = prim_dist_uniform(10.0);
    if (v.service_format) printf(v.service_format, u);
    const int service = call_service_class(u, v.service_threshold);

    Packet pk;
    if (sv->generate_unformatted == 1) {
        pk = prim_pk_create(duration);
    } else {
        // Field names resolved once (prim_pk_nfd_field): a set is an index.
        static const PrimField remain_field = prim_pk_nfd_field("remain");
        static const PrimField service_field = prim_pk_nfd_field("service");
        static const PrimField distance_field = prim_pk_nfd_field("distance");
        pk = prim_pk_create_fmt(sv->format_str);
        prim_pk_nfd_set(pk, remain_field, duration);
        // The variant flag moves only the field write; the service draw has already been made, so
        // the draw order stays the same.
        if (v.service_before_distance) prim_pk_nfd_set(pk, service_field, service);
        double distance = prim_dist_uniform(v.distance_span) + 10.0;
        if (v.distance_format) printf(v.distance_format, distance);
        // Rounding comes after the print, so the console shows the full double.
        if (v.distance_single_precision) distance = (double)(float)distance;
        prim_pk_nfd_set(pk, distance_field, distance);
        if (!v.service_before_distance) prim_pk_nfd_set(pk, service_field, service);
    }

    const double now_duration = (double)duration;
    // The 0.0 written straight after each value returns the statistic to zero at the same instant.
    prim_stat_write(sv->packets_sent_hndl, 1.0);
    prim_stat_write(sv->packets_sent_hndl, 0.0);
    prim_stat_write(sv->bits_sent_hndl, now_duration);
    prim_stat_write(sv->bits_sent_hndl, 0.0);
    prim_stat_write(sv->packet_size_hndl, now_duration);
    prim_stat_write(sv->interarrivals_hndl, sv->next_intarr_time);

    prim_pk_send(pk, 0);
}
