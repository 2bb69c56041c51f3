/*
 * Holds the per-cell call counters, zero at load as static storage.
 */
#include "cellctl/cell_users.h"

int cell_users[CELL_USERS_SIZE];
