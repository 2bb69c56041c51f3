// The report pages: the input fills a small results database (through
// ResultsDb, as runs and campaigns write it) with outside text where the
// page shows it: the scenario file (its name and text), parameter names
// and values, run attributes, statuses, commands, module, scalar, metric,
// statistic and series names, messages and warnings. Both pages (the
// campaign's and the first run's) are rendered and checked where that text
// lands: every tag in the body is one the report writes, properly nested,
// with quoted attribute values; no '<', '>' or stray '&' in text; the
// title plain text; the chart specifications one JSON array with no '<'
// (so no "</script>") that parses.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "campaign/campaign_db.h"
#include "cellsim/results_db.h"
#include "cellsim/scenario.h"
#include "fuzz_input.h"
#include "report/campaign_report.h"

namespace {

namespace fs = std::filesystem;

// Prints the 240 bytes around the offset, or fewer at the end of the page: at = 500 shows bytes
// 380 to 619, while at = 50 starts at 0 because the subtraction would wrap below zero.
[[noreturn]] void fail(const std::string& what, const std::string& page, size_t at) {
    const size_t from = at > 120 ? at - 120 : 0;
    std::fprintf(stderr, "report_fuzz: %s at byte %zu:\n%s\n", what.c_str(), at, page.substr(from, 240).c_str());
    // An abort rather than an exception: the entry point catches std::runtime_error around
    // check_page, so a thrown failure could pass for a refused database. The fuzzer driver reports
    // the abort as a crash.
    std::abort();
}

// The elements the report writes in its body; the void ones need no end tag.
const std::set<std::string> body_tags = {
    "h1",     "h2", "h3", "h4",      "p",       "div",     "dl",     "dt",         "dd",  "table", "thead", "tbody",
    "tr",     "th", "td", "caption", "details", "summary", "figure", "figcaption", "pre", "span",  "code",  "b",
    "strong", "em", "ul", "ol",      "li",      "a",       "br",     "small",      "sup", "sub",   "i"};
// These names must also stand in body_tags, since check_body looks there first. They are never
// pushed on the stack of open elements, so an end tag such as "</br>" fails as out of order.
const std::set<std::string> void_tags = {"br"};

// Capitals are left out on purpose of the check: "<TD>" yields an empty name, which is no known
// tag, and fails.
bool name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Text between tags: '&' only as an entity, no '>'.
void check_text(const std::string& page, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (page[i] == '>') fail("'>' in text", page, i);
        if (page[i] == '&') {
            // Takes an optional '#', then at least one letter or digit, then ';'. So "&amp;",
            // "&#39;" and "&#x27;" pass, while "&;", "& " and an entity cut off by the end of the
            // range fail. The name itself is not looked up.
            size_t j = i + 1;
            if (j < to && page[j] == '#') ++j;
            const size_t start = j;
            while (j < to && std::isalnum(static_cast<unsigned char>(page[j]))) ++j;
            if (j == start || j >= to || page[j] != ';') fail("'&' that starts no entity", page, i);
        }
    }
}

