/* DistHandle: one loaded distribution.
 *
 * Created by the loaders (dist.h), shared through the library's
 * cache when parametric, released by oms_dist_destroy. Models hold it as an
 * opaque pointer and only pass it to oms_dist_outcome.
 */
#ifndef CELLSIM_DIST_DIST_HANDLE_H
#define CELLSIM_DIST_DIST_HANDLE_H

#include <stdint.h>

#include "kernel/api/kernel_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Room for the name: 63 characters and the terminator. Longer names are
 * refused by the loaders rather than cut, so two names never share one. */
#define DIST_NAME_SIZE 64

typedef struct DistHandle DistHandle;

/* Outcome procedures: a file-backed handle's takes the handle and the
 * address of its next index, the Pareto procedures take the two arguments. */
typedef double (*DistFileOutcomeProc)(DistHandle* handle, int32_t* next_index);
typedef double (*DistArgsOutcomeProc)(double first, double second);

struct DistHandle {
    char name[DIST_NAME_SIZE];    /* "scripted" for a handle read from a file */
    KernelDist kernel_dist;       /* null when the kernel does not serve the name */
    union {                       /* used only while kernel_dist is null */
        DistFileOutcomeProc file; /* file-backed: oms_dist_scripted_file_outcome */
        DistArgsOutcomeProc args; /* "oms_pareto", "smoothed pareto" */
    } outcome;
    union {
        struct {            /* handle read from a file */
            double* values; /* one per file entry, in file order; owned */
            int32_t value_count;
            int32_t next_index; /* starts at 0 */
            char* path;         /* the file as given, for error lines; owned */
        } file;
        struct { /* any other handle, as passed to the loader */
            double first;
            double second;
        } args;
    } u;
    int32_t reference_count; /* holders; 1 at creation */
};

#ifdef __cplusplus
}
#endif

#endif
