/* Loaded with LD_PRELOAD by bench/campaign/scale.sh: the process that
   starts with CELLSIM_PARENT_USAGE=FILE in its environment (the sweep, or
   `results`, `report`, ...) writes its own CPU seconds (user + system, all
   its threads) and its peak resident memory (KB) to FILE as it exits:
   "cpu_s peak_kb". The variable is taken out of the environment at once,
   so the workers it starts write nothing. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

static char out_path[4096];

static void write_usage(void) {
    struct rusage u;
    if (getrusage(RUSAGE_SELF, &u) != 0) return;
    FILE* f = fopen(out_path, "w");
    if (!f) return;
    double cpu = (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
                 u.ru_stime.tv_usec / 1e6;
    fprintf(f, "%.6f %ld\n", cpu, u.ru_maxrss);
    fclose(f);
}

__attribute__((constructor)) static void take_variable(void) {
    const char* p = getenv("CELLSIM_PARENT_USAGE");
    if (!p || strlen(p) >= sizeof out_path) return;
    strcpy(out_path, p);
    unsetenv("CELLSIM_PARENT_USAGE");
    unsetenv("LD_PRELOAD");
    atexit(write_usage);
}
