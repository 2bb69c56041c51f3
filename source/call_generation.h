// Call generation: one call packet per PACKET_GENERATE transition.
//
// The call packet, formatted form (the packet format named by "Packet
// Format" declares the fields):
//   "remain"    int     the drawn call duration, truncated toward zero
//   "distance"  double  uniform on [10, 10 + span)
//   "service"   int     1 when a draw on [0, 10) exceeds the threshold, else 0
// Unformatted form: a packet of (truncated duration) bits and no fields.
// Draws per call, in order: duration, service, and (formatted) distance.
#ifndef CELLSIM_SOURCE_CALL_GENERATION_H
#define CELLSIM_SOURCE_CALL_GENERATION_H

#include "source/source_variant.h"

// Builds one call from the running source's block as the library's
// variant says, writes the generator statistics and sends the packet on
// output stream 0.
void ss_packet_generate(const SourceVariant& v);

// The service class of a draw u on [0, 10) for a threshold.
inline int call_service_class(double u, double threshold) { return u > threshold ? 1 : 0; }

#endif
