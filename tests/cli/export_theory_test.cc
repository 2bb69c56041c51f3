// `export --points --theory` writes the theory the campaign report draws,
// point by point, in every layout; a scenario the theory cannot read gets
// empty columns and a note that says why. `export --vectors --vector`
// keeps the series it names and refuses a name no run has.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/number_text.h"
#include "run_cellsim.h"

namespace {

using cellsim_test::fresh_dir;
using cellsim_test::read_file;
using cellsim_test::run_cellsim;

// Runs cellsim on small campaigns swept from one fixture and checks what `export` writes. Each
// test sweeps into a database in a fresh directory, runs `export` on it, and cuts the output into
// records with `csv_records` or `json_records`. Theory values are then held against two other
// sources, the tables in the page `report` writes beside the database and the answer of `capacity
// --offered`. Values are compared mostly as text, so a change in how a number is written fails a
// test as a changed value does.
const std::string fill_campaign = std::string(CELLSIM_TEST_FIXTURES) + "/report/fill_campaign.toml";

// RFC 4180 rows, each a map from the header's column names.
std::vector<std::map<std::string, std::string>> csv_records(const std::string& text) {
    // Starts with one open row, so `rows.back()` is valid from the first character on; each
    // newline outside quotes closes the row and opens the next.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: `"a""b"` reads as a"b. The extra step
            // of `i` skips the second quote, which would otherwise end the field; this test must
            // come before the one for a closing quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') quoted = true;
        else if (c == ',') rows.back().push_back(field), field.clear();
        else if (c == '\n') rows.back().push_back(field), field.clear(), rows.emplace_back();
        else field += c;
    }
    // The newline that ends the last row has opened one more, still without fields. Empty text
    // leaves no rows at all, and the loop below then never touches `rows[0]`.
    if (rows.back().empty()) rows.pop_back();
    std::vector<std::map<std::string, std::string>> out;
    for (size_t r = 1; r < rows.size(); ++r) {
        std::map<std::string, std::string> rec;
        // A row shorter than the header lacks its last columns in the map, so `at` on one of them
        // throws instead of giving an empty value that could pass for an empty theory.
        for (size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) rec[rows[0][c]] = rows[r][c];
        out.push_back(rec);
    }
    return out;
}

// The theory column of the report's table beside chart `name`, by x value.
std::map<std::string, std::string> report_theory(const std::string& html, const std::string& name) {
    std::map<std::string, std::string> out;
    // A chart or table that is not on the page leaves `at` at npos, and `substr` below then throws
    // std::out_of_range, so a missing chart cannot pass for an empty table.
    size_t at = html.find("data-name=\"" + name + "\"");
    at = html.find("<tbody>", at);
    const std::string body = html.substr(at, html.find("</tbody>", at) - at);
    // The lazy `.*?` ends each match at the nearest `</tr>`; a greedy one would run on to the
    // last. The dot does not match a newline, so a row has to stand on one line, and a cell that
    // holds further tags is not matched.
    const std::regex row("<tr>(.*?)</tr>"), cell("<td[^>]*>([^<]*)</td>");
    for (std::sregex_iterator r(body.begin(), body.end(), row), e; r != e; ++r) {
        // A named copy, because the iterator over the cells keeps pointing into the string it was
        // given.
        const std::string tr = (*r)[1].str();
        std::vector<std::string> cells;
        for (std::sregex_iterator c(tr.begin(), tr.end(), cell), ce; c != ce; ++c) cells.push_back((*c)[1].str());
        if (cells.size() == 6) out[cells[0]] = cells[5];  // load, n, mean, CI low, CI high, theory
    }
    return out;
}

