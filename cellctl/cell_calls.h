// The calls of each cell as the admission decisions need them, kept up to
// date as calls enter and leave the cell's subqueue, so a decision does not
// walk the subqueue and read every packet's fields by name.
//
// The subqueues and packets stay the truth. What is kept per cell, in
// subqueue order, is each call's packet id, its "service" and its
// "distance" as single precision (only in a library whose decisions use
// it, CellctlVariant::decides_by_distance; else 0), read once when the call's packet is
// inserted (nothing changes those fields while a packet sits in a
// subqueue); and the number of calls whose service is not 0, also in the
// controller's block (cell_other_calls, for the per-cell series). Every
// insertion at the tail and every removal by position goes through here
// (call_bookkeeping.cc is the only code that inserts or removes).
//
// Decisions and searches use the kept values also under the debugger;
// their trace points and breakpoints are hit as the subqueue's would be.
//
// Check mode (admission_checking(): `cellsim run --check-decisions`)
// compares the kept values of a cell with its subqueue at every decision
// and every search, and ends the run (prim_sim_end) at the first
// difference, naming the cell and the position.
//
// Storage: per cell controller process (looked up by its object id), per
// cell arrays grown to the largest count seen and kept for the next run;
// nothing is allocated in steady state. Simulation thread only.
#ifndef CELLSIM_CELLCTL_CELL_CALLS_H
#define CELLSIM_CELLCTL_CELL_CALLS_H

#include "runtime/kernel.h"

struct CellCalls {
    int n;        // calls in the cell
    int n_other;  // of them, with service != 0
    int capacity;
    int* id;  // packet ids, subqueue order
    int* service;
    float* distance;
};

// The cells of the running cell controller (its block is current).
// Empties `cells` cells at the controller's initialisation; with
// reads_distance each call's "distance" is kept too. `other_calls` (the
// block's cell_other_calls, one int per cell) follows each cell's count of
// other-class calls, for the per-cell series.
void cell_calls_reset(int cells, int reads_distance, int* other_calls);
CellCalls* cell_calls(int cell);

// The packet just inserted at the tail of subqueue `cell`.
void cell_calls_append(int cell, Packet pk);
// The call at subqueue position `pos` was taken out.
void cell_calls_remove(int cell, int pos);
// Position of packet `id` in the cell, or -1.
int cell_calls_find(int cell, int id);

// Check mode: compares the cell's kept values with its subqueue; on a
// difference ends the run and returns 0.
int cell_calls_check(int cell);

#endif
