// Compile-time consistency checks of a process-model description. Each
// check is a constexpr predicate so a bad description fails to build with
// a message naming what is wrong (PM_CHECK_DESCRIPTION), and tests can
// evaluate them on deliberately broken descriptions.
#ifndef CELLSIM_RUNTIME_MODEL_CHECK_H
#define CELLSIM_RUNTIME_MODEL_CHECK_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace pm_check {

// Walks both texts while they agree; the last comparison is true only if both ended together.
// "default" against "defaults" stops at '\0' versus 's' and gives false. Neither pointer may be
// null.
constexpr bool text_equal(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

template <class Block>
constexpr bool is_default(const PmTransition<Block>& t) {
    // The null test comes first because text_equal reads through the pointer. A null condition
    // counts as not default here and is rejected by conditions_well_formed.
    return t.condition != nullptr && text_equal(t.condition, "default");
}

template <class Block>
constexpr bool has_states(const PmModel<Block>& m) {
    // The order matters: name is read only once it is known not to be null.
    return m.name != nullptr && m.name[0] != '\0' && !m.states.empty();
}

template <class Block>
constexpr bool states_named(const PmModel<Block>& m) {
    for (const auto& s : m.states)
        if (s.name == nullptr || s.name[0] == '\0') return false;
    return true;
}

template <class Block>
constexpr bool destinations_in_range(const PmModel<Block>& m) {
    // The engine indexes M.states with a destination without testing it again, so this is what
    // keeps that access in bounds. With four states 0 to 3 pass, while -1 and 4 fail. A state
    // without transitions passes.
    for (const auto& s : m.states)
        for (const auto& t : s.transitions)
            if (t.destination < 0 || static_cast<size_t>(t.destination) >= m.states.size()) return false;
    return true;
}

// At most one "default" per state, and it stands last.
template <class Block>
constexpr bool default_last_and_alone(const PmModel<Block>& m) {
    // Requiring each default to sit at the last index also rules out a second one: in {default,
    // START, default} the first has i + 1 = 1, not 3, and fails. DefaultFlags relies on this when
    // it looks only at the last transition.
    for (const auto& s : m.states)
        for (size_t i = 0; i < s.transitions.size(); ++i)
            if (is_default(s.transitions[i]) && i + 1 != s.transitions.size()) return false;
    return true;
}

// Every transition but "default" has a predicate; "default" has none;
// condition and executive texts are present (possibly empty).
template <class Block>
constexpr bool conditions_well_formed(const PmModel<Block>& m) {
    for (const auto& s : m.states)
        for (const auto& t : s.transitions) {
            // transition_lines reads the first character of both texts without a null test, so "no
            // text" must be written as "".
            if (t.condition == nullptr || t.executive == nullptr) return false;
            // The two flags must differ. Both true is a default with a predicate; both false is a
            // named condition that choose_transition would call through a null function.
            if (is_default(t) == t.predicate.present) return false;
        }
    return true;
}

template <class Block>
constexpr bool blocks_in_range(const PmModel<Block>& m) {
    // State s owns blocks 2s and 2s + 1, so four states allow blocks 0 to 7.
    auto in_range = [&](int b) { return b >= 0 && static_cast<size_t>(b) < 2 * m.states.size(); };
    return in_range(m.initial_block) && in_range(m.reset_block);
}

template <class Block>
constexpr bool svars_in_block(const PmModel<Block>& m) {
    // svar passes each name to strcmp and adds the offset to the block pointer, hence both tests.
    // The lower bound keeps out current_block, which PM_CHECK_DESCRIPTION pins to offset 0.
    for (const auto& v : m.svars)
        if (v.name == nullptr || v.offset < sizeof(int32_t) || v.offset >= sizeof(Block)) return false;
    return true;
}

}  // namespace pm_check

// m must be a constexpr object, since each predicate is evaluated inside a static_assert. The last
// assertion has no semicolon; the place of use supplies it.
#define PM_CHECK_DESCRIPTION(Block, m)                                                                        \
    static_assert(std::is_standard_layout_v<Block>, "a state block is a plain struct");                       \
    static_assert(offsetof(Block, current_block) == 0 && std::is_same_v<decltype(Block::current_block), int>, \
                  "a state block begins with int current_block");                                             \
    static_assert(pm_check::has_states(m), "a process model has a name and at least one state");              \
    static_assert(pm_check::states_named(m), "every state has a name");                                       \
    static_assert(pm_check::destinations_in_range(m), "a transition destination is out of range");            \
    static_assert(pm_check::default_last_and_alone(m), "a \"default\" transition is not last or not alone");  \
    static_assert(pm_check::conditions_well_formed(m),                                                        \
                  "a condition lacks its predicate, or \"default\" has one, or a text is null");              \
    static_assert(pm_check::blocks_in_range(m), "the initial or reset block is out of range");                \
    static_assert(pm_check::svars_in_block(m), "a state variable lies outside the block or on current_block")

#endif