// A JSON record's field, as written (a number, null or a quoted string).
std::string json_field(const std::string& record, const std::string& key) {
    // The closing quote is part of the search text, so "theory(blocking probability)" does not
    // stop at "theory(blocking probability (events))".
    const std::string k = "\"" + key + "\": ";
    const size_t at = record.find(k);
    if (at == std::string::npos) return "<absent>";
    const size_t from = at + k.size();
    // The quotes stay in the result, which tells the text "null" from a bare null. Text needs its
    // own branch because it may hold a comma: "product form, exact" would otherwise be cut after
    // "form".
    if (record[from] == '"') return record.substr(from, record.find('"', from + 1) - from + 1);
    return record.substr(from, record.find_first_of(",}", from) - from);
}

// Cuts from each opening brace to the next closing one, without tracking depth or quotes. This
// fits flat records whose names and values hold no braces.
std::vector<std::string> json_records(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1))
        out.push_back(text.substr(at, text.find('}', at) - at + 1));
    return out;
}

// A swept campaign: its directory and the database in it. Tests need the directory too, since
// `report` puts fill.html beside fill.db.
struct Campaign {
    std::string dir, db;
};

// Sweeps the fixture into fill.db, with each entry of `sets` as a `--set` override. The status is
// checked with EXPECT because ASSERT needs a function that returns void; after a failed sweep the
// caller therefore still gets a Campaign and goes on.
Campaign swept(const std::string& name, const std::vector<std::string>& sets) {
    Campaign c{fresh_dir(name), ""};
    c.db = c.dir + "/fill.db";
    std::vector<std::string> args{"sweep", fill_campaign, "--out", c.db, "--quiet"};
    for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
    const auto sweep = run_cellsim(args);
    EXPECT_EQ(sweep.status, 0) << sweep.err;
    return c;
}

