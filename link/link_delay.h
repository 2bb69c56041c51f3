/* Link pipeline stages: the propagation delay of a point-to-point link
 * from the positions of the two nodes it joins, computed at the first call
 * and stored in the link's "delay" attribute, which holds the marker
 * LINK_DELAY_NOT_COMPUTED until then. Exported by both model libraries. */
#ifndef CELLSIM_LINK_LINK_DELAY_H
#define CELLSIM_LINK_LINK_DELAY_H

#include "kernel/api/kernel_api.h"

/* "delay" before the first computation: ten to the fifteenth, exactly. */
#define LINK_DELAY_NOT_COMPUTED 1.0e15

extern "C" {
/* The link's delay: the stored one, or distance / "Propagation Speed". */
__attribute__((visibility("default"))) double link_delay(ObjId link);
/* The same; also writes the distance between the end nodes to *distance,
 * or 0.0 when the stored delay is returned. */
__attribute__((visibility("default"))) double xdsl_link_delay(ObjId link, double* distance);
}

#endif
