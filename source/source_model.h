// The call source's states, transitions and state variables, over the
// library's variant (its table of differences, source_variant.h). A
// library's model file names the model over them:
//   PM_PROCESS_MODEL(TARQ_source, SourceState, source_states<&tarq_source_variant>, source_svars, 0, 0);
#ifndef CELLSIM_SOURCE_SOURCE_MODEL_H
#define CELLSIM_SOURCE_SOURCE_MODEL_H

#include "runtime/process_model.h"
#include "source/call_generation.h"
#include "source/source_executives.h"
#include "source/source_state.h"
#include "source/source_variant.h"

// These numbers index source_states and serve as transition destinations, so the order here must
// match the order of the rows there.
enum { SOURCE_ST_INIT, SOURCE_ST_GENERATE, SOURCE_ST_STOP, SOURCE_ST_STAT_WRITE };

// There is no default: source_init_enter schedules only the start and stop codes, and these two
// conditions cover them.
inline constexpr PmTransition<SourceState> source_init_out[] = {
    {"START", source_start_cond, "", nullptr, SOURCE_ST_GENERATE},
    {"DISABLED", source_stop_cond, "", nullptr, SOURCE_ST_STOP},
};
// PACKET_GENERATE: ss_packet_generate() with the library's variant.
template <const SourceVariant* V>
void source_packet_generate(SourceState*) {
    // An action receives only the block, so the variant comes in as a template argument, fixed at
    // compile time for each library.
    ss_packet_generate(*V);
}

// PACKET_GENERATE leads back to generate, whose enter executive schedules the following call; this
// loop keeps the source running until a stop or the end of simulation.
template <const SourceVariant* V>
inline constexpr PmTransition<SourceState> source_generate_out[] = {
    {"STOP", source_stop_cond, "", nullptr, SOURCE_ST_STOP},
    {"PACKET_GENERATE", source_generate_cond, "ss_packet_generate();", source_packet_generate<V>, SOURCE_ST_GENERATE},
    {"END_SIM", source_end_sim_cond, "", nullptr, SOURCE_ST_STAT_WRITE},
};
// As stat_write is forced, this is followed in the same invocation, and entering stop cancels the
// call still pending.
inline constexpr PmTransition<SourceState> source_stat_write_out[] = {
    {"default", nullptr, "", nullptr, SOURCE_ST_STOP},
};

// Only generate depends on the variant. Stop has no transitions, so a source that reaches it stays
// there and generates no more calls.
template <const SourceVariant* V>
inline constexpr PmState<SourceState> source_states[] = {
    {"init", PM_UNFORCED, source_init_enter, source_read_code_exit, source_init_out},
    {"generate", PM_UNFORCED, source_generate_enter, source_read_code_exit, source_generate_out<V>},
    {"stop", PM_UNFORCED, source_stop_enter, nullptr, {}},
    {"stat_write", PM_FORCED, source_stat_write_enter, nullptr, source_stat_write_out},
};

// Each entry's name is the field's own spelling, so renaming a field in SourceState also changes
// the name that TARQ_source_svar looks up. The parsed texts and intrpt_code are left out on
// purpose, as they are not model state variables.
inline constexpr PmSvar source_svars[] = {
    PM_SVAR(SourceState, own_id),
    PM_SVAR(SourceState, format_str),
    PM_SVAR(SourceState, start_time),
    PM_SVAR(SourceState, stop_time),
    PM_SVAR(SourceState, interarrival_dist_ptr),
    PM_SVAR(SourceState, pksize_dist_ptr),
    PM_SVAR(SourceState, generate_unformatted),
    PM_SVAR(SourceState, next_pk_evh),
    PM_SVAR(SourceState, next_intarr_time),
    PM_SVAR(SourceState, bits_sent_hndl),
    PM_SVAR(SourceState, packets_sent_hndl),
    PM_SVAR(SourceState, packet_size_hndl),
    PM_SVAR(SourceState, interarrivals_hndl),
    PM_SVAR(SourceState, interarrival_mean),
    PM_SVAR(SourceState, call_mean),
    PM_SVAR(SourceState, parents),
    PM_SVAR(SourceState, fils),
    PM_SVAR(SourceState, cell_nb_scr),
};

#endif
