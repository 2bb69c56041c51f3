// Keeping track of calls in the cells' subqueues: finding a call, placing it
// with its timer, and the two timer procedures that end a call or hand it
// over to a neighbouring cell. All run with the cell controller's block
// current (queue_fields()), on the kernel's one thread.
//
// Counting, per cell controller:
//   handover_total  +1 per handover timer fired, +1 more per admitted handover
//   handover_drop   +1 per handover refused by its target cell
//   unknown_drop    +1 per timer that no longer finds its call, +1 per packet
//                   a subqueue refused
#ifndef CELLSIM_CELLCTL_CALL_BOOKKEEPING_H
#define CELLSIM_CELLCTL_CALL_BOOKKEEPING_H

#include "runtime/kernel.h"

// Position (from 0) of the packet with identifier `id` in subqueue q, or -1.
int search_packet(int q, int id);

// Takes the packet with identifier `id` out of subqueue q and destroys it
// (a call the admission test refused); nothing when it is not there.
void drop_packet(int q, int id);

// Arms the call's timer (end or next handover, drawn from "Handover Time")
// and inserts pk at the tail of subqueue `cell`. Returns 0 when the packet
// is stored; -1 when the subqueue refused it, in which case pk has been
// destroyed (and unknown_drop counted) and must not be touched again. The
// timer stays armed either way and later finds nothing.
struct CellctlVariant;
int put_paket(Packet pk, int cell, const CellctlVariant& v);

// Timer procedures (PrimProcedure): `argument` is the CallTimerRec, which
// they release, with the variant put_paket was given. The code is the one
// put_paket scheduled with.
void process_end_call(void* argument, int code);
void process_handover(void* argument, int code);

#endif
