// SourceState: the state-variable block of one call source process. The
// dual-mode call source has the same block.
#ifndef CELLSIM_SOURCE_SOURCE_STATE_H
#define CELLSIM_SOURCE_SOURCE_STATE_H

#include <stdint.h>

#include "dist/dist_handle.h"
#include "runtime/kernel.h"

// Attribute texts (the two distribution texts) are read into buffers of
// this size, bounded by it; the words parsed from them likewise.
#define SOURCE_TEXT_SIZE   256
#define SOURCE_FORMAT_SIZE 64

struct SourceState {
    int current_block;  // resume point (process-model runtime)
    // The eighteen state variables, in declared order.
    ObjId own_id;
    char format_str[SOURCE_FORMAT_SIZE];  // "Packet Format"
    double start_time;                    // -1.0: generator disabled
    double stop_time;                     // -1.0: no stop
    DistHandle* interarrival_dist_ptr;    // "Call Interarrival Time"
    DistHandle* pksize_dist_ptr;          // "Call Duration"
    int generate_unformatted;             // 1: calls without fields
    EventHandle next_pk_evh;              // the pending next-call interrupt
    double next_intarr_time;              // the interarrival drawn last
    StatHandle bits_sent_hndl;
    StatHandle packets_sent_hndl;
    StatHandle packet_size_hndl;
    StatHandle interarrivals_hndl;
    int interarrival_mean;  // integer in "(...)" of the interarrival text
    int call_mean;          // integer in "(...)" of the duration text
    uint32_t parents;       // declared, never used
    uint32_t fils;          // declared, never used
    int cell_nb_scr;        // "number of cells"

    // Kept for the end-of-run print; not state variables of the model.
    char interarrival_text[SOURCE_TEXT_SIZE];
    char interarrival_name[SOURCE_TEXT_SIZE];
    char interarrival_word[SOURCE_TEXT_SIZE];
    int intrpt_code;  // read by the exit executives for the conditions
};

#endif