// Walks the range tag by tag with a stack of the open elements. For "<p>a<br>b</p>" it pushes p,
// passes over br, and pops p at the end tag; the stack must be empty when the range ends.
void check_body(const std::string& page, size_t from, size_t to) {
    std::vector<std::string> open;
    size_t i = from;
    while (i < to) {
        const size_t lt = page.find('<', i);
        if (lt == std::string::npos || lt >= to) {
            check_text(page, i, to);
            break;
        }
        check_text(page, i, lt);
        size_t j = lt + 1;
        const bool closing = j < to && page[j] == '/';
        if (closing) ++j;
        const size_t name_at = j;
        while (j < to && name_char(page[j])) ++j;
        const std::string name = page.substr(name_at, j - name_at);
        // A '<' followed by '!', a space or a capital gives an empty name, so comments and
        // unescaped text such as "a < b" stop here too.
        if (!body_tags.count(name)) fail("'<' that starts no tag of the report", page, lt);
        // Attributes: name="value" with no '<' or '"' in the value.
        while (j < to && page[j] != '>') {
            // Each attribute must be preceded by one space, and an end tag may hold nothing after
            // its name. "<br/>" fails here on its '/'. An attribute without a value, as in
            // "<details open>", passes.
            if (page[j] != ' ' || closing) fail("malformed tag", page, j);
            ++j;
            while (j < to && name_char(page[j])) ++j;
            if (j < to && page[j] == '=') {
                // The step of two below skips both '=' and the opening quote, so the quote has to
                // be confirmed first.
                if (j + 1 >= to || page[j + 1] != '"') fail("unquoted attribute", page, j);
                j += 2;
                const size_t value_at = j;
                while (j < to && page[j] != '"') {
                    if (page[j] == '<' || page[j] == '>') fail("'<' or '>' in an attribute", page, j);
                    ++j;
                }
                if (j >= to) fail("attribute value without its end", page, value_at);
                // Angle brackets were already refused in the loop above; this call adds the entity
                // check on '&'.
                check_text(page, value_at, j);
                // Steps over the closing quote. The outer loop then demands a space or '>', so
                // text that escapes from a value by way of a raw quote tends to show up as a
                // malformed tag.
                ++j;
            }
        }
        if (j >= to) fail("tag without its '>'", page, lt);
        if (closing) {
            // In "<b><i></b>" the stack holds b, i when "</b>" arrives; the top is i, so the
            // nesting is wrong.
            if (open.empty() || open.back() != name) fail("end tag </" + name + "> out of order", page, lt);
            open.pop_back();
        } else if (!void_tags.count(name)) {
            open.push_back(name);
        }
        i = j + 1;
    }
    if (!open.empty()) fail("<" + open.back() + "> never closed", page, to);
}

