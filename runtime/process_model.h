// Process-model description: what a model file writes to become a process
// model the kernel can drive. The engine (process_engine.h) runs every
// model the same way; a model supplies only its states, transitions,
// executives and state-variable table.
//
// A model file reads like this:
//
//   #include "runtime/process_model.h"
//
//   struct SourceState {
//       int current_block;            // always first: the resume point
//       double start_time;            // then the state variables, in order
//       DistHandle* interarrival_dist_ptr;
//   };
//
//   enum { ST_INIT, ST_GENERATE, ST_STOP, ST_STAT_WRITE };   // state numbers
//
//   static void init_enter(SourceState* sv) { ... }
//   static bool start(SourceState*) {
//       return prim_intrpt_type() == PRIM_INTRPT_SELF && prim_intrpt_code() == 0;
//   }
//   static bool stop(SourceState*) { ... }
//   static void next_call(SourceState* sv) { ... }           // a transition action
//
//   static constexpr PmTransition<SourceState> init_out[] = {
//       // condition, predicate, executive text, action, destination
//       {"START", start, "",  nullptr, ST_GENERATE},
//       {"STOP",  stop,  "",  nullptr, ST_STOP},
//       {"default", nullptr, "", nullptr, ST_INIT},          // last, no predicate
//   };
//   ...
//   static constexpr PmState<SourceState> source_states[] = {
//       // name, kind, enter executives, exit executives, transitions
//       {"init",       PM_UNFORCED, init_enter, nullptr, init_out},
//       {"generate",   PM_UNFORCED, nullptr,    nullptr, generate_out},
//       {"stop",       PM_UNFORCED, nullptr,    nullptr, stop_out},
//       {"stat_write", PM_FORCED,   stat_write_enter, nullptr, {}},  // no transitions
//   };
//   static constexpr PmSvar source_svars[] = {
//       PM_SVAR(SourceState, start_time),
//       PM_SVAR(SourceState, interarrival_dist_ptr),
//   };
//
//   //                model name    block type   states         svars   initial reset
//   PM_PROCESS_MODEL(TARQ_source, SourceState, source_states, source_svars, 0, 0);
//
// PM_PROCESS_MODEL emits the five exported extern "C" entry points
// TARQ_source, TARQ_source_init, TARQ_source_diag, TARQ_source_terminate
// and TARQ_source_svar; list them in the subsystem's exports.txt. It
// rejects an inconsistent description at compile time (a destination out
// of range, a "default" that is not last or not alone, a condition without
// predicate, an initial or reset block out of range, a state variable
// outside the block or on current_block).
//
// Executives, predicates and actions take the running process's block
// (the kernel's current block); any of them may be null (nothing to run).
// Code outside the state machine that runs with the block current (a
// procedure interrupt, a function called from an executive) reaches it
// with pm_current_block<Block>().
//
// A model's per-model statics (label cells, category handle) are
// pm_engine::Statics<<model>_description>, reachable from the model's own
// file (tests use it); they are never shared with another library.
//
// A model function that keeps a function-call record (for example
// ss_packet_generate) opens it with PM_FUNCTION_RECORD("label ()") at its
// top; the record closes, with its balance check, on every return path.
#ifndef CELLSIM_RUNTIME_PROCESS_MODEL_H
#define CELLSIM_RUNTIME_PROCESS_MODEL_H

#include <cstddef>
#include <span>

#include "runtime/fcall_record.h"
#include "runtime/kernel.h"

enum PmKind { PM_UNFORCED = 0, PM_FORCED = 1 };

template <class Block>
using PmExec = void (*)(Block* sv);
template <class Block>
using PmCond = bool (*)(Block* sv);

// A transition's predicate, written as a function or as nullptr. Whether
// there is one is kept apart from the pointer: with -fsanitize=null the
// compiler may no longer fold "function address == nullptr" in the
// compile-time checks of model_check.h, but it reads this flag.
template <class Block>
struct PmPredicate {
    PmCond<Block> function = nullptr;
    bool present = false;
    constexpr PmPredicate(std::nullptr_t) {}
    constexpr PmPredicate(PmCond<Block> f) : function(f), present(true) {}
    bool operator()(Block* sv) const { return function(sv); }
};

// One transition. The condition name "default" marks the fallback: it has
// no predicate, stands last, and is taken exactly when no other condition
// of the state is true.
template <class Block>
struct PmTransition {
    const char* condition;         // name shown in the trace ("" for none)
    PmPredicate<Block> predicate;  // none (nullptr) only for "default"
    const char* executive;         // executive text shown in the trace, often ""
    PmExec<Block> action;          // run when the transition is taken; may be null
    int destination;               // state number
};

// State s owns block 2s (enter executives) and 2s + 1 (exit executives,
// then the choice of transition). A forced state runs both and its
// transition in the invocation that entered it; an unforced one waits for
// the next invocation after its enter executives.
template <class Block>
struct PmState {
    const char* name;
    PmKind kind;
    PmExec<Block> enter;
    PmExec<Block> exit;
    std::span<const PmTransition<Block>> transitions;  // in evaluation order
};

// One state variable reachable through <model>_svar.
struct PmSvar {
    const char* name;
    size_t offset;  // within the block; never 0 (current_block is not a name)
};
#define PM_SVAR(Block, field) \
    PmSvar { #field, offsetof(Block, field) }

// The whole description. Block is the state-variable block, a plain struct
// whose first member is `int current_block`; its size is the block size.
template <class Block>
struct PmModel {
    using block_type = Block;
    const char* name;                        // prefix of the entry points
    std::span<const PmState<Block>> states;  // numbered from 0
    int initial_block;                       // stored by <model>_init
    int reset_block;                         // replaces an out-of-range current_block
    std::span<const PmSvar> svars;           // declared order
};

// The current process's block (SimI_Mod_State_Ptr) as the model's type.
template <class Block>
inline Block* pm_current_block() {
    return static_cast<Block*>(SimI_Mod_State_Ptr);
}

#include "runtime/model_check.h"
#include "runtime/process_engine.h"

// Emits the model's description, its compile-time checks and its five
// entry points (default visibility: the plug-in's version script decides
// what is exported).
#define PM_PROCESS_MODEL(model, Block, states, svars, initial, reset)                                                \
    static constexpr PmModel<Block> model##_description{#model, states, initial, reset, svars};                      \
    PM_CHECK_DESCRIPTION(Block, model##_description);                                                                \
    extern "C" __attribute__((visibility("default"))) void model(void) { pm_engine::invoke<model##_description>(); } \
    extern "C" __attribute__((visibility("default"))) int model##_init(void** gen_state_pptr) {                      \
        return pm_engine::init<model##_description>(gen_state_pptr);                                                 \
    }                                                                                                                \
    extern "C" __attribute__((visibility("default"))) void model##_diag(void) {}                                     \
    extern "C" __attribute__((visibility("default"))) void model##_terminate(void) {                                 \
        pm_engine::terminate<model##_description>();                                                                 \
    }                                                                                                                \
    extern "C" __attribute__((visibility("default"))) void model##_svar(void* gen_ptr, const char* var_name,         \
                                                                        void** var_p_ptr) {                          \
        pm_engine::svar<model##_description>(gen_ptr, var_name, var_p_ptr);                                          \
    }                                                                                                                \
    static_assert(true, "")

#endif
