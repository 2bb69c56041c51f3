/*
 * Cuts text into views of the caller's buffer without copying, so the results are valid only while
 * that buffer is. data_entries takes the content line by line, drops comments and leaves the
 * cutting to split_at.
 */
#include "support/text_split.h"

namespace cellsim::support {

std::vector<std::string_view> split_at(std::string_view text, std::string_view delimiters) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = text.find_first_not_of(delimiters, pos);
        // Only delimiters are left, so no empty piece is added.
        if (start == std::string_view::npos) break;
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        pos = end;
    }
    return out;
}

std::vector<std::string_view> data_entries(std::string_view content) {
    static constexpr std::string_view kSpace = " \t\r\n\v\f";
    std::vector<std::string_view> out;
    size_t line_start = 0;
    while (line_start < content.size()) {
        size_t line_end = content.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = content.size();
        std::string_view line = content.substr(line_start, line_end - line_start);
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        for (auto token : split_at(line, kSpace)) out.push_back(token);
        line_start = line_end + 1;
    }
    return out;
}

}  // namespace cellsim::support
