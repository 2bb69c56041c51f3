// The cell controller's executives and conditions, shared by the process
// models of both libraries (tarq/tarq_queue_model.cc describes TARQ_queue):
//   init   (forced)    queue_init_enter
//   simul  (unforced)  exit: the conditions below
//   dring  (forced)    queue_new_call_enter
//   stop   (forced)    queue_end_of_run_enter
#ifndef CELLSIM_CELLCTL_QUEUE_EXECUTIVES_H
#define CELLSIM_CELLCTL_QUEUE_EXECUTIVES_H

// Attribute texts are read into buffers of this size, bounded by it.
#define QUEUE_ATTR_TEXT_SIZE 256

struct CellctlVariant;

// Reads the attributes, loads "Handover Time", resets the counters and
// cell_users, registers the statistic and seeds the neighbour generator.
void queue_init_enter(const CellctlVariant& v);

// Takes the arriving call, places it in a random cell and admits or drops it.
void queue_new_call_enter(const CellctlVariant& v);

// Writes the eleven end-of-run scalars.
void queue_end_of_run_enter(const CellctlVariant& v);

int queue_new_call_cond(void);  // NEW_CALL: a packet arrived on a stream
int queue_end_sim_cond(void);   // END_SIM: end of the simulation

// The grid side a "Network Grid Size" value gives: outside 1..16, 3.
int queue_grid_size(int attribute_value);

#endif
