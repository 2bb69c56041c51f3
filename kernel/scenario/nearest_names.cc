/*
 * Finds the known names closest to a mistyped one and words them for an error message. Each
 * candidate gets an edit distance that ignores case, those over a limit that grows with the length
 * are dropped, and of the rest only the ones sharing the smallest distance are returned. The
 * joining functions turn such lists into quoted text.
 */
#include "cellsim/nearest_names.h"

#include <algorithm>
#include <cctype>

namespace cellsim {

namespace {

// Optimal string alignment distance (a swap of two neighbours counts one).
size_t edit_distance(const std::string& a, const std::string& b) {
    // Cast to unsigned char first, since std::tolower is undefined for negative char values.
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Against an empty string the distance is the length of the other one; the first row and
    // column hold this.
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours in swapped order cost 1 on top of the part before them. "sede"
            // against "seed" thus gives 1, where two replacements would give 2.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> nearest(const std::string& name, const std::vector<std::string>& known, size_t max) {
    std::vector<std::pair<size_t, std::string>> scored;
    for (const std::string& k : known) {
        if (k.size() > 4 * name.size() + 8) continue;  // far too long to be a slip
        size_t dist = edit_distance(name, k);
        // A third of the longer name, but at least 2: names of up to 8 characters allow 2 edits,
        // one of 12 allows 4.
        size_t limit = std::max<size_t>(2, std::max(name.size(), k.size()) / 3);
        // A word left out or added ("blockage rate" for "blockage") counts as close.
        auto lower = [](std::string s) {
            for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        std::string ln = lower(name), lk = lower(k);
        // "blockage" and "blockage rate" are 5 edits apart with a limit of 4, so containment
        // lowers the distance to 4 and the name passes. The shorter name needs 4 characters, or
        // short ones would match inside unrelated names.
        if (std::min(ln.size(), lk.size()) >= 4 &&
            (ln.find(lk) != std::string::npos || lk.find(ln) != std::string::npos))
            dist = std::min(dist, limit);
        // A name listed twice in `known` is suggested once.
        if (dist <= limit && std::none_of(scored.begin(), scored.end(), [&](auto& s) { return s.second == k; }))
            scored.emplace_back(dist, k);
    }
    // Stable, so names at equal distance keep their order in `known`.
    std::stable_sort(scored.begin(), scored.end(), [](auto& x, auto& y) { return x.first < y.first; });
    // Only the closest: "--rep" suggests "--reps", not "--set" as well.
    std::vector<std::string> out;
    // The size test comes first, so scored[0] is not read when nothing was close enough.
    for (size_t i = 0; i < scored.size() && i < max && scored[i].first == scored[0].first; ++i)
        out.push_back(scored[i].second);
    return out;
}

std::string nearest_names(const std::string& name, const std::vector<std::string>& known) {
    std::vector<std::string> near = nearest(name, known);
    std::string out;
    // Three names read 'a', 'b' or 'c'; two read 'a' or 'b'. With none the result is empty, which
    // set_path uses to leave out its "did you mean".
    for (size_t i = 0; i < near.size(); ++i)
        out += (i == 0 ? "'" : i + 1 == near.size() ? " or '" : ", '") + near[i] + "'";
    return out;
}

std::string quoted_names(const std::vector<std::string>& names) {
    if (names.empty()) return "none";
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "'" : ", '") + n + "'";
    return out;
}

}  // namespace cellsim
