// One process of a run: a module of the scenario, the model that runs it,
// its state block, its streams and its subqueues.
#ifndef CELLSIM_CORE_PROCESS_H
#define CELLSIM_CORE_PROCESS_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/library_loader.h"
#include "core/packet_pool.h"
#include "core/subqueue.h"
#include "kernel/api/kernel_api.h"

namespace cellsim::core {

// An input stream: the packets that arrived and were not taken yet, first
// in, first out, chained through KernelPacket::next (no allocation).
struct InputPort {
    KernelPacket* head = nullptr;
    KernelPacket* tail = nullptr;
    uint64_t received = 0;
    uint64_t received_before_window = 0;  // at the warm-up
    bool connected = false;

    void push(KernelPacket* pk) {
        pk->next = nullptr;
        if (tail != nullptr) tail->next = pk;
        else head = pk;
        tail = pk;
    }
    KernelPacket* pop() {
        KernelPacket* pk = head;
        if (pk != nullptr) {
            head = pk->next;
            if (head == nullptr) tail = nullptr;
            pk->next = nullptr;
        }
        return pk;
    }
};

struct OutputPort {
    int dest = -1;  // process index; -1 when not connected
    int dest_stream = -1;
    int link = -1;  // link index when the stream crosses nodes
    uint64_t sent = 0;
    uint64_t sent_before_window = 0;
};

struct Process {
    int index = -1;
    ObjId obj = -1;
    std::string path;  // "node.module"
    std::string model;
    ModelEntryPoints entry;
    void* block = nullptr;
    bool created = false;  // init returned -1
    bool trace_inhibited = false;
    std::vector<InputPort> inputs;
    std::vector<OutputPort> outputs;
    std::vector<Subqueue> subqueues;
    int64_t subqueue_capacity = -1;
    // Interrupts this process scheduled at the current time, counted while
    // time stands at `same_instant_time` (Run::same_instant_bound).
    double same_instant_time = -1.0;
    uint32_t same_instant_count = 0;
    // The last kernel distribution it drew a delay from that does not move
    // time on from the current instant (0, or too small to add to it).
    const KernelDistribution* still_draw = nullptr;
};

}  // namespace cellsim::core

#endif
