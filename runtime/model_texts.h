// The fixed texts of one process model, built at compile time into a
// read-only table: its label-cell texts ("<model> ()", the init, terminate
// and svar labels, one label per block) and its memory-category name.
// Nothing is formatted at run time.
#ifndef CELLSIM_RUNTIME_MODEL_TEXTS_H
#define CELLSIM_RUNTIME_MODEL_TEXTS_H

#include <cstddef>

namespace pm_texts {

enum : size_t { PROCESS, INIT, TERMINATE, SVAR, CATEGORY, FIRST_BLOCK };

// Emits every text in table order into a sink that either counts or stores.
template <class Block, class Sink>
constexpr void emit(const PmModel<Block>& m, Sink& out) {
    out.text(m.name, " ()");
    out.text(m.name, "_init (gen_state_pptr)");
    out.text(m.name, "_terminate (void)");
    out.text(m.name, "_svar (gen_ptr, var_name, var_p_ptr)");
    out.text("proc state vars (", m.name, ")");
    for (const auto& s : m.states) {
        out.text(m.name, " () [", s.name, " enter execs]");
        out.text(m.name, " () [", s.name, " exit execs]");
    }
}

struct Counter {
    size_t chars = 0, texts = 0;
    template <class... Parts>
    constexpr void text(const Parts*... parts) {
        ((chars += length(parts)), ...);
        chars += 1;
        texts += 1;
    }
    static constexpr size_t length(const char* s) {
        size_t n = 0;
        while (s[n] != '\0') ++n;
        return n;
    }
};

template <size_t Chars, size_t Texts>
struct Table {
    char chars[Chars]{};
    size_t at[Texts]{};
};

template <size_t Chars, size_t Texts>
struct Writer {
    Table<Chars, Texts>& table;
    size_t pos = 0, index = 0;
    template <class... Parts>
    constexpr void text(const Parts*... parts) {
        table.at[index++] = pos;
        (put(parts), ...);
        table.chars[pos++] = '\0';
    }
    constexpr void put(const char* s) {
        while (*s != '\0') table.chars[pos++] = *s++;
    }
};

template <class Block>
constexpr Counter count(const PmModel<Block>& m) {
    Counter c;
    emit(m, c);
    return c;
}

template <size_t Chars, size_t Texts, class Block>
constexpr Table<Chars, Texts> build(const PmModel<Block>& m) {
    Table<Chars, Texts> t;
    Writer<Chars, Texts> w{t};
    emit(m, w);
    return t;
}

// The texts of model M; M is the model's constexpr description.
template <const auto& M>
struct Texts {
    static constexpr Counter size = count(M);
    static constexpr Table<size.chars, size.texts> table = build<size.chars, size.texts>(M);
    static constexpr const char* get(size_t i) { return &table.chars[table.at[i]]; }
    static constexpr const char* block_label(size_t block) { return get(FIRST_BLOCK + block); }
};

}  // namespace pm_texts

#endif
