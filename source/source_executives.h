// The call source's executives and conditions, shared by the process
// models of both libraries (source_model.h arranges them in states).
#ifndef CELLSIM_SOURCE_SOURCE_EXECUTIVES_H
#define CELLSIM_SOURCE_SOURCE_EXECUTIVES_H

#include "source/source_state.h"

// Self-interrupt codes.
enum { SOURCE_CODE_START = 0, SOURCE_CODE_GENERATE = 1, SOURCE_CODE_STOP = 2 };

void source_init_enter(SourceState* sv);        // attributes, distributions, checks, scheduling
void source_read_code_exit(SourceState* sv);    // exit of init and generate
void source_generate_enter(SourceState* sv);    // draws and schedules the next call
void source_stop_enter(SourceState* sv);        // cancels a pending call
void source_stat_write_enter(SourceState* sv);  // "Erlangs"

bool source_start_cond(SourceState* sv);     // START: code 0
bool source_stop_cond(SourceState* sv);      // DISABLED, STOP: code 2
bool source_generate_cond(SourceState* sv);  // PACKET_GENERATE: code 1
bool source_end_sim_cond(SourceState* sv);   // END_SIM: interrupt type 9

// "Erlangs": call_mean / interarrival_mean / cells, in double.
double source_erlangs(int call_mean, int interarrival_mean, int cells);

#endif
