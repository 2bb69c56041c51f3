/*
 * Looks up packet formats and fields by name, and recycles packet records behind handles that go
 * stale. Destroyed records join the tail of a free list and create takes from its head, so the one
 * freed longest ago is reused first. A record keeps its slot but gets a new id at each creation;
 * the handle joins the two.
 */
#include "core/packet_pool.h"

#include <cstring>

#include "core/field_names.h"

namespace cellsim::core {

PacketFormats::PacketFormats(const std::vector<PacketFormat>& formats) : formats_(formats) {
    // Every declared name is resolved before count() is read, because that count fixes the row
    // width of the table below.
    for (const PacketFormat& f : formats_)
        for (const FieldDecl& d : f.fields) field_names::resolve(d.name.c_str());
    by_number_width_ = field_names::count();
    for (int32_t id = 0; id < by_number_width_; ++id) number_names_.push_back(field_names::name(id));
    by_number_.assign(formats_.size() * static_cast<size_t>(by_number_width_), -1);
    for (size_t f = 0; f < formats_.size(); ++f)
        for (size_t i = 0; i < formats_[f].fields.size(); ++i) {
            // One row per format, one column per name number: with a width of 10, format 2 and
            // number 3 meet at index 23. A cell left at -1 means the format lacks that name.
            int32_t& at = by_number_[f * static_cast<size_t>(by_number_width_) +
                                     static_cast<size_t>(field_names::resolve(formats_[f].fields[i].name.c_str()))];
            if (at < 0) at = static_cast<int32_t>(i);  // a repeated name: the first, as by name
        }
}

int PacketFormats::find(const char* name) const {
    for (size_t i = 0; i < formats_.size(); ++i)
        if (formats_[i].name == name) return static_cast<int>(i);
    return -1;
}

int PacketFormats::field_index(int fmt, const char* field) const {
    const std::vector<FieldDecl>& fields = formats_[fmt].fields;
    for (size_t i = 0; i < fields.size(); ++i)
        if (std::strcmp(fields[i].name.c_str(), field) == 0) return static_cast<int>(i);
    return -1;
}

KernelPacket* PacketPool::create(int format, size_t field_count, int size_bits, int process) {
    KernelPacket* pk;
    if (free_head_ != nullptr) {
        pk = free_head_;
        free_head_ = pk->next;
        if (free_head_ == nullptr) free_tail_ = nullptr;
    } else {
        pk = &storage_.emplace_back();
        pk->slot = static_cast<uint32_t>(slots_.size());
        slots_.push_back(pk);
    }
    const uint32_t id = static_cast<uint32_t>(created_);
    // Slot plus one keeps the first handle from being 0, the null value: id 0 in slot 0 gives 1.
    pk->handle = uint64_t{id} << 32 | (uint64_t{pk->slot} + 1);
    pk->alive = true;
    pk->place = PacketPlace::Owned;
    pk->id = static_cast<int32_t>(id);
    pk->format = format;
    pk->size_bits = size_bits;
    pk->process = process;
    pk->index = -1;
    pk->next = nullptr;
    pk->fields.assign(field_count, FieldValue{0});  // keeps its capacity
    ++created_;
    return pk;
}

void PacketPool::destroy(KernelPacket* pk) {
    // The record's id is left in place, since why compares against it after destruction.
    pk->handle = 0;
    pk->alive = false;
    pk->next = nullptr;
    if (free_tail_ != nullptr) free_tail_->next = pk;
    else free_head_ = pk;
    free_tail_ = pk;
    ++destroyed_;
}

// A slot's packets have increasing ids: a handle naming an id above the
// slot's latest was never made there.
HandleFault PacketPool::why(Packet h) const {
    const uint64_t bits = h.value;
    if (bits == 0) return {HandleFault::Null, -1};
    // A low half of 0 wraps to the largest 32-bit value, which the range test below rejects.
    const uint32_t slot = static_cast<uint32_t>(bits) - 1u;
    const uint32_t id = static_cast<uint32_t>(bits >> 32);
    if (slot >= slots_.size() || id > static_cast<uint32_t>(slots_[slot]->id) || id >= created_)
        return {HandleFault::NotAPacket, -1};
    return {HandleFault::Destroyed, static_cast<int32_t>(id)};
}

}  // namespace cellsim::core
