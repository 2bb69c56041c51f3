// What a pending event carries, whichever event set holds it.
#ifndef CELLSIM_CORE_EVENT_PAYLOAD_H
#define CELLSIM_CORE_EVENT_PAYLOAD_H

#include <cstdint>

#include "kernel/api/kernel_api.h"

namespace cellsim::core {

struct KernelPacket;

enum class EventKind : uint8_t {
    Self,       // self interrupt of `process` with `code`
    Procedure,  // procedure(argument, code) with `process` current
    Arrival,    // `packet` arrives at input `stream` of `process`
};

struct EventPayload {
    EventKind kind = EventKind::Self;
    int32_t process = -1;
    int32_t code = 0;
    int32_t stream = -1;
    PrimProcedure procedure = nullptr;
    void* argument = nullptr;
    KernelPacket* packet = nullptr;
};

}  // namespace cellsim::core

#endif
