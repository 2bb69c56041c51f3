// Object attributes: the typed values of the scenario, read by models with
// a requested type and converted by fixed rules:
//
//   requested   accepted stored types
//   int         integer (within the int range)
//   float       integer or float
//   double      integer or float
//   text        string
//
// Anything else (a float where an int is wanted, text where a number is
// wanted, a number where text is wanted, a boolean anywhere) is refused
// with a reason naming the value; the caller adds object and attribute.
#ifndef CELLSIM_CORE_ATTRIBUTES_H
#define CELLSIM_CORE_ATTRIBUTES_H

#include <string>
#include <vector>

#include "cellsim/scenario.h"

namespace cellsim::core {

class AttributeSet {
public:
    AttributeSet() = default;
    explicit AttributeSet(const std::vector<Attribute>& attrs);

    // Null when absent. A handful of attributes per object, read once in
    // init or by a link stage: a linear scan.
    const Value* find(const char* name) const;
    void set(const std::string& name, Value v);

private:
    struct Entry {
        std::string name;
        Value value;
    };
    std::vector<Entry> entries_;
};

// Each returns an empty string on success, else the reason it refuses,
// e.g. "is the float 4.5, an integer is wanted".
std::string attr_to_int(const Value& v, int& out);
std::string attr_to_double(const Value& v, double& out);
std::string attr_to_text(const Value& v, const std::string*& out);

}  // namespace cellsim::core

#endif
