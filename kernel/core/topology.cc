/*
 * Flattens a scenario into one object table, with side vectors leading from node, module and link
 * indices to ObjIds, and answers lookups on them. Nodes and their modules go in before links,
 * because a link finds its end nodes by name. The searches are linear scans that give -1 when
 * nothing matches.
 */
#include "core/topology.h"

#include <fmt/core.h>

namespace cellsim::core {

Topology::Topology(const Scenario& sc) {
    for (size_t n = 0; n < sc.nodes.size(); ++n) {
        const Node& node = sc.nodes[n];
        if (find_node(node.name) >= 0)
            throw ScenarioError(fmt::format("{}node \"{}\" is declared twice", node.pos.prefix(), node.name));
        // The id is the position the next push_back fills, so it must be taken before the push.
        const ObjId nid = static_cast<ObjId>(objects_.size());
        objects_.push_back(SimObject{ObjKind::Node, node.name, -1, static_cast<int>(n), AttributeSet(node.attributes)});
        node_ids_.push_back(nid);
        node_names_.push_back(node.name);
        for (const Module& m : node.modules) {
            // find_module() reads the node's name through node_names_, so that name has to be
            // pushed before this loop. The same module name in another node is no duplicate.
            if (find_module(node.name, m.name) >= 0)
                throw ScenarioError(
                    fmt::format("{}module \"{}\" is declared twice in node \"{}\"", m.pos.prefix(), m.name, node.name));
            const int mi = static_cast<int>(modules_.size());
            module_ids_.push_back(static_cast<ObjId>(objects_.size()));
            objects_.push_back(
                SimObject{ObjKind::Module, node.name + "." + m.name, nid, mi, AttributeSet(m.attributes)});
            // Only a pointer is kept: the scenario must outlive the topology, and its module lists
            // must not be reallocated meanwhile.
            modules_.push_back(&m);
            module_node_.push_back(static_cast<int>(n));
        }
    }
    for (size_t l = 0; l < sc.links.size(); ++l) {
        const Link& link = sc.links[l];
        const int from = find_node(link.from_node), to = find_node(link.to_node);
        const std::string name = link.name.empty() ? fmt::format("{}->{}", link.from_node, link.to_node) : link.name;
        if (from < 0 || to < 0)
            throw ScenarioError(fmt::format("{}link \"{}\" joins unknown node \"{}\"", link.pos.prefix(), name,
                                            from < 0 ? link.from_node : link.to_node));
        const ObjId lid = static_cast<ObjId>(objects_.size());
        AttributeSet attrs(link.attributes);
        // A delay given in the scenario wins over the marker.
        if (attrs.find("delay") == nullptr) attrs.set("delay", link_delay_marker);
        objects_.push_back(SimObject{ObjKind::Link, name, -1, static_cast<int>(l), std::move(attrs)});
        // The two ends must directly follow their link, since assoc() finds them as id + 1 and id
        // + 2. With one node of two modules (ids 0 to 2), the first link is 3, its transmitter 4
        // and its receiver 5.
        objects_.push_back(SimObject{ObjKind::LinkTx, name + ".tx", node_ids_[from], static_cast<int>(l), {}});
        objects_.push_back(SimObject{ObjKind::LinkRx, name + ".rx", node_ids_[to], static_cast<int>(l), {}});
        link_ids_.push_back(lid);
        link_nodes_.emplace_back(from, to);
    }
}

int Topology::find_node(const std::string& node) const {
    for (size_t n = 0; n < node_names_.size(); ++n)
        if (node_names_[n] == node) return static_cast<int>(n);
    return -1;
}

int Topology::find_module(const std::string& node, const std::string& module) const {
    for (size_t m = 0; m < modules_.size(); ++m)
        if (modules_[m]->name == module && node_names_[module_node_[m]] == node) return static_cast<int>(m);
    return -1;
}

int Topology::link_between(int a, int b) const {
    for (size_t l = 0; l < link_nodes_.size(); ++l) {
        auto [from, to] = link_nodes_[l];
        if ((from == a && to == b) || (from == b && to == a)) return static_cast<int>(l);
    }
    return -1;
}

ObjId Topology::assoc(ObjId obj, int direction, int kind, int index) const {
    const SimObject* o = object(obj);
    // Only a link's own id leads to its ends; an unknown id or any other kind of object gives -1.
    if (o == nullptr || o->kind != ObjKind::Link) return -1;
    if (direction == PRIM_TOPO_DIR_IN && kind == PRIM_TOPO_KIND_TX && index == 0) return obj + 1;
    if (direction == PRIM_TOPO_DIR_OUT && kind == PRIM_TOPO_KIND_RX && (index == 0 || index == 1)) return obj + 2;
    return -1;
}

ObjId Topology::parent(ObjId obj) const {
    const SimObject* o = object(obj);
    return o == nullptr ? -1 : o->parent;
}

}  // namespace cellsim::core
