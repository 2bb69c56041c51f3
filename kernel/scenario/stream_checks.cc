/*
 * Validates streams one at a time against a scenario's nodes and modules, throwing a ScenarioError
 * at the first fault. Names are resolved first, then index ranges, self-connection and repeated
 * outputs, so an output is recorded only for a stream that passed the other tests. That record
 * lives in the StreamChecks object, so a repeated output is noticed only when both streams go
 * through the same object.
 */
#include "scenario/stream_checks.h"

#include <fmt/core.h>

namespace cellsim::scenario_detail {

namespace {

[[noreturn]] void fail_at(const SourcePos& pos, const std::string& message) {
    // With neither a line nor a file name, prefix() is empty and the message stands alone.
    throw ScenarioError(pos.prefix() + message);
}

const Node* find_node(const Scenario& sc, const std::string& name) {
    for (const Node& n : sc.nodes)
        if (n.name == name) return &n;
    return nullptr;
}

bool has_module(const Node& n, const std::string& name) {
    for (const Module& m : n.modules)
        if (m.name == name) return true;
    return false;
}

}  // namespace

void StreamChecks::check(const Stream& s) {
    for (const Endpoint* e : {&s.from, &s.to}) {
        const Node* node = find_node(sc_, e->node);
        if (node == nullptr) fail_at(e->pos, fmt::format("stream: no node named '{}'", e->node));
        if (!has_module(*node, e->module))
            fail_at(e->pos, fmt::format("stream: node '{}' has no module '{}'", e->node, e->module));
    }
    for (const auto& [e, end] : {std::pair{&s.from, "from"}, std::pair{&s.to, "to"}}) {
        if (e->index < 0)
            fail_at(e->pos, fmt::format("stream '{}': stream index must be 0 or more, got {}", end, e->index));
        if (e->index > max_stream_index)
            fail_at(e->pos, fmt::format("stream '{}': stream index must be {} or less, got {}", end, max_stream_index,
                                        e->index));
    }
    // The models' streams join a source to a controller; a module fed by
    // its own output takes its calls for arrivals.
    if (s.from.node == s.to.node && s.from.module == s.to.module)
        fail_at(s.from.pos, fmt::format("stream: 'from' and 'to' are the same module '{}.{}'; a stream joins two "
                                        "modules",
                                        s.from.node, s.from.module));
    // insert() tests and records in one step: its second result is false when the same node,
    // module and index were stored before.
    if (!outputs_.insert({s.from.node, s.from.module, s.from.index}).second)
        fail_at(s.from.pos, fmt::format("stream: output stream {} of module '{}.{}' is already connected", s.from.index,
                                        s.from.node, s.from.module));
}

}  // namespace cellsim::scenario_detail