// Both blocking metrics of the fixture, one windowed and one over the
// whole run, carry the product form of one cell at the point's load: the
// report's numbers, and `capacity --offered` at the whole-second load.
TEST(ExportTheory, TheoryColumnsAreTheReportsTheoryAtEveryPoint) {
    const Campaign c = swept("export_theory", {});
    const auto report = run_cellsim({"report", c.db});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::map<std::string, std::string> shown = report_theory(read_file(c.dir + "/fill.html"),
                                                                   "blocking-probability");
    // The fixture sweeps two loads. The count also catches a table whose rows no longer have six
    // cells, as `report_theory` skips those.
    ASSERT_EQ(shown.size(), 2u);

    const auto long_csv = run_cellsim({"export", c.db, "--points", "--theory"});
    ASSERT_EQ(long_csv.status, 0) << long_csv.err;
    std::map<std::string, std::string> theory_of_load;  // "blocking probability" per load, every digit
    size_t with_theory = 0;
    for (const auto& r : csv_records(long_csv.out)) {
        ASSERT_TRUE(r.count("theory") && r.count("theory method"));
        const bool blocking = r.at("module") == "metrics" &&
                              (r.at("metric") == "blocking probability" || r.at("metric") == "whole-run blocking");
        SCOPED_TRACE(r.at("module") + ":" + r.at("metric") + " at " + r.at("load"));
        if (!blocking) {
            EXPECT_EQ(r.at("theory"), "");
            EXPECT_EQ(r.at("theory method"), "");
            continue;
        }
        ++with_theory;
        EXPECT_EQ(r.at("theory method"), "product form, exact");
        ASSERT_TRUE(shown.count(r.at("load")));
        // The page shows fewer digits than the export, so the exported value is brought to the
        // page's form before the texts are compared.
        EXPECT_EQ(cellsim::number_text(std::strtod(r.at("theory").c_str(), nullptr), 6), shown.at(r.at("load")));
        // Relies on row order: at each load "blocking probability" has to come before "whole-run
        // blocking", or `at` below throws for a load not yet stored.
        if (r.at("metric") == "blocking probability") theory_of_load[r.at("load")] = r.at("theory");
        else EXPECT_EQ(r.at("theory"), theory_of_load.at(r.at("load")));  // same point, same theory
    }
    // Two metrics at two loads. Without this count the loop would also pass if no blocking row
    // were exported.
    EXPECT_EQ(with_theory, 4u);

    // One call a second of "exponential (load)", 60 % other-class: the
    // product form at the loads the whole-second durations make.
    for (const auto& [load, theory] : theory_of_load) {
        // One call a second lasting `a` seconds on average offers a load of `a`, split 0.6 to 0.4
        // between the two classes: a load of 10 is offered as 6 and 4.
        const double a = std::strtod(load.c_str(), nullptr);
        const auto cap = run_cellsim({"capacity", "--offered",
                                      cellsim::number_text(0.6 * a) + "," + cellsim::number_text(0.4 * a),
                                      "--call-mean", load, "--json"});
        ASSERT_EQ(cap.status, 0) << cap.err;
        // The search starts at "blocking" so that the "overall" found is the one that follows it,
        // not one earlier in the output.
        const std::string overall = json_field(cap.out.substr(cap.out.find("\"blocking\"")), "overall");
        EXPECT_EQ(cellsim::number_text(std::strtod(theory.c_str(), nullptr), 9), overall) << "load " << load;
    }

    // Wide, CSV and JSON: the same numbers, to the last digit.
    const auto wide_csv = run_cellsim({"export", c.db, "--points", "--theory", "--wide"});
    const auto wide_json = run_cellsim({"export", c.db, "--points", "--theory", "--wide", "--format", "json"});
    ASSERT_EQ(wide_csv.status, 0) << wide_csv.err;
    ASSERT_EQ(wide_json.status, 0) << wide_json.err;
    const auto wide = csv_records(wide_csv.out);
    const auto records = json_records(wide_json.out);
    // Wide tables have one row per point, so the two loads give two rows where the long table has
    // one for each metric.
    ASSERT_EQ(wide.size(), 2u);
    ASSERT_EQ(records.size(), 2u);
    for (size_t i = 0; i < wide.size(); ++i) {
        const std::string load = wide[i].at("load");
        SCOPED_TRACE(load);
        EXPECT_EQ(wide[i].at("theory(blocking probability)"), theory_of_load.at(load));
        EXPECT_EQ(wide[i].at("theory method(whole-run blocking)"), "product form, exact");
        // CSV rows and JSON records are paired by index; this check shows that both formats list
        // the points in the same order.
        EXPECT_EQ(json_field(records[i], "load"), load);
        EXPECT_EQ(json_field(records[i], "theory(blocking probability)"), theory_of_load.at(load));
        EXPECT_EQ(json_field(records[i], "theory method(blocking probability)"), "\"product form, exact\"");
        // A companion count is a derived metric without a theory: its columns are there, empty.
        EXPECT_EQ(json_field(records[i], "theory(blocking probability (events))"), "null");
        EXPECT_EQ(wide[i].at("theory(blocking probability (events))"), "");
        // Scalars of the models get no theory columns.
        EXPECT_EQ(wide[i].count("theory(newcall_drop)"), 0u);
    }
    // Without --theory the tables are as they were: no theory column.
    const auto plain = run_cellsim({"export", c.db, "--points", "--wide"});
    EXPECT_EQ(plain.out.find("theory"), std::string::npos);
}

