// Object attributes and link delays.
#include <cstring>

#include <fmt/core.h>

#include "core/run.h"

namespace cellsim::core {

namespace {

// Ends in one of two ways: 0 with out filled by convert, or -1 after exactly one report_error,
// which also stops the run. The converter returns an empty string for success, otherwise the
// reason, worded to follow the attribute's name in the message. Callers therefore only choose what
// the model's variable gets on failure.
template <class Convert, class T>
int read_attr(Run& run, const Topology& topo, ObjId obj, const char* name, T& out, Convert convert) {
    const SimObject* o = topo.object(obj);
    if (o == nullptr || name == nullptr) {
        run.report_error(o == nullptr ? fmt::format("prim_ima_obj_attr_get: no object {} (attribute \"{}\")", obj,
                                                    name != nullptr ? name : "(null)")
                                      : fmt::format("prim_ima_obj_attr_get: null attribute name (object {})", o->path));
        return -1;
    }
    const Value* v = o->attrs.find(name);
    if (v == nullptr) {
        run.report_error(fmt::format("attribute \"{}\" of {} is not given in the scenario", name, o->path));
        return -1;
    }
    const std::string why = convert(*v, out);
    if (!why.empty()) {
        run.report_error(fmt::format("attribute \"{}\" of {} {}", name, o->path, why));
        return -1;
    }
    return 0;
}

}  // namespace

// Text is fetched as a pointer and then copied into the model's buffer, which ends up terminated
// on failure too. With size 8, a text of 7 characters fits; one of 8 is cut to 7 and the call
// returns -1.
int Run::attr_get_str(ObjId obj, const char* name, char* dest, size_t size) {
    const std::string* text = nullptr;
    const int r = read_attr(*this, topo_, obj, name, text, attr_to_text);
    // Tested after the read, so a missing attribute is reported even without a buffer. Past this
    // line size is at least 1, so size - 1 cannot wrap round.
    if (dest == nullptr || size == 0) return -1;
    const size_t n = r == 0 ? std::min(text->size(), size - 1) : 0;
    if (n > 0) std::memcpy(dest, text->data(), n);
    dest[n] = '\0';
    // A text cut to the model's buffer would be another value: an error.
    if (r == 0 && text->size() > size - 1) {
        report_error(
            fmt::format("attribute \"{}\" of {}: its text of {} characters is longer than the {} the model "
                        "reads",
                        name, topo_.object(obj)->path, text->size(), size - 1));
        return -1;
    }
    return r;
}

int Run::attr_get_int(ObjId obj, const char* name, int* dest) {
    int v = 0;
    const int r = read_attr(*this, topo_, obj, name, v, attr_to_int);
    // Written on failure as well, so the model goes on with 0 and not with whatever its variable
    // held.
    if (dest != nullptr) *dest = r == 0 ? v : 0;
    return r;
}

int Run::attr_get_dbl(ObjId obj, const char* name, double* dest) {
    double v = 0;
    const int r = read_attr(*this, topo_, obj, name, v, attr_to_double);
    if (dest != nullptr) *dest = r == 0 ? v : 0.0;
    return r;
}

int Run::attr_set(ObjId obj, const char* name, double value) {
    SimObject* o = topo_.object(obj);
    if (o == nullptr || name == nullptr) {
        report_error(fmt::format("prim_ima_obj_attr_set: no object {} (attribute \"{}\")", obj,
                                 name != nullptr ? name : "(null)"));
        return -1;
    }
    o->attrs.set(name, value);
    return 0;
}

// The stage's result at each send (stages cache the delay in the link's
// "delay" attribute themselves). Without a stage, the "delay" attribute;
// left at the "not computed" marker it means no delay at all, since no
// stage will ever compute one.
double Run::link_delay(int link) {
    // The index is not checked here: the caller must pass a link that exists, as pk_send does by
    // skipping negative ones.
    const LinkInfo& li = links_[link];
    double d = 0;
    if (li.stage) {
        d = li.stage(li.obj);
    } else if (const Value* v = topo_.object(li.obj)->attrs.find("delay")) {
        const std::string why = attr_to_double(*v, d);
        if (!why.empty()) {
            report_error(fmt::format("attribute \"delay\" of {} {}", topo_.object(li.obj)->path, why));
            d = 0;
        }
        // Must come before the range check, so that the marker is taken as no delay whatever its
        // sign.
        if (d == link_delay_marker) d = 0;
    }
    // Written as a negation so that NaN is refused too; d < 0 would let it through to the event
    // time.
    if (!(d >= 0)) {
        report_error(fmt::format("link {} has the delay {}; a delay must be >= 0", topo_.object(li.obj)->path, d));
        d = 0;
    }
    return d;
}

}  // namespace cellsim::core
