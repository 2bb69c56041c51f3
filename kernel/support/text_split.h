// Splitting text into tokens: prg_str_decomp and the data-file reader.
#ifndef CELLSIM_KERNEL_SUPPORT_TEXT_SPLIT_H
#define CELLSIM_KERNEL_SUPPORT_TEXT_SPLIT_H

#include <string_view>
#include <vector>

namespace cellsim::support {

// The pieces of text between delimiter characters; empty pieces dropped,
// so runs of delimiters count as one ("normal (1, 2)" at " (,)" gives
// "normal", "1", "2").
std::vector<std::string_view> split_at(std::string_view text, std::string_view delimiters);

// The entries of a data file: white-space separated, '#' to the end of
// its line a comment (also inside an entry: "3#x" is the entry "3").
std::vector<std::string_view> data_entries(std::string_view content);

}  // namespace cellsim::support

#endif
