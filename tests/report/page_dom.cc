/*
 * Picks charts, drawn marks and table cells out of a page's DOM text with string searches and
 * regular expressions, without an HTML parser. A chart is found by its data-name: figure cuts out
 * its text, items takes the drawn elements from that text, and item_text and item_place each read
 * one of them. A lookup that finds nothing gives an empty string, an empty list or NaN.
 */
#include "page_dom.h"

#include <cmath>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

namespace cellsim_test {

Chromium& browser() {
    static Chromium c;
    return c;
}

std::string artefact(const std::string& name) {
    std::filesystem::create_directories(CELLSIM_ARTEFACTS);
    return std::string(CELLSIM_ARTEFACTS) + "/" + name;
}

// The id has to be the tag's first attribute, with the wanted one somewhere after it. Both names
// go into the pattern unescaped. A missing element and an empty value both give an empty string.
std::string attr(const std::string& dom, const std::string& element_id, const std::string& name) {
    const std::regex re("<[a-z]+ id=\"" + element_id + "\"[^>]*" + name + "=\"([^\"]*)\"");
    std::smatch m;
    return std::regex_search(dom, m, re) ? m[1].str() : "";
}

std::string figure(const std::string& dom, const std::string& name) {
    const size_t at = dom.find("data-name=\"" + name + "\"");
    if (at == std::string::npos) return "";
    const size_t end = dom.find("</figure>", at);
    return dom.substr(at, end - at);
}

std::vector<std::string> figure_names(const std::string& dom) {
    std::vector<std::string> names;
    const std::regex re("<figure id=\"chart-[0-9]+\" data-name=\"([^\"]*)\"");
    for (std::sregex_iterator it(dom.begin(), dom.end(), re), end; it != end; ++it) names.push_back((*it)[1].str());
    return names;
}

// A container's content ends at the first closing g tag. Each item is an element's opening tag
// plus the text up to the next tag, the form item_text splits at the first bracket.
std::vector<std::string> items(const std::string& fig, const std::string& mark) {
    std::vector<std::string> out;
    const std::regex container("<g class=\"mark-[a-z]+ role-mark " + mark + "\"[^>]*>");
    const std::regex item("<(path|line|text)\\b[^>]*>([^<]*)");
    for (std::sregex_iterator it(fig.begin(), fig.end(), container), end; it != end; ++it) {
        const size_t from = it->position() + it->length();
        const size_t to = fig.find("</g>", from);
        const std::string inside = fig.substr(from, to - from);
        for (std::sregex_iterator i(inside.begin(), inside.end(), item), e; i != e; ++i) out.push_back((*i)[0].str());
    }
    return out;
}

std::string item_text(const std::string& item) {
    const size_t at = item.find('>');
    return at == std::string::npos ? "" : item.substr(at + 1);
}

std::pair<double, double> item_place(const std::string& item) {
    std::smatch m;
    if (!std::regex_search(item, m, std::regex("translate\\(([-0-9.e]+),([-0-9.e]+)\\)"))) return {NAN, NAN};
    return {std::stod(m[1]), std::stod(m[2])};
}

namespace {

// A start of npos finds no table body and gives no rows, which table_after relies on for an
// unknown chart. A row has to stand on one line, since the dot matches no line break, and a cell
// with tags inside it is left out.
std::vector<std::vector<std::string>> rows_of(const std::string& dom, size_t at) {
    std::vector<std::vector<std::string>> rows;
    at = dom.find("<tbody>", at);
    if (at == std::string::npos) return rows;
    const std::string body = dom.substr(at, dom.find("</tbody>", at) - at);
    const std::regex row("<tr>(.*?)</tr>"), cell("<td[^>]*>([^<]*)</td>");
    for (std::sregex_iterator r(body.begin(), body.end(), row), e; r != e; ++r) {
        const std::string tr = (*r)[1].str();
        std::vector<std::string> cells;
        for (std::sregex_iterator c(tr.begin(), tr.end(), cell), ce; c != ce; ++c) cells.push_back((*c)[1].str());
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace

std::vector<std::vector<std::string>> table_after(const std::string& dom, const std::string& name) {
    return rows_of(dom, dom.find("data-name=\"" + name + "\""));
}

std::vector<std::vector<std::string>> table_at(const std::string& dom, const std::string& marker) {
    const size_t at = dom.find(marker);
    return at == std::string::npos ? std::vector<std::vector<std::string>>{} : rows_of(dom, at);
}

bool finite_text(const std::string& s) { return s != "nan" && s != "inf" && s != "-inf" && !s.empty(); }

void expect_rendered(const Page& page, const std::string& html) {
    // Without the status element, both chart counts read as empty strings and agree; the
    // comparison of data-errors with 0 then fails.
    const std::string charts = attr(page.dom, "render-status", "data-charts");
    EXPECT_NE(charts, "0");
    EXPECT_EQ(attr(page.dom, "render-status", "data-rendered"), charts);
    EXPECT_EQ(attr(page.dom, "render-status", "data-errors"), "0");
    EXPECT_EQ(std::to_string(figure_names(page.dom).size()), charts);
    // The streamed message is evaluated only when the check fails, so front is never called on an
    // empty list.
    EXPECT_TRUE(page.console.empty()) << page.console.front();
    // Offline: nothing is fetched, the library is inlined.
    EXPECT_EQ(html.find("<script src"), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);
}

}  // namespace cellsim_test
