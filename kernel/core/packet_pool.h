// Packets: a pool of kernel packets reused through a free list, so steady
// state allocates nothing (a recycled packet keeps its field storage).
//
// A `Packet` handed to a model is the address of a KernelPacket, which stays
// valid for the whole run: packets are never freed before the pool is.
// A destroyed packet is marked dead, so a second destroy or any later use
// is detected as long as its storage has not been handed out again; the
// free list is first in, first out, so that takes as long as possible.
#ifndef CELLSIM_CORE_PACKET_POOL_H
#define CELLSIM_CORE_PACKET_POOL_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cellsim/scenario.h"

namespace cellsim::core {

// Where a live packet is, for ownership checks and the end-of-run report.
enum class PacketPlace : uint8_t {
    Owned,      // held by process `process`
    InTransit,  // travelling to input `index` of process `process`
    Input,      // waiting in input stream `index` of process `process`
    Subqueue,   // in subqueue `index` of process `process`
};

union FieldValue {
    int64_t i;
    double d;
};

struct KernelPacket {
    static constexpr uint32_t magic_value = 0x9ac4e7u;
    uint32_t magic = magic_value;
    bool alive = false;
    PacketPlace place = PacketPlace::Owned;
    int32_t id = -1;
    int32_t format = -1;      // index into the run's formats; -1 unformatted
    int32_t size_bits = 0;
    int32_t process = -1;
    int32_t index = -1;
    KernelPacket* next = nullptr;  // free list, or an input stream's queue
    std::vector<FieldValue> fields;  // one per declared field, in order
};

// The packet formats of a run, with their field look-up.
class PacketFormats {
public:
    explicit PacketFormats(const std::vector<PacketFormat>& formats) : formats_(formats) {}

    int find(const char* name) const;  // -1 when unknown
    const PacketFormat& at(int i) const { return formats_[i]; }
    size_t size() const { return formats_.size(); }

    // Index of `field` in format `fmt`, -1 when the format lacks it.
    // Formats have a handful of fields: a linear scan is the fast path.
    int field_index(int fmt, const char* field) const;

private:
    std::vector<PacketFormat> formats_;
};

class PacketPool {
public:
    PacketPool() = default;
    PacketPool(const PacketPool&) = delete;
    PacketPool& operator=(const PacketPool&) = delete;

    // A live packet owned by `process`, fields zero, id next in the run.
    KernelPacket* create(int format, size_t field_count, int size_bits, int process);
    void destroy(KernelPacket* pk);

    // True for the address of a packet of this pool (live or dead); only
    // packets are handed out, so a magic word check suffices.
    static bool looks_like_packet(const void* p) {
        return p != nullptr && static_cast<const KernelPacket*>(p)->magic == KernelPacket::magic_value;
    }

    uint64_t created() const { return created_; }
    uint64_t destroyed() const { return destroyed_; }
    uint64_t alive() const { return created_ - destroyed_; }

    template <class F>
    void for_each_alive(F&& f) const {
        for (const KernelPacket& p : storage_)
            if (p.alive) f(p);
    }

private:
    std::deque<KernelPacket> storage_;  // stable addresses
    KernelPacket* free_head_ = nullptr;
    KernelPacket* free_tail_ = nullptr;
    uint64_t created_ = 0;
    uint64_t destroyed_ = 0;
};

}  // namespace cellsim::core

#endif
