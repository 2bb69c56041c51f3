// cell_users: admitted calls active per cell, one table per library.
//
// Only counted, never read for a decision: new calls and handovers admitted
// add 1 at their cell, ended calls and calls handed over out subtract 1.
#ifndef CELLSIM_CELLCTL_CELL_USERS_H
#define CELLSIM_CELLCTL_CELL_USERS_H

#define CELL_USERS_SIZE 256

extern int cell_users[CELL_USERS_SIZE];

#endif
