/*
 * Keeps an object's attributes by name and converts a stored value to the type a model asks for.
 * The constructor adds through set, so of two attributes with one name the later value stays. The
 * converters write their output only on success; on refusal they return the reason and leave it
 * alone.
 */
#include "core/attributes.h"

#include <climits>
#include <cstring>

#include <fmt/core.h>

namespace cellsim::core {

AttributeSet::AttributeSet(const std::vector<Attribute>& attrs) {
    for (const Attribute& a : attrs) set(a.name, a.value);
}

// The pointer aims into entries_, so a later set that adds a name may leave it dangling.
const Value* AttributeSet::find(const char* name) const {
    for (const Entry& e : entries_)
        if (std::strcmp(e.name.c_str(), name) == 0) return &e.value;
    return nullptr;
}

void AttributeSet::set(const std::string& name, Value v) {
    for (Entry& e : entries_)
        if (e.name == name) {
            e.value = std::move(v);
            return;
        }
    entries_.push_back(Entry{name, std::move(v)});
}

namespace {

std::string describe(const Value& v) {
    if (std::holds_alternative<std::string>(v)) return fmt::format("the string \"{}\"", std::get<std::string>(v));
    return fmt::format("the {} {}", value_type_name(v), value_to_string(v));
}

}  // namespace

std::string attr_to_int(const Value& v, int& out) {
    if (const int64_t* i = std::get_if<int64_t>(&v)) {
        // Compared as 64-bit before narrowing: 3000000000 is above INT_MAX (2147483647) and is
        // refused, not wrapped.
        if (*i < INT_MIN || *i > INT_MAX) return fmt::format("is {}, outside the range of an int", describe(v));
        out = static_cast<int>(*i);
        return {};
    }
    return fmt::format("is {}, an integer is wanted", describe(v));
}

std::string attr_to_double(const Value& v, double& out) {
    if (const int64_t* i = std::get_if<int64_t>(&v)) {
        out = static_cast<double>(*i);
        return {};
    }
    if (const double* d = std::get_if<double>(&v)) {
        out = *d;
        return {};
    }
    return fmt::format("is {}, a number is wanted", describe(v));
}

std::string attr_to_text(const Value& v, const std::string*& out) {
    if (const std::string* s = std::get_if<std::string>(&v)) {
        // Points into v without copying, so v must outlive the use.
        out = s;
        return {};
    }
    return fmt::format("is {}, text is wanted", describe(v));
}

}  // namespace cellsim::core
