/* The plug-in ABI is plain C: its header compiles as C (C99), and a
 * packet handle is a value of its own type, 0 for none. */
#include "kernel/api/kernel_api.h"

int abi_header_c_no_packet(Packet pk);
int abi_header_c_no_packet(Packet pk) { return pk.value == 0; }
