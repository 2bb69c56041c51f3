// The objects of a run and how they are joined: nodes, modules, links and
// the two ends of every link, each with an ObjId and its attributes.
//
// ObjId numbering (fixed by the scenario's order, so runs are repeatable):
//   for each node in order:  the node, then each of its modules in order;
//   then for each link:      the link, its transmitter end, its receiver end.
// -1 is "no object".
//
// Topology coding (prim_topo_assoc(obj, direction, kind, index)):
//   link, direction 0 (PRIM_TOPO_DIR_IN),  kind 14 (TX), index 0
//       -> the transmitter end, which sits in the link's from-node;
//   link, direction 1 (PRIM_TOPO_DIR_OUT), kind 15 (RX), index 0 or 1
//       -> the receiver end, which sits in the link's to-node. A
//          point-to-point link has one far end, so index 0 never leads
//          back to the near node; index 1 names the same far end for
//          stages that look further when it would.
//   anything else -> -1.
// prim_topo_parent: a module's or a link end's node; -1 for nodes and links.
//
// Links carry "delay" (default 1.0e15, the "not yet computed" marker of the
// delay stages) besides their scenario attributes.
#ifndef CELLSIM_CORE_TOPOLOGY_H
#define CELLSIM_CORE_TOPOLOGY_H

#include <string>
#include <vector>

#include "cellsim/scenario.h"
#include "core/attributes.h"
#include "kernel/api/kernel_api.h"

namespace cellsim::core {

constexpr double link_delay_marker = 1.0e15;

enum class ObjKind { Node, Module, Link, LinkTx, LinkRx };

struct SimObject {
    ObjKind kind;
    std::string path;  // "net", "net.queue", link name, "<link>.tx"
    ObjId parent = -1;
    int index = -1;  // node, module (process) or link index
    AttributeSet attrs;
};

class Topology {
public:
    // Throws ScenarioError on duplicate names and links naming unknown nodes.
    explicit Topology(const Scenario& sc);

    SimObject* object(ObjId id) {
        return id >= 0 && static_cast<size_t>(id) < objects_.size() ? &objects_[id] : nullptr;
    }
    const SimObject* object(ObjId id) const {
        return id >= 0 && static_cast<size_t>(id) < objects_.size() ? &objects_[id] : nullptr;
    }

    // Modules in scenario order (node by node): module index -> ObjId.
    size_t module_count() const { return module_ids_.size(); }
    ObjId module_id(size_t m) const { return module_ids_[m]; }
    const Module& module(size_t m) const { return *modules_[m]; }
    int module_node(size_t m) const { return module_node_[m]; }  // node index
    // -1 when unknown.
    int find_module(const std::string& node, const std::string& module) const;
    int find_node(const std::string& node) const;

    ObjId node_id(size_t n) const { return node_ids_[n]; }
    ObjId link_id(size_t l) const { return link_ids_[l]; }
    size_t link_count() const { return link_ids_.size(); }
    // The first link in scenario order joining nodes a and b (either
    // direction), -1 when none.
    int link_between(int a, int b) const;

    ObjId assoc(ObjId obj, int direction, int kind, int index) const;
    ObjId parent(ObjId obj) const;

private:
    std::vector<SimObject> objects_;
    std::vector<ObjId> node_ids_, module_ids_, link_ids_;
    std::vector<const Module*> modules_;
    std::vector<int> module_node_;
    std::vector<std::string> node_names_;
    std::vector<std::pair<int, int>> link_nodes_;  // (from, to) node indices
};

}  // namespace cellsim::core

#endif
