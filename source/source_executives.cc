/*
 * Runs the life of one call source: init reads the attributes, loads the two distributions and
 * schedules the first self-interrupts, and each entry to generate then schedules the next call.
 * The exit executives store the interrupt code in the block, and the conditions compare that
 * stored code to choose the transition. Stop cancels whatever call is pending, and the end-of-run
 * state writes the load from the means parsed at init.
 */
#include "source/source_executives.h"

#include <stdio.h>
#include <string.h>

#include "dist/dist.h"
#include "source/call_generation.h"
#include "source/distribution_mean.h"

namespace {

const char* const warning_head = "Warning from simple packet generator model (simple_source):";

// 1 when `name` is among the kernel's packet formats, searched from the
// last to the first.
int packet_format_known(const char* name) {
    KernelList* formats = prg_tfile_name_list_get(PRG_TFILE_PACKET_FORMAT);
    int found = 0;
    // An empty list starts at i = -1, so the loop is skipped and the result is 0.
    for (int i = prg_list_size(formats) - 1; i >= 0 && !found; i--)
        found = strcmp((const char*)prg_list_access(formats, i), name) == 0;
    // The elements are released first, then the list itself; the result is already held in an int,
    // so nothing refers to the list afterwards.
    prg_list_free(formats);
    prg_mem_free(formats);
    return found;
}

}  // namespace

// The casts keep the division from being truncated: a call mean of 120, an interarrival mean of 30
// and 8 cells give 120 / 30 / 8 = 0.5.
double source_erlangs(int call_mean, int interarrival_mean, int cells) {
    return (double)call_mean / (double)interarrival_mean / (double)cells;
}

void source_init_enter(SourceState* sv) {
    // Stop can be entered straight from init when the generator is disabled; source_stop_enter
    // then tests this empty handle instead of an unset one.
    sv->next_pk_evh = prim_ev_none();
    sv->interarrival_mean = 0;
    sv->call_mean = 0;
    sv->parents = 0;
    sv->fils = 0;

    sv->own_id = prim_id_self();
    if (SimE_Debug) prim_prg_odb_bkpt("start_program");
    printf("source_init_begin");

    char duration_text[SOURCE_TEXT_SIZE] = "";
    sv->interarrival_text[0] = '\0';
    sv->format_str[0] = '\0';
    prim_ima_obj_attr_get(sv->own_id, "Call Interarrival Time", sv->interarrival_text);
    prim_ima_obj_attr_get(sv->own_id, "Call Duration", duration_text);
    prim_ima_obj_attr_get(sv->own_id, "Packet Format", sv->format_str);
    prim_ima_obj_attr_get(sv->own_id, "Start Time", &sv->start_time);
    prim_ima_obj_attr_get(sv->own_id, "Stop Time", &sv->stop_time);
    prim_ima_obj_attr_get(sv->own_id, "number of cells", &sv->cell_nb_scr);
    // The offered load is per cell: fewer than one cell has no meaning.
    if (sv->cell_nb_scr < 1) {
        char line[96];
        snprintf(line, sizeof line, "\"number of cells\" is %d: the load per cell needs 1 or more cells",
                 sv->cell_nb_scr);
        prim_sim_end(line, nullptr, nullptr, nullptr);
    }

    sv->interarrival_dist_ptr = oms_dist_load_from_string(sv->interarrival_text);
    sv->pksize_dist_ptr = oms_dist_load_from_string(duration_text);

    // The mean was zeroed above and stays 0 when the text has no integer in the expected place.
    // The mean is used only for the print and the "Erlangs" scalar; the draws use the loaded
    // distribution.
    parse_distribution_mean(sv->interarrival_text, &sv->interarrival_mean, sv->interarrival_name,
                            sizeof sv->interarrival_name, sv->interarrival_word, sizeof sv->interarrival_word);
    char name[SOURCE_TEXT_SIZE];
    char word[SOURCE_TEXT_SIZE];
    parse_distribution_mean(duration_text, &sv->call_mean, name, sizeof name, word, sizeof word);
    printf("1mean[%f]", (double)sv->interarrival_mean);

    // "NONE" asks for unformatted packets and gives no warning; an unknown format name falls back
    // to the same form but is reported.
    if (strcmp(sv->format_str, "NONE") == 0) {
        sv->generate_unformatted = 1;
    } else {
        sv->generate_unformatted = 0;
        if (!packet_format_known(sv->format_str)) {
            sv->generate_unformatted = 1;
            prim_prg_odb_print_major(warning_head, "The specified packet format", sv->format_str,
                                     "is not found. Generating unformatted packets instead.", (const char*)nullptr);
        }
    }

    // A stop time of -1.0 means no stop, so it is exempt from the comparison. With start 100 and
    // stop 50, start becomes -1.0 and the branch below takes the disabled path.
    if (sv->stop_time <= sv->start_time && sv->stop_time != -1.0) {
        sv->start_time = -1.0;
        prim_prg_odb_print_major(warning_head,
                                 "Although the generator is not disabled (start time is set to a finite value),",
                                 "a stop time that is not later than the start time is specified.",
                                 "Disabling the generator.", (const char*)nullptr);
    }

    // A disabled source still needs an interrupt to leave init, so it sends itself the stop code
    // at the current time, which makes the DISABLED condition true.
    if (sv->start_time == -1.0) {
        prim_intrpt_schedule_self(prim_sim_time(), SOURCE_CODE_STOP);
    } else {
        prim_intrpt_schedule_self(sv->start_time, SOURCE_CODE_START);
        if (sv->stop_time != -1.0) prim_intrpt_schedule_self(sv->stop_time, SOURCE_CODE_STOP);
    }

    sv->bits_sent_hndl = prim_stat_reg("Generator.Traffic Sent (bits/sec)", -1, 0);
    sv->packets_sent_hndl = prim_stat_reg("Generator.Traffic Sent (packets/sec)", -1, 0);
    sv->packet_size_hndl = prim_stat_reg("Generator.Packet Size (bits)", -1, 0);
    sv->interarrivals_hndl = prim_stat_reg("Generator.Packet Interarrival Time (secs)", -1, 0);
    printf("source_init_end");
}

