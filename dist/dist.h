/* Distribution support: the operations every model library exports under
 * these undecorated names. Each library has its own cache.
 *
 * Models call oms_dist_load_from_string once per attribute at process
 * initialisation and oms_dist_outcome at each draw; they never destroy a
 * handle. A null result means the loader has already ended the run with
 * prim_sim_end, and the kernel runs no further event.
 */
#ifndef CELLSIM_DIST_DIST_H
#define CELLSIM_DIST_DIST_H

#include "dist/dist_handle.h"

#define OMS_DIST_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Loading (text form, cache, scripted files) ------------------------- */

/* "name (first, second)", "name", "scripted path" or "unset" (refused). */
OMS_DIST_API DistHandle* oms_dist_load_from_string(const char* spec);
/* The same, with the first argument multiplied by scale. */
OMS_DIST_API DistHandle* oms_dist_scaled_load_from_string(const char* spec, double scale);
/* Through the cache: equal name and arguments share one handle. */
OMS_DIST_API DistHandle* oms_dist_load(const char* name, double first, double second);
/* A new handle replaying the entries of a data file; never cached. */
OMS_DIST_API DistHandle* oms_dist_load_from_file(const char* name, const char* path);
OMS_DIST_API double oms_dist_outcome(DistHandle* handle);
OMS_DIST_API double oms_dist_scripted_file_outcome(DistHandle* handle, int32_t* next_index);
/* Gives up one holder; the last releases the handle. */
OMS_DIST_API void oms_dist_destroy(DistHandle* handle);
/* Up to two numbers from text (split in place at ", :;") into first, second. */
OMS_DIST_API void oms_dist_parameters_get(char* text, double* first, double* second);

/* ---- Sampling procedures (uniform numbers from prim_dist_uniform) ------- */

OMS_DIST_API void oms_dist_lognormal_parameters_get(double mean, double variance, double* mu, double* sigma);
OMS_DIST_API double oms_dist_lognormal_from_normal_outcome(double x);
OMS_DIST_API double oms_dist_normal_box_mueller_outcome(double mean, double deviation);
OMS_DIST_API double oms_dist_exponential_outcome(double mean);
OMS_DIST_API double oms_dist_pareto_outcome(double a, double b);
OMS_DIST_API double oms_dist_smoothed_pareto_outcome(double a, double b);
OMS_DIST_API double oms_dist_smoothed_pareto_first_outcome(double a, double b);

/* ---- Moments, from the name and the two arguments ----------------------- */

OMS_DIST_API double oms_dist_mean_compute(DistHandle* handle);
OMS_DIST_API double oms_dist_variance_compute(DistHandle* handle);

#ifdef __cplusplus
}
#endif

#endif
