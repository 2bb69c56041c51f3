// Packets: a pool of kernel packets reused through a free list, so steady
// state allocates nothing (a recycled packet keeps its field storage).
//
// A `Packet` handed to a model is a number (its `value`): the low 32
// bits are the pool slot + 1 (so null is never a packet), the high 32 bits
// the id of the packet created in that slot. Ids are unique in a run, so a
// slot's handle changes every time the slot is reused: a handle kept after
// its packet was destroyed never finds the packet that took its storage,
// and the error can name the packet the handle was for. Handles depend
// only on the order of creates and destroys, never on where the heap put
// the storage, so they are the same in every run of a scenario and seed.
// (Ids repeat only after 2^32 packets, far beyond any run's handle life.)
#ifndef CELLSIM_CORE_PACKET_POOL_H
#define CELLSIM_CORE_PACKET_POOL_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cellsim/scenario.h"
#include "kernel/api/kernel_api.h"

namespace cellsim::core {

static_assert(sizeof(Packet) == sizeof(uint64_t), "a packet handle carries a slot and an id");

// Where a live packet is, for ownership checks and the end-of-run report.
enum class PacketPlace : uint8_t {
    Owned,      // held by process `process`
    InTransit,  // travelling to input `index` of process `process`
    Input,      // waiting in input stream `index` of process `process`
    Subqueue,   // in subqueue `index` of process `process`
};

// A field's value, read as its declared type (FieldType).
union FieldValue {
    int64_t integer;
    double real;
};

struct KernelPacket {
    uint64_t handle = 0;  // the live packet's handle bits; 0 once destroyed
    uint32_t slot = 0;    // its place in the pool, for the handle
    bool alive = false;
    PacketPlace place = PacketPlace::Owned;
    int32_t id = -1;
    int32_t format = -1;  // index into the run's formats; -1 unformatted
    int32_t size_bits = 0;
    int32_t process = -1;
    int32_t index = -1;
    uint64_t inserted_in_event = 0;  // the event that last put it into a subqueue
    KernelPacket* next = nullptr;    // free list, or an input stream's queue
    std::vector<FieldValue> fields;  // one per declared field, in order
};

// The packet formats of a run, with their field look-up by name and by
// resolved number (core/field_names.h).
class PacketFormats {
public:
    explicit PacketFormats(const std::vector<PacketFormat>& formats);

    int find(const char* name) const;  // -1 when unknown
    const PacketFormat& at(int i) const { return formats_[i]; }
    size_t size() const { return formats_.size(); }

    // Index of `field` in format `fmt`, -1 when the format lacks it.
    // Formats have a handful of fields: a linear scan is the fast path.
    int field_index(int fmt, const char* field) const;

    // The same for a field name's number: -1 when the format lacks the
    // name, or when no name has that number.
    int field_index(int fmt, int32_t field_id) const {
        if (field_id < 0 || field_id >= by_number_width_) return -1;
        if (by_name_) [[unlikely]]
            return field_index(fmt, number_names_[static_cast<size_t>(field_id)].c_str());
        return by_number_[static_cast<size_t>(fmt) * static_cast<size_t>(by_number_width_) +
                          static_cast<size_t>(field_id)];
    }
    // For benchmarks (RunOptions::fields_by_name).
    void look_up_by_name(bool on) { by_name_ = on; }

private:
    std::vector<PacketFormat> formats_;
    // Every field name of every format was resolved when the run began, so
    // each has a number below the width; a number at or above it names no
    // field of this run. Row `fmt`, column number: the field index or -1.
    int32_t by_number_width_ = 0;
    std::vector<int32_t> by_number_;
    bool by_name_ = false;
    std::vector<std::string> number_names_;  // the names numbered below the width
};

// What a handle that finds no live packet stands for (see PacketPool::why).
struct HandleFault {
    enum Kind { Null, NotAPacket, Destroyed } kind;
    int32_t id;  // for Destroyed: the packet the handle was made for
};

class PacketPool {
public:
    PacketPool() = default;
    PacketPool(const PacketPool&) = delete;
    PacketPool& operator=(const PacketPool&) = delete;

    // A live packet owned by `process`, fields zero, id next in the run.
    KernelPacket* create(int format, size_t field_count, int size_bits, int process);
    void destroy(KernelPacket* pk);

    static Packet handle(const KernelPacket* pk) { return pk != nullptr ? Packet{pk->handle} : Packet{}; }

    // The live packet `h` was made for; null for anything else (null, a
    // destroyed packet, a value that never was a handle of this run). One
    // range check, one load, one compare: destroy zeroes the handle word.
    KernelPacket* find(Packet h) const {
        const uint64_t bits = h.value;
        const uint32_t slot = static_cast<uint32_t>(bits) - 1u;  // null wraps out of range
        if (slot >= slots_.size()) [[unlikely]]
            return nullptr;
        KernelPacket* pk = slots_[slot];
        return pk->handle == bits ? pk : nullptr;
    }

    // Why find(h) gave null: for the error a model's bad handle earns.
    HandleFault why(Packet h) const;

    uint64_t created() const { return created_; }
    uint64_t destroyed() const { return destroyed_; }
    uint64_t alive() const { return created_ - destroyed_; }

    template <class F>
    void for_each_alive(F&& f) const {
        for (const KernelPacket& p : storage_)
            if (p.alive) f(p);
    }

private:
    std::deque<KernelPacket> storage_;  // stable addresses, in slot order
    std::vector<KernelPacket*> slots_;  // slot -> storage, for find
    // First in, first out: a slot rests as long as possible before reuse,
    // and reuse order depends only on the order of destroys.
    KernelPacket* free_head_ = nullptr;
    KernelPacket* free_tail_ = nullptr;
    uint64_t created_ = 0;
    uint64_t destroyed_ = 0;
};

}  // namespace cellsim::core

#endif
