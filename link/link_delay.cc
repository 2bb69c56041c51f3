#include "link/link_delay.h"

#include <math.h>

#include "runtime/kernel.h"

/* Computes, stores and returns the delay of a link whose "delay" still
 * holds the marker; *distance receives the distance of its end nodes. */
static double compute_delay(ObjId link, double* distance) {
    double speed, x_near, y_near, z_near, x_far, y_far, z_far;
    ObjId far_node = prim_topo_parent(prim_topo_assoc(link, PRIM_TOPO_DIR_OUT, PRIM_TOPO_KIND_RX, 0));
    ObjId near_node = prim_topo_parent(prim_topo_assoc(link, PRIM_TOPO_DIR_IN, PRIM_TOPO_KIND_TX, 0));
    /* The first receiver association can lead back to the near node
     * itself; the second one then names the far node. */
    if (far_node == near_node)
        far_node = prim_topo_parent(prim_topo_assoc(link, PRIM_TOPO_DIR_OUT, PRIM_TOPO_KIND_RX, 1));

    prim_ima_obj_attr_get(link, "Propagation Speed", &speed);
    prim_ima_obj_attr_get(near_node, "geo_x", &x_near);
    prim_ima_obj_attr_get(near_node, "geo_y", &y_near);
    prim_ima_obj_attr_get(near_node, "geo_z", &z_near);
    prim_ima_obj_attr_get(far_node, "geo_x", &x_far);
    prim_ima_obj_attr_get(far_node, "geo_y", &y_far);
    prim_ima_obj_attr_get(far_node, "geo_z", &z_far);

    /* The squares are added in the order x, y, z. */
    *distance = sqrt(pow(fabs(x_near - x_far), 2.0) + pow(fabs(y_near - y_far), 2.0) + pow(fabs(z_near - z_far), 2.0));
    double delay = *distance / speed; /* speed 0: infinity, stored like any other delay */
    prim_ima_obj_attr_set(link, "delay", delay);
    return delay;
}

double xdsl_link_delay(ObjId link, double* distance) {
    double delay;
    prim_ima_obj_attr_get(link, "delay", &delay);
    if (delay != LINK_DELAY_NOT_COMPUTED) {
        *distance = 0.0;
        return delay;
    }
    return compute_delay(link, distance);
}

double link_delay(ObjId link) {
    double distance;
    return xdsl_link_delay(link, &distance);
}