// With handovers, on a 2 x 2 grid: the fixed point's new-call blocking
// and its handover drop probability, each beside its own metric.
TEST(ExportTheory, HandoverTheoryIsTheReportsFixedPoint) {
    const std::string dir = fresh_dir("export_theory_handovers");
    std::string toml = read_file(fill_campaign);
    // Turns the one-cell fixture into four cells: subqueues, grid side and "number of cells" have
    // to change together, as a 2 x 2 grid needs 4 of each.
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"subqueues = 1", "subqueues = 4"},
                                                          {"\"Network Grid Size\" = 1", "\"Network Grid Size\" = 2"},
                                                          {"\"number of cells\" = 1", "\"number of cells\" = 4"},
                                                          {"exponential (1)", "exponential (0.25)"},
                                                          {"constant (1e10)", "exponential (100)"}}) {
        const size_t at = toml.find(from);
        // A replacement that finds nothing would leave a scenario half changed, so a reworded
        // fixture stops the test here and names the missing text.
        ASSERT_NE(at, std::string::npos) << from;
        toml.replace(at, from.size(), to);
    }
    // Appended TOML belongs to the last table opened above it, so the fixture has to end in the
    // table that holds its metrics.
    toml +=
        "\"handover drop probability\" = { events = \"{net.queue:handover_drop (window)}\", trials = "
        "\"({net.queue:handover_total (window)} + {net.queue:handover_drop (window)}) / 2\" }\n";
    {
        // The file is closed before the sweep starts, so that buffered text is on disk when
        // cellsim reads it.
        std::FILE* f = std::fopen((dir + "/handovers.toml").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(toml.c_str(), f);
        std::fclose(f);
    }
    const std::string db = dir + "/handovers.db";
    const auto sweep = run_cellsim({"sweep", dir + "/handovers.toml", "--out", db, "--quiet"});
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    const auto report = run_cellsim({"report", db});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string html = read_file(dir + "/handovers.html");
    const auto out = run_cellsim({"export", db, "--points", "--theory", "--metric", "blocking probability", "--metric",
                                  "handover drop probability"});
    ASSERT_EQ(out.status, 0) << out.err;
    const auto rows = csv_records(out.out);
    ASSERT_EQ(rows.size(), 4u);
    std::map<std::string, std::set<std::string>> theories;  // per load: the two metrics' values differ
    for (const auto& r : rows) {
        SCOPED_TRACE(r.at("metric") + " at " + r.at("load"));
        const std::string chart = r.at("metric") == "blocking probability" ? "blocking-probability"
                                                                           : "handover-drop-probability";
        const auto shown = report_theory(html, chart);
        ASSERT_TRUE(shown.count(r.at("load")));
        const double theory = std::strtod(r.at("theory").c_str(), nullptr);
        // An empty theory column reads as 0 through `strtod`, so this bound catches a missing
        // value as well as a vanishing one.
        EXPECT_GT(theory, 1e-4);
        EXPECT_EQ(cellsim::number_text(theory, 6), shown.at(r.at("load")));
        EXPECT_EQ(r.at("theory method"), "fixed point, approximate");
        theories[r.at("load")].insert(r.at("theory"));
    }
    // Equal texts would collapse into one entry of the set; two entries show that blocking and
    // handover drop each got their own value.
    for (const auto& [load, values] : theories) EXPECT_EQ(values.size(), 2u) << load;
}

TEST(ExportTheory, ScenarioWithoutTheoryGivesEmptyColumnsAndSaysWhy) {
    // Calls that start late: the steady state the theory describes is not what the runs count.
    const Campaign c = swept("export_no_theory", {"net.source.Start Time=5"});
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "long");
        std::vector<std::string> args{"export", c.db, "--points", "--theory"};
        if (wide) args.push_back("--wide");
        const auto out = run_cellsim(args);
        ASSERT_EQ(out.status, 0) << out.err;
        // The note goes to standard error and the status stays 0, so the CSV on standard output
        // can still be parsed.
        EXPECT_NE(out.err.find("export: note: no theory, the theory columns are empty: the source does not generate "
                               "calls for the whole run"),
                  std::string::npos)
            << out.err;
        const auto rows = csv_records(out.out);
        ASSERT_FALSE(rows.empty());
        for (const auto& r : rows)
            for (const auto& [column, value] : r)
                if (column.starts_with("theory")) {
                    EXPECT_EQ(value, "") << column;
                }
        // The loop above passes just as well when no theory column exists, so the column's
        // presence is checked apart from its emptiness.
        if (wide) EXPECT_TRUE(rows[0].count("theory(blocking probability)"));
        else EXPECT_TRUE(rows[0].count("theory"));
    }
    // --theory belongs to the per-point tables.
    const auto runs = run_cellsim({"export", c.db, "--theory"});
    EXPECT_EQ(runs.status, 2);
    EXPECT_NE(runs.err.find("--theory needs --points"), std::string::npos) << runs.err;
    // So does --interval.
    const auto intervals = run_cellsim({"export", c.db, "--interval"});
    EXPECT_EQ(intervals.status, 2);
    EXPECT_NE(intervals.err.find("--interval needs --points"), std::string::npos) << intervals.err;
}

