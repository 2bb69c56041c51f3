// Packets, their fields, streams and subqueues. Every handle a model passes
// is checked before use: a bad one is a simulation error, never a wild
// read or write.
#include <string_view>
#include <type_traits>

#include <fmt/core.h>

#include "core/field_names.h"
#include "core/run.h"

namespace cellsim::core {

namespace {
// The article is part of the text because field_index puts it straight into a sentence, as in "is
// an int, not a double".
const char* type_name(FieldType t) { return t == FieldType::Int ? "an int" : "a double"; }
}  // namespace

// The hot path is PacketPool::find; only a handle it refuses comes here.
void Run::refuse_packet(Packet p, const char* op) {
    // Every case goes through report_error, so a bad handle also stops the run. The packet's id is
    // printed only for a destroyed packet; the other two faults name no packet.
    const HandleFault f = pool_.why(p);
    switch (f.kind) {
        case HandleFault::Null: report_error(fmt::format("{}: null is not a packet", op)); break;
        case HandleFault::NotAPacket: report_error(fmt::format("{}: the handle is not a packet", op)); break;
        case HandleFault::Destroyed:
            // op is a C string, so it is wrapped to compare its text; a plain == would compare
            // addresses.
            if (std::string_view(op) == "prim_pk_destroy")
                report_error(fmt::format("{}: packet {} destroyed twice", op, f.id));
            else report_error(fmt::format("{}: packet {} was already destroyed", op, f.id));
            break;
    }
}

// Sending, inserting or destroying a packet that sits in a subqueue or an
// input stream would leave a dangling entry there.
bool Run::owned(KernelPacket* pk, const char* op) {
    if (pk->place == PacketPlace::Owned) return true;
    report_error(fmt::format("{}: packet {} is {}; take it out first", op, pk->id, place_of(*pk)));
    return false;
}

// Format -1 with no fields marks the packet as unformatted, which field_index later tests before
// it looks up any format. The running process becomes the owner, so there must be one.
Packet Run::pk_create(int size_bits) {
    if (current_ == nullptr) {
        report_error("prim_pk_create called outside a process");
        return Packet{};
    }
    return PacketPool::handle(pool_.create(-1, 0, size_bits, current_->index));
}

Packet Run::pk_create_fmt(const char* format) {
    if (current_ == nullptr) {
        report_error("prim_pk_create_fmt called outside a process");
        return Packet{};
    }
    // A null name takes the same way out as an unknown one: f is -1 and the message prints
    // "(null)".
    const int f = format != nullptr ? formats_.find(format) : -1;
    if (f < 0) {
        report_error(
            fmt::format("prim_pk_create_fmt: unknown packet format \"{}\"", format != nullptr ? format : "(null)"));
        return Packet{};
    }
    return PacketPool::handle(pool_.create(f, formats_.at(f).fields.size(), 0, current_->index));
}

// Turns a field name into its position in the packet's format, which is also its position in
// pk->fields. A return of -1 means the error has already been reported, so callers just pass the
// failure on. The format test must come before formats_.at, since an unformatted packet carries -1
// there.
int Run::field_index(KernelPacket* pk, const char* field, FieldType type, const char* op) {
    if (field == nullptr) {
        report_error(fmt::format("{}: null field name (packet {})", op, pk->id));
        return -1;
    }
    if (pk->format < 0) {
        report_error(fmt::format("{}: packet {} is unformatted and has no field \"{}\"", op, pk->id, field));
        return -1;
    }
    const PacketFormat& f = formats_.at(pk->format);
    const int i = formats_.field_index(pk->format, field);
    if (i < 0) {
        report_error(fmt::format("{}: packet {} (format \"{}\") has no field \"{}\"", op, pk->id, f.name, field));
        return -1;
    }
    // Types must match exactly, with no conversion: the value lives in either the integer or the
    // real member, and using the wrong one would misread it. Setting an int on a double field is
    // therefore an error.
    if (f.fields[i].type != type) {
        report_error(fmt::format("{}: field \"{}\" of packet {} (format \"{}\") is {}, not {}", op, field, pk->id,
                                 f.name, type_name(f.fields[i].type), type_name(type)));
        return -1;
    }
    return i;
}

// A field number that finds no field of the right type: the error the
// field's name would have earned.
int Run::refuse_field(KernelPacket* pk, int32_t field, FieldType type, const char* op) {
    const std::string name = field_names::name(field);
    if (name.empty()) {
        report_error(fmt::format("{}: field number {} is no resolved field name (packet {})", op, field, pk->id));
        return -1;
    }
    // The lookup starts again from the name, so its result is passed on as it is, whether an index
    // or -1 with the error reported.
    return field_index(pk, name.c_str(), type, op);
}

// One body for the field calls, by name or by number, int or double.
template <class Field, class T>
int Run::set_field(Packet p, Field field, T value) {
    // The value's C++ type decides both the field type asked for and the member written below, so
    // the check and the store cannot disagree.
    constexpr bool dbl = std::is_same_v<T, double>;
    KernelPacket* pk = checked_packet(p, "prim_pk_nfd_set");
    const int i = pk != nullptr ? field_index(pk, field, dbl ? FieldType::Double : FieldType::Int, "prim_pk_nfd_set")
                                : -1;
    if (i < 0) return -1;
    if constexpr (dbl) pk->fields[i].real = value;
    else pk->fields[i].integer = value;
    return 0;
}

// On failure the caller's variable is set to 0 as well as -1 being returned, so a model that
// ignores the return code still reads a defined value. The packet and field are checked before the
// null test on value, so their errors are reported even when there is nowhere to store the result.
template <class Field, class T>
int Run::get_field(Packet p, Field field, T* value) {
    constexpr bool dbl = std::is_same_v<T, double>;
    KernelPacket* pk = checked_packet(p, "prim_pk_nfd_get");
    const int i = pk != nullptr ? field_index(pk, field, dbl ? FieldType::Double : FieldType::Int, "prim_pk_nfd_get")
                                : -1;
    if (value == nullptr) return -1;
    if constexpr (dbl) *value = i < 0 ? 0.0 : pk->fields[i].real;
    else *value = i < 0 ? 0 : static_cast<int>(pk->fields[i].integer);
    return i < 0 ? -1 : 0;
}

// Overload resolution does the work in these eight: the value's type picks int or double, and the
// field's type picks lookup by name or by number.
int Run::pk_set_int(Packet p, const char* field, int value) { return set_field(p, field, value); }
int Run::pk_set_dbl(Packet p, const char* field, double value) { return set_field(p, field, value); }
int Run::pk_get_int(Packet p, const char* field, int* value) { return get_field(p, field, value); }
int Run::pk_get_dbl(Packet p, const char* field, double* value) { return get_field(p, field, value); }
int Run::pk_set_int(Packet p, int32_t field, int value) { return set_field(p, field, value); }
int Run::pk_set_dbl(Packet p, int32_t field, double value) { return set_field(p, field, value); }
int Run::pk_get_int(Packet p, int32_t field, int* value) { return get_field(p, field, value); }
int Run::pk_get_dbl(Packet p, int32_t field, double* value) { return get_field(p, field, value); }

int Run::pk_id(Packet p) {
    KernelPacket* pk = checked_packet(p, "prim_pk_id");
    return pk != nullptr ? pk->id : -1;
}

// Nothing is changed until every check has passed, so a refused packet stays with its sender. Once
// sent it is no longer Owned, and a second send or a destroy by the old owner is refused.
void Run::pk_send(Packet p, int out_stream) {
    KernelPacket* pk = checked_packet(p, "prim_pk_send");
    if (pk == nullptr || current_ == nullptr || !owned(pk, "prim_pk_send")) return;
    // The range tests come first because the last test indexes outputs; a port with a negative
    // dest exists but leads nowhere.
    if (out_stream < 0 || static_cast<size_t>(out_stream) >= current_->outputs.size() ||
        current_->outputs[out_stream].dest < 0) {
        report_error(fmt::format("prim_pk_send: output stream {} of {} is not connected (packet {})", out_stream,
                                 current_->path, pk->id));
        return;
    }
    OutputPort& out = current_->outputs[out_stream];
    // Counted on sending, so packets still in transit when the run ends are included.
    ++out.sent;
    const double delay = out.link >= 0 ? link_delay(out.link) : 0.0;
    // For a packet in transit, process and index name the destination, which is what place_of
    // prints.
    pk->place = PacketPlace::InTransit;
    pk->process = out.dest;
    pk->index = out.dest_stream;
    EventPayload ev;
    ev.kind = EventKind::Arrival;
    ev.process = out.dest;
    ev.stream = out.dest_stream;
    ev.packet = pk;
    // A port without a link has delay 0, yet the packet still arrives through an event and not
    // inside this call. With a delay of 0.5 at time 2.0 it arrives at 2.5.
    events_.schedule(now_ + delay, ev);
}

// A stream number out of range gives an empty handle without an error. A packet taken out belongs
// to the running process, and index -1 says it sits in no stream or subqueue.
Packet Run::pk_get(int in_stream) {
    if (current_ == nullptr || in_stream < 0 || static_cast<size_t>(in_stream) >= current_->inputs.size())
        return Packet{};
    KernelPacket* pk = current_->inputs[in_stream].pop();
    if (pk != nullptr) {
        pk->place = PacketPlace::Owned;
        pk->process = current_->index;
        pk->index = -1;
    }
    return PacketPool::handle(pk);
}

void Run::pk_destroy(Packet p) {
    KernelPacket* pk = checked_packet(p, "prim_pk_destroy");
    // The ownership check also covers packets in transit, whose arrival event holds a raw pointer
    // to them.
    if (pk == nullptr || !owned(pk, "prim_pk_destroy")) return;
    pool_.destroy(pk);
}

// ---- Subqueues of the running module -----------------------------------------

Subqueue* Run::subqueue(int subq, const char* op) {
    // Null has two meanings here: outside a process the error is reported at once, while a bad
    // number is left to the caller. Callers that report it test current_ first, so one mistake
    // gives one error.
    if (current_ == nullptr) {
        report_error(fmt::format("{} called outside a process", op));
        return nullptr;
    }
    if (subq < 0 || static_cast<size_t>(subq) >= current_->subqueues.size()) return nullptr;
    return &current_->subqueues[subq];
}

int Run::subq_count() {
    if (current_ == nullptr) {
        report_error("prim_subq_count called outside a process");
        return 0;
    }
    return static_cast<int>(current_->subqueues.size());
}

double Run::subq_stat(int subq, int stat) {
    Subqueue* q = subqueue(subq, "prim_subq_stat");
    if (q == nullptr) {
        if (current_ != nullptr)
            report_error(fmt::format("prim_subq_stat: {} has no subqueue {}", current_->path, subq));
        return 0.0;
    }
    if (stat != 0) {
        report_error(fmt::format("prim_subq_stat: statistic {} is not kept (0 is the packet count)", stat));
        return 0.0;
    }
    return static_cast<double>(q->size());
}

// The packet stays in the subqueue and keeps its place, so it cannot be sent or destroyed until
// subq_remove takes it out. A bad subqueue number or position gives an empty handle, not an error.
Packet Run::subq_access(int subq, int pos) {
    Subqueue* q = subqueue(subq, "prim_subq_pk_access");
    if (q == nullptr || pos < 0 || static_cast<size_t>(pos) >= q->size()) return Packet{};
    return PacketPool::handle(q->at(static_cast<size_t>(pos)));
}

Packet Run::subq_remove(int subq, int pos) {
    Subqueue* q = subqueue(subq, "prim_subq_pk_remove");
    if (q == nullptr || pos < 0 || static_cast<size_t>(pos) >= q->size()) return Packet{};
    KernelPacket* pk = q->remove(static_cast<size_t>(pos), now_);
    // Compares event counts, not times: a packet inserted during event 42 counts if it is removed
    // while 42 is still being handled, but not during event 43, even at the same simulation time.
    if (pk->inserted_in_event == delivered_) q->count_removed_at_once();
    pk->place = PacketPlace::Owned;
    pk->process = current_->index;
    pk->index = -1;
    return PacketPool::handle(pk);
}

// Returns 0 when inserted, 1 when the subqueue is full and -1 after an error. A negative capacity
// means no limit.
int Run::subq_insert(int subq, Packet p, int pos) {
    Subqueue* q = subqueue(subq, "prim_subq_pk_insert");
    if (q == nullptr) {
        if (current_ != nullptr)
            report_error(fmt::format("prim_subq_pk_insert: {} has no subqueue {}", current_->path, subq));
        return -1;
    }
    KernelPacket* pk = checked_packet(p, "prim_subq_pk_insert");
    if (pk == nullptr || !owned(pk, "prim_subq_pk_insert")) return -1;
    // Position -1 appends, and so does a position equal to the size: with 3 packets, -1 and 0 to 3
    // are accepted and 4 is an error. This comes before the capacity test, so a bad position is
    // reported even when the subqueue is full.
    if (pos != -1 && (pos < 0 || static_cast<size_t>(pos) > q->size())) {
        report_error(
            fmt::format("prim_subq_pk_insert: position {} is outside subqueue {} (size {})", pos, subq, q->size()));
        return -1;
    }
    // At capacity: refused, the caller keeps the packet.
    if (current_->subqueue_capacity >= 0 && q->size() >= static_cast<size_t>(current_->subqueue_capacity)) return 1;
    q->insert(pos == -1 ? q->size() : static_cast<size_t>(pos), pk, now_);
    q->count_insert();
    // Remembered for subq_remove, which compares it with the event count at removal.
    pk->inserted_in_event = delivered_;
    pk->place = PacketPlace::Subqueue;
    pk->process = current_->index;
    pk->index = subq;
    return 0;
}

}  // namespace cellsim::core