// A strict JSON reader that only says whether the text is JSON.
struct Json {
    const std::string& s;
    // The cursor counts from the start of the page, not of the JSON text, so a failure can be
    // reported at it directly. The reading methods advance it and do not restore it when they fail
    // midway.
    size_t i;
    // One past the last byte of the JSON text; in check_page this is the '<' of "</script>".
    size_t end;
    int depth = 0;
    void ws() {
        while (i < end && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r')) ++i;
    }
    bool lit(const char* w) {
        const size_t n = std::char_traits<char>::length(w);
        // The comparison ignores end, but the byte at end is '<', which occurs in none of the
        // literals, so a match cannot reach past the JSON text.
        if (s.compare(i, n, w) != 0) return false;
        i += n;
        return true;
    }
    // Expects the cursor on the opening quote and leaves it after the closing one. Raw control
    // characters below 0x20 and unknown escapes are refused; bytes from 0x80 up are accepted
    // without a UTF-8 check.
    bool string() {
        if (i >= end || s[i] != '"') return false;
        for (++i; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '"') {
                ++i;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++i >= end) return false;
                const char e = s[i];
                if (e == 'u') {
                    // Leaves the cursor on the fourth hex digit; the increment of the outer loop
                    // then moves past it. Surrogate pairs are not matched up.
                    for (int k = 0; k < 4; ++k)
                        if (++i >= end || !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
                } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    // Follows the JSON grammar, so "NaN", "inf", "+1", ".5" and "1." are refused. Of "01" only the
    // 0 is read; the caller then finds a 1 where a comma, a closing bracket or the end should be,
    // and fails.
    bool number() {
        const size_t at = i;
        if (i < end && s[i] == '-') ++i;
        if (i < end && s[i] == '0') ++i;
        else if (i < end && s[i] >= '1' && s[i] <= '9')
            while (i < end && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        else return false;
        if (i < end && s[i] == '.') {
            ++i;
            if (i >= end || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
            while (i < end && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        }
        if (i < end && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < end && (s[i] == '+' || s[i] == '-')) ++i;
            if (i >= end || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
            while (i < end && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        }
        return i > at;
    }
    bool value() {
        // Bounds the recursion, so that deep nesting gives a refusal and not a stack overflow: 200
        // levels are read, the 201st is refused. The early return leaves depth raised, which does
        // not matter since the whole reading has failed.
        if (++depth > 200) return false;
        ws();
        bool ok = false;
        if (i >= end) ok = false;
        else if (s[i] == '{' || s[i] == '[') {
            const char close = s[i] == '{' ? '}' : ']';
            const bool object = s[i] == '{';
            ++i;
            ws();
            // An empty container is settled before the loop, because inside it a value is
            // required. That is also what refuses "[1,]": after the comma the loop asks for a
            // value and meets ']'.
            if (i < end && s[i] == close) {
                ++i;
                ok = true;
            } else {
                for (;;) {
                    ws();
                    if (object) {
                        if (!string()) break;
                        ws();
                        if (i >= end || s[i] != ':') break;
                        ++i;
                    }
                    if (!value()) break;
                    ws();
                    if (i < end && s[i] == ',') {
                        ++i;
                        continue;
                    }
                    if (i < end && s[i] == close) {
                        ++i;
                        ok = true;
                    }
                    break;
                }
            }
        } else if (s[i] == '"') ok = string();
        else if (lit("true") || lit("false") || lit("null")) ok = true;
        else ok = number();
        --depth;
        return ok;
    }
};

// Checks the title, the body up to the status element, and the chart specifications found after
// that element. A missing landmark is itself a failure, since the part it delimits could not be
// checked.
void check_page(const std::string& page) {
    const std::string title_open = "<title>", title_close = "</title>";
    const size_t t0 = page.find(title_open), t1 = page.find(title_close);
    if (t0 == std::string::npos || t1 == std::string::npos || t1 < t0) fail("no title", page, 0);
    // check_text does not look for '<', as check_body gives it only stretches between tags, so the
    // title needs this loop of its own.
    for (size_t i = t0 + title_open.size(); i < t1; ++i)
        if (page[i] == '<') fail("'<' in the title", page, i);
    check_text(page, t0 + title_open.size(), t1);

    const std::string body_open = "<body>\n";
    // The body check stops before this element, so all elements opened earlier must be closed by
    // then; the element itself and what follows are not held to body_tags.
    const std::string status = "<div id=\"render-status\"";
    const size_t b0 = page.find(body_open), b1 = page.find(status);
    if (b0 == std::string::npos || b1 == std::string::npos || b1 < b0) fail("no body", page, 0);
    check_body(page, b0 + body_open.size(), b1);

    const std::string charts_open = "<script type=\"application/json\" id=\"cellsim-charts\">";
    const size_t c0 = page.find(charts_open, b1);
    if (c0 == std::string::npos) fail("no chart specifications", page, b1);
    const size_t from = c0 + charts_open.size();
    // The first end tag counts, as it does for a browser. If outside text brought its own
    // "</script>", the JSON would be cut short there and fail to parse.
    const size_t c1 = page.find("</script>", from);
    if (c1 == std::string::npos) fail("chart specifications without their end", page, from);
    for (size_t i = from; i < c1; ++i)
        if (page[i] == '<') fail("'<' in the chart specifications", page, i);
    Json json{page, from, c1};
    json.ws();
    // value() accepts any JSON value, so the array at the top is checked here.
    if (json.i >= c1 || page[json.i] != '[') fail("chart specifications are not an array", page, json.i);
    if (!json.value()) fail("chart specifications are not JSON", page, json.i);
    json.ws();
    // value() stops after one complete value; this catches leftovers, as in "[] []".
    if (json.i != c1) fail("text after the chart specifications", page, json.i);
}

// A name for a file in the scratch directory: no '/' or NUL.
std::string file_name_of(std::string s) {
    // A '/' would lead to another directory, and a NUL would cut the name short at fopen: "a/b"
    // becomes "a_b". The names "." and ".." denote directories and cannot be written as files.
    for (char& c : s)
        if (c == '/' || c == '\0') c = '_';
    if (s.empty() || s == "." || s == "..") s = "scenario.toml";
    return s;
}

// NaN and the infinities are drawn explicitly because ConsumeFloatingPoint yields finite numbers
// only. Draws 4 and 5 both fall to the default. With the input used up the draw is 0, hence NaN.
double fuzzed_number(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return -INFINITY;
        case 3: return in.ConsumeIntegralInRange<int>(-5, 100);
        default: return in.ConsumeFloatingPoint<double>();
    }
}

// Up to max arbitrary bytes, possibly with NULs or invalid UTF-8; empty once the input is used up.
std::string text(FuzzedDataProvider& in, size_t max = 48) { return in.ConsumeRandomLengthString(max); }

// The database of 1 to 3 runs of a campaign (replications of points).
void write_database(FuzzedDataProvider& in, const std::string& db_path, const std::string& scenario_path) {
    cellsim::ResultsDb db(db_path);
    const int runs = in.ConsumeIntegralInRange<int>(1, 3);
    // The campaign, notes, parameter names, metric names and module are drawn once, before the
    // loop, so that the runs share them and can be grouped and compared on the campaign's page.
    const std::string campaign = text(in, 24);
    const std::string notes = text(in);
    std::vector<std::string> param_names;
    for (int k = in.ConsumeIntegralInRange<int>(0, 2); k > 0; --k) param_names.push_back(text(in, 24));
    std::vector<std::string> metric_names;
    for (int k = in.ConsumeIntegralInRange<int>(1, 3); k > 0; --k) metric_names.push_back(text(in, 32));
    const std::string module = text(in, 24);
    // Stops early when the input is used up; the database may then hold fewer runs than drawn, or
    // none.
    for (int r = 0; r < runs && in.remaining_bytes() > 0; ++r) {
        cellsim::RunRecord rec;
        // Numbers start at 1, the run the entry point asks run_report for.
        rec.run_number = r + 1;
        rec.scenario = scenario_path;
        rec.seed = in.ConsumeIntegral<uint32_t>();
        rec.start_time = text(in, 24);
        rec.end_time = text(in, 24);
        const int status = in.ConsumeIntegralInRange<int>(0, 3);
        rec.status = status == 0 ? "completed" : status == 1 ? "error" : status == 2 ? "crashed" : text(in, 16);
        // Derived from the final text, so a fuzzed status that happens to spell "completed" still
        // agrees with the flag.
        rec.complete = rec.status == "completed";
        if (!rec.complete) rec.stderr_text = text(in, 96);
        rec.command = text(in, 96);
        // The replication may be -1 or repeat between runs, so the page also meets numbers that
        // form no proper sequence.
        rec.attrs = {{cellsim::campaign::attr_replication, std::to_string(in.ConsumeIntegralInRange<int>(-1, 2))},
                     {cellsim::campaign::attr_base_seed, text(in, 12)},
                     {cellsim::campaign::attr_campaign, campaign},
                     {cellsim::campaign::attr_campaign_notes, notes},
                     {cellsim::campaign::attr_overrides, text(in)},
                     {"host", text(in, 24)},
                     {"library hash " + text(in, 16), text(in, 16)},
                     {text(in, 16), text(in, 16)}};
        for (const std::string& p : param_names) rec.params.emplace_back(p, text(in, 16));

        cellsim::RunResults res;
        res.status = rec.complete ? cellsim::RunStatus::Completed : cellsim::RunStatus::Error;
        for (int k = in.ConsumeIntegralInRange<int>(0, 3); k > 0; --k) {
            cellsim::ScalarRecord s;
            s.module = in.ConsumeBool() ? module : text(in, 24);
            // metric_names holds at least one name, so the modulo is never by zero. With three
            // names, k = 3, 2, 1 picks entries 0, 2, 1.
            s.name = in.ConsumeBool() ? metric_names[k % metric_names.size()] : text(in, 48);
            s.value = fuzzed_number(in);
            s.kernel = in.ConsumeBool();
            res.scalars.push_back(s);
        }
        std::vector<cellsim::DerivedScalar> derived;
        for (const std::string& m : metric_names)
            if (in.ConsumeBool()) derived.push_back({"metrics", m, fuzzed_number(in)});
        if (in.ConsumeBool()) {
            cellsim::StatisticRecord s;
            s.module = module;
            s.name = text(in, 32);
            // The count and the figures below are drawn independently, so a count of 0 may come
            // with a mean, and min may exceed max.
            s.count = in.ConsumeIntegralInRange<uint64_t>(0, 1000);
            s.mean = fuzzed_number(in);
            s.stddev = fuzzed_number(in);
            s.min = fuzzed_number(in);
            s.max = fuzzed_number(in);
            res.statistics.push_back(s);
        }
        for (int k = in.ConsumeIntegralInRange<int>(0, 2); k > 0; --k) {
            cellsim::MessageRecord m;
            m.time = fuzzed_number(in);
            m.module = in.ConsumeBool() ? module : text(in, 24);
            const int kind = in.ConsumeIntegralInRange<int>(0, 3);
            m.kind = kind == 0 ? "warning" : kind == 1 ? "message" : kind == 2 ? "process error" : text(in, 16);
            for (int l = in.ConsumeIntegralInRange<int>(1, 2); l > 0; --l) m.lines.push_back(text(in, 64));
            res.messages.push_back(m);
        }
        if (in.ConsumeBool()) {
            cellsim::VectorRecord v;
            v.module = in.ConsumeBool() ? module : text(in, 24);
            v.name = text(in, 32);
            for (int k = in.ConsumeIntegralInRange<int>(0, 6); k > 0; --k) {
                v.times.push_back(k);
                v.values.push_back(fuzzed_number(in));
            }
            res.vectors.push_back(v);
        }
        db.write_run(rec, res, derived);
    }
    // The database is closed before the report functions open it by its path.
    db.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process. write_input supplies a path carrying the process number but leaves a
    // file there, which must go before a directory can take its name.
    static const std::string dir = [] {
        const std::string d = cellsim_fuzz::write_input("report", "");
        fs::remove(d);
        fs::create_directories(d);
        return d;
    }();
    FuzzedDataProvider in(data, size);
    const std::string scenario_text = in.ConsumeRandomLengthString(1024);
    const std::string scenario_path = dir + "/" + file_name_of(in.ConsumeRandomLengthString(32));
    const std::string db_path = dir + "/results.db";
    // The database name is the same for each input. A write-ahead log or journal left beside it
    // could be replayed by SQLite into the new database, so these go with it; removing a missing
    // file is no error.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(db_path + suffix);
    if (std::FILE* f = std::fopen(scenario_path.c_str(), "wb")) {
        std::fwrite(scenario_text.data(), 1, scenario_text.size(), f);
        std::fclose(f);
    }
    cellsim::report::ReportOptions options;
    options.plugin_dir = CELLSIM_PLUGIN_DIR;
    options.theory = in.ConsumeBool();
    try {
        write_database(in, db_path, scenario_path);
    } catch (const std::exception&) {
        // The scenario's name changes with the input, so it is removed on this way out as well, or
        // files would pile up in the directory.
        fs::remove(scenario_path);
        return 0;  // text SQLite or the writer refuses is no page
    }
    // Only std::runtime_error counts as a refusal; another exception type leaves the function and
    // ends the fuzzing as a finding. The two pages have separate try blocks, so a refused campaign
    // page does not skip the run page.
    try {
        check_page(cellsim::report::campaign_report(db_path, options));
    } catch (const std::runtime_error&) {}  // a database the reader refuses (no runs of a campaign, ...)
    try {
        check_page(cellsim::report::run_report(db_path, 1, options));
    } catch (const std::runtime_error&) {}
    fs::remove(scenario_path);
    return 0;
}
