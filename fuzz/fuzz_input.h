// What the harnesses share: the input written to a file of this process
// (the loaders read files), and the input split at its first "\n---\n"
// into a text and a list of lines.
#ifndef CELLSIM_FUZZ_FUZZ_INPUT_H
#define CELLSIM_FUZZ_FUZZ_INPUT_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace cellsim_fuzz {

// A file in the temporary directory owned by this process, rewritten with
// each input.
inline std::string write_input(const std::string& stem, const std::string& text) {
    static const std::string dir = [] {
        const char* t = std::getenv("TMPDIR");
        return std::string(t && *t ? t : "/tmp");
    }();
    const std::string path = dir + "/cellsim_fuzz_" + std::to_string(getpid()) + "_" + stem;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

struct Split {
    std::string text;
    std::vector<std::string> lines;
};

inline Split split_input(const uint8_t* data, size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    Split s;
    const size_t cut = all.find("\n---\n");
    s.text = all.substr(0, cut);
    if (cut == std::string::npos) return s;
    std::string rest = all.substr(cut + 5);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\n', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) s.lines.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return s;
}

}  // namespace cellsim_fuzz

#endif