// Exports the vectors once unfiltered as a baseline, then checks each filtered export against it,
// both for the names kept and for the number of samples. The names that must be refused follow.
TEST(ExportVectors, VectorOptionKeepsTheNamedSeriesAndRefusesUnknownNames) {
    const Campaign c = swept("export_vector", {"simulation.series_interval=200"});
    auto series_in = [](const std::string& csv) {
        std::set<std::string> names;
        for (const auto& r : csv_records(csv)) names.insert(r.at("module") + ":" + r.at("vector"));
        return names;
    };
    const auto all = run_cellsim({"export", c.db, "--vectors"});
    ASSERT_EQ(all.status, 0) << all.err;
    // The cases below keep at most two series, so with more than two here the filter has something
    // to leave out.
    ASSERT_GT(series_in(all.out).size(), 2u);

    struct Case {
        std::vector<std::string> vectors;
        std::set<std::string> kept;
    };
    // A bare vector name and one qualified by its module are both accepted, and may be mixed over
    // repeated `--vector` options.
    for (const Case& k :
         {Case{{"Total Occupancy (packets)"}, {"net.queue:Total Occupancy (packets)"}},
          Case{{"net.queue:newcall_drop", "newcall_total"}, {"net.queue:newcall_drop", "net.queue:newcall_total"}}}) {
        std::vector<std::string> args{"export", c.db, "--vectors"};
        for (const std::string& v : k.vectors) args.insert(args.end(), {"--vector", v});
        const auto out = run_cellsim(args);
        ASSERT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(series_in(out.out), k.kept) << k.vectors.front();
        // Every sample of the kept series, none lost.
        size_t samples = 0, kept = 0;
        // `count` on a set is 0 or 1, so the sum is the number of baseline rows that belong to a
        // kept series.
        for (const auto& r : csv_records(all.out)) samples += k.kept.count(r.at("module") + ":" + r.at("vector"));
        kept = csv_records(out.out).size();
        EXPECT_EQ(kept, samples);
    }

    struct Refusal {
        const char* name;
        const char* says;
    };
    // The first name is a real one without its unit, which shows that a prefix is not enough; the
    // second is a misspelling with its module, and the suggestion keeps the module.
    for (const Refusal& r : {Refusal{"Total Occupancy", "did you mean 'Total Occupancy (packets)'?"},
                             Refusal{"net.queue:newcal_drop", "did you mean 'net.queue:newcall_drop'"}}) {
        const std::string out_file = c.dir + "/refused.csv";
        const auto out = run_cellsim({"export", c.db, "--vectors", "--vector", r.name, "-o", out_file});
        EXPECT_EQ(out.status, 2) << r.name;
        EXPECT_NE(out.err.find(std::string("--vector \"") + r.name + "\": no completed run has a vector of that name"),
                  std::string::npos)
            << out.err;
        EXPECT_NE(out.err.find(r.says), std::string::npos) << out.err;
        EXPECT_TRUE(out.out.empty());
    }
    // The campaign does have this vector, so the refusal comes from the missing `--vectors` and
    // not from an unknown name.
    const auto without = run_cellsim({"export", c.db, "--vector", "newcall_drop"});
    EXPECT_EQ(without.status, 2);
    EXPECT_NE(without.err.find("--vector needs --vectors"), std::string::npos) << without.err;
}

}  // namespace