// Runs before the transition is chosen, so the conditions see the code of the interrupt that
// resumed the process.
void source_read_code_exit(SourceState* sv) { sv->intrpt_code = prim_intrpt_code(); }

void source_generate_enter(SourceState* sv) {
    // Kept in the block because ss_packet_generate records it when this interrupt arrives, before
    // generate is entered again and draws a new value.
    sv->next_intarr_time = oms_dist_outcome(sv->interarrival_dist_ptr);
    sv->next_pk_evh = prim_intrpt_schedule_self(prim_sim_time() + sv->next_intarr_time, SOURCE_CODE_GENERATE);
    printf("source_generate");
}

void source_stop_enter(SourceState* sv) {
    // The handle may be empty or its event already delivered, so it is cancelled only while still
    // valid.
    if (prim_ev_valid(sv->next_pk_evh) == 1) prim_ev_cancel(sv->next_pk_evh);
    printf("source_stop");
}

void source_stat_write_enter(SourceState* sv) {
    printf("2[%s]", sv->interarrival_text);
    printf("str1[%s], mean[%d], str2[%s]", sv->interarrival_name, sv->interarrival_mean, sv->interarrival_word);
    prim_stat_scalar_write("Erlangs", source_erlangs(sv->call_mean, sv->interarrival_mean, sv->cell_nb_scr));
    printf("source_state");
}

bool source_start_cond(SourceState* sv) { return sv->intrpt_code == SOURCE_CODE_START; }
bool source_stop_cond(SourceState* sv) { return sv->intrpt_code == SOURCE_CODE_STOP; }
bool source_generate_cond(SourceState* sv) { return sv->intrpt_code == SOURCE_CODE_GENERATE; }
// Tests the interrupt type, not the stored code, since the end of simulation is not one of this
// model's self-interrupts.
bool source_end_sim_cond(SourceState*) { return prim_intrpt_type() == PRIM_INTRPT_ENDSIM; }
