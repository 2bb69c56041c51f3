// The engine that runs every process model from its description: one
// invocation (block by block until an unforced state has entered), the
// choice of transition, the trace lines, and the init, terminate and svar
// entry points. Instantiated once per model through PM_PROCESS_MODEL; the
// per-model statics (label cells, category handle) live in the model's
// library and are never shared with another library.
#ifndef CELLSIM_RUNTIME_PROCESS_ENGINE_H
#define CELLSIM_RUNTIME_PROCESS_ENGINE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "runtime/model_texts.h"
#include "runtime/process_trace.h"

namespace pm_engine {

template <const auto& M>
using BlockOf = typename std::remove_cvref_t<decltype(M)>::block_type;

// One model's run-time statics: shared by all its processes, for the whole
// run, without locks (the kernel runs one simulation thread).
template <const auto& M>
struct Statics {
    using T = pm_texts::Texts<M>;
    static inline VosT_Label_Cell process_cell = {T::get(pm_texts::PROCESS), 0};
    static inline VosT_Label_Cell init_cell = {T::get(pm_texts::INIT), 0};
    static inline VosT_Label_Cell terminate_cell = {T::get(pm_texts::TERMINATE), 0};
    static inline VosT_Label_Cell svar_cell = {T::get(pm_texts::SVAR), 0};
    static inline VosT_Cm_Obj category = nullptr;  // registered at the model's first init
};

// Per state: whether its last transition is "default" (computed once, at
// compile time).
template <const auto& M>
struct DefaultFlags {
    static constexpr auto value = [] {
        std::array<bool, M.states.size()> f{};
        for (size_t s = 0; s < M.states.size(); ++s) {
            const auto& t = M.states[s].transitions;
            f[s] = !t.empty() && pm_check::is_default(t.back());
        }
        return f;
    }();
};

// The position of the transition to take from state s, or -1 after the
// transition error has been reported. Every condition is evaluated, in
// order, with no short cut: the count of true ones is what is reported.
template <const auto& M>
int choose_transition(BlockOf<M>* sv, size_t s) {
    const auto& st = M.states[s];
    const auto& out = st.transitions;
    const bool has_default = DefaultFlags<M>::value[s];
    if (out.empty()) {
        sim_pro_err_transit(st.name, 0);
        return -1;
    }
    if (out.size() == 1 && has_default) return 0;
    const size_t evaluated = has_default ? out.size() - 1 : out.size();
    int count = 0;
    int last_true = -1;
    for (size_t i = 0; i < evaluated; ++i) {
        if (out[i].predicate(sv)) {
            ++count;
            last_true = static_cast<int>(i);
        }
    }
    if (count == 0 && has_default) {
        count = 1;
        last_true = static_cast<int>(out.size() - 1);
    }
    if (count != 1) {
        sim_pro_err_transit(st.name, count);
        return -1;
    }
    return last_true;
}

template <const auto& M>
void enter_block(BlockOf<M>* sv, size_t s) {
    const auto& st = M.states[s];
    Statics<M>::process_cell.label = pm_texts::Texts<M>::block_label(2 * s);
    // The budget read is stored less one; reaching it at 0 is a livelock.
    const int budget = SimI_Fsm_Transit_Counter;
    SimI_Fsm_Transit_Counter = static_cast<int>(static_cast<unsigned>(budget) - 1u);
    if (budget == 0) sim_pro_err_livelock();
    if (SimS_Anim_Active == 1) sim_obj_aapb_pr_state_update(st.name, st.kind == PM_FORCED ? 1 : 0, 1);
    if (pm_trace::on() && !pm_trace::restricted()) pm_trace::enter_line(st.name);
    if (st.enter != nullptr) st.enter(sv);
    sv->current_block = static_cast<int>(2 * s + 1);
}

// Runs the exit block of state s and its transition; returns the
// destination state, or -1 when the process stays at this exit block.
template <const auto& M>
int exit_block(BlockOf<M>* sv, size_t s) {
    const auto& st = M.states[s];
    Statics<M>::process_cell.label = pm_texts::Texts<M>::block_label(2 * s + 1);
    if (SimS_Anim_Active == 1) sim_obj_aapb_pr_state_update(st.name, st.kind == PM_FORCED ? 1 : 0, 0);
    if (pm_trace::on() && !pm_trace::restricted()) pm_trace::exit_line(st.name);
    if (st.exit != nullptr) st.exit(sv);
    const int chosen = choose_transition<M>(sv, s);
    if (chosen < 0) {
        // Stay at the exit block: each later invocation reports again.
        sv->current_block = static_cast<int>(2 * s + 1);
        return -1;
    }
    const auto& t = st.transitions[static_cast<size_t>(chosen)];
    if (pm_trace::on()) pm_trace::transition_lines(st.name, M.states[t.destination].name, t.condition, t.executive);
    if (t.action != nullptr) t.action(sv);
    sv->current_block = 2 * t.destination;
    return t.destination;
}

template <const auto& M>
void invoke() {
    PmFcallRecord record(&Statics<M>::process_cell);
    auto* sv = pm_current_block<BlockOf<M>>();
    if (pm_trace::on()) pm_trace::invocation_line(M.name, pm_trace::restricted());
    // Taken as unsigned, a negative block is out of range too.
    auto block = static_cast<uint32_t>(sv->current_block);
    if (block > 2 * M.states.size() - 1) {
        sv->current_block = M.reset_block;
    } else {
        for (;;) {
            record.set_line(static_cast<int>(block));
            const size_t s = block / 2;
            if (block % 2 == 0) {
                enter_block<M>(sv, s);
                if (M.states[s].kind == PM_UNFORCED) break;
                record.set_line(static_cast<int>(block + 1));
            }
            const int next = exit_block<M>(sv, s);
            if (next < 0) break;
            block = static_cast<uint32_t>(2 * next);
        }
    }
    if (pm_trace::on()) pm_trace::return_line(M.name);
}

template <const auto& M>
int init(void** gen_state_pptr) {
    using Block = BlockOf<M>;
    PmFcallRecord record(&Statics<M>::init_cell);
    VosT_Cm_Obj& category = Statics<M>::category;
    if (category == nullptr) {
        if (Vos_Catmem_Register(pm_texts::Texts<M>::get(pm_texts::CATEGORY), static_cast<int>(sizeof(Block)), Vos_Vnop,
                                &category) == -1)
            return 0;
    }
    void* block = Vos_Catmem_Alloc(category, 1);
    *gen_state_pptr = block;
    if (block == nullptr) return 0;
    static_cast<Block*>(block)->current_block = M.initial_block;
    return -1;
}

template <const auto& M>
void terminate() {
    PmFcallRecord record(&Statics<M>::terminate_cell);
    // No model of this system has termination executives.
    Vos_Catmem_Dealloc(SimI_Mod_State_Ptr);
}

template <const auto& M>
void svar(void* gen_ptr, const char* var_name, void** var_p_ptr) {
    PmFcallRecord record(&Statics<M>::svar_cell);
    *var_p_ptr = nullptr;
    if (var_name == nullptr) return;
    for (const PmSvar& v : M.svars) {
        if (std::strcmp(v.name, var_name) == 0) {
            *var_p_ptr = static_cast<char*>(gen_ptr) + v.offset;
            return;
        }
    }
}

}  // namespace pm_engine

#endif
