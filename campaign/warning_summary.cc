/*
 * Groups the messages of many runs by kind, module and first line of text, then prints one line
 * per group. Grouping ends before formatting starts, so each line can give its full run count.
 */
#include "campaign/warning_summary.h"

#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>

namespace cellsim::campaign {

std::vector<std::string> warning_summary(const std::vector<RunMessages>& runs, size_t max_lines, size_t max_runs) {
    using Key = std::tuple<std::string, std::string, std::string>;
    // The map sorts by key, so this vector keeps the order of first report.
    std::vector<Key> order;
    std::map<Key, std::set<int64_t>> runs_of;
    for (const RunMessages& r : runs)
        for (const MessageRecord& m : r.messages) {
            Key k{m.kind, m.module, m.lines.empty() ? std::string("(no text)") : m.lines.front()};
            auto [it, inserted] = runs_of.try_emplace(k);
            if (inserted) order.push_back(k);
            // A set: a run that repeats a message counts once, and numbers come out ascending.
            it->second.insert(r.run_number);
        }
    std::vector<std::string> out;
    for (const Key& k : order) {
        if (out.size() == max_lines) {
            out.push_back(fmt::format("... and {} other texts", order.size() - max_lines));
            break;
        }
        const std::set<int64_t>& nums = runs_of[k];
        std::string list;
        size_t n = 0;
        for (int64_t num : nums) {
            // With 13 runs and max_runs 12, twelve numbers and " ..." are printed; exactly 12 get
            // no dots.
            if (n++ == max_runs) {
                list += " ...";
                break;
            }
            list += fmt::format(" {}", num);
        }
        out.push_back(fmt::format("{} ({}, {}): {} {}:{}", std::get<2>(k), std::get<0>(k), std::get<1>(k), nums.size(),
                                  nums.size() == 1 ? "run" : "runs", list));
    }
    return out;
}

}  // namespace cellsim::campaign
