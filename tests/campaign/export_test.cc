// Export tables read back: CSV and JSON, per run and per point, with NaN,
// infinities, quoting and typed parameters.
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "campaign/campaign_db.h"
#include "campaign/export_table.h"
#include "test_support.h"

using namespace cellsim;
using namespace cellsim::campaign;

namespace {

// Named like the C library's nan() function, which this constant hides inside the unnamed
// namespace; it is used only there.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// RFC 4180 reader: rows of fields.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
    // Starts with one empty row so that rows.back() is valid from the first character on.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character; the extra ++i steps
            // over the second, which would otherwise close the field. The exported "exponential
            // (1, ""x"")" thus comes back with single quotes around x.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field), field.clear();
        } else if (c == '\n') {
            // A field is stored only at a comma or a newline, so the text must end in a newline
            // for its last field to count. Newlines inside quotes don't get here and stay in the
            // field.
            rows.back().push_back(field), field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    // The final newline has opened a row that nothing filled. Empty text leaves no rows at all,
    // while a blank line in the middle stays as a row of one empty field.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// Just enough JSON: an array of flat objects of strings, numbers and null.
struct JsonValue {
    enum Kind { String, Number, Null } kind;
    // The decoded string, or for a number its token as written; empty for null.
    std::string text;
    // Stays 0 for strings and null, so a test must look at kind before it trusts a zero.
    double number = 0;
};
using JsonRecord = std::map<std::string, JsonValue>;

// Recursive descent over one cursor, i_: records() calls record(), which calls string() and
// value(), and each leaves the cursor just past what it read. Malformed input throws, which fails
// the test. The cursor is never reset, so a reader serves for one call of records().
class JsonReader {
public:
    // Keeps a reference, not a copy. The tests pass a temporary and call records() in the same
    // expression, while the temporary still lives; a reader kept in a variable would need a string
    // that outlives it.
    explicit JsonReader(const std::string& s) : s_(s) {}
    std::vector<JsonRecord> records() {
        std::vector<JsonRecord> out;
        expect('[');
        if (peek() == ']') return ++i_, out;
        for (;;) {
            out.push_back(record());
            if (peek() == ',') {
                ++i_;
                continue;
            }
            expect(']');
            return out;
        }
    }

private:
    // Needs at least one member, since string() throws on a closing brace. A repeated key keeps
    // its last value.
    JsonRecord record() {
        JsonRecord r;
        expect('{');
        for (;;) {
            std::string key = string();
            expect(':');
            r[key] = value();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            expect('}');
            return r;
        }
    }
    JsonValue value() {
        char c = peek();
        if (c == '"') return {JsonValue::String, string()};
        // peek() has already moved i_ past any white space, so the comparison starts at the token
        // itself.
        if (s_.compare(i_, 4, "null") == 0) return i_ += 4, JsonValue{JsonValue::Null, ""};
        // Whatever is neither a string nor null is taken as a number, up to the next delimiter,
        // with no check of its spelling. If no delimiter follows, i_ becomes npos and the next
        // expect() throws.
        size_t end = s_.find_first_of(",}] \n", i_);
        std::string num = s_.substr(i_, end - i_);
        i_ = end;
        return {JsonValue::Number, num, std::strtod(num.c_str(), nullptr)};
    }
    std::string string() {
        expect('"');
        std::string out;
        // at() makes an unterminated string throw instead of reading past the end.
        while (s_.at(i_) != '"') {
            char c = s_[i_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            char e = s_.at(i_++);
            // Escapes other than n, t and r give the character itself, which covers the quote,
            // backslash and slash.
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        }
        ++i_;
        return out;
    }
    // Moves the cursor over white space but not over the character returned. The '\0' at the end
    // of input matches nothing that expect() asks for. The cast is needed because isspace is
    // undefined for negative char values.
    char peek() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    void expect(char c) {
        if (peek() != c) throw std::runtime_error(std::string("JSON: expected ") + c + " at " + std::to_string(i_));
        ++i_;
    }
    const std::string& s_;
    size_t i_ = 0;
};

// Each test gets its own database of four completed runs and a failed one, written by SetUp and
// read back from its path.
class Export : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = campaign_test::fresh_dir("export") + "/c.db";
        ResultsDb db(db_);
        // Two points of a string and a float parameter, two replications.
        const char* loads[] = {"exponential (1, \"x\")", "0.5"};
        int number = 0;
        // Runs 1 and 2 are replications 0 and 1 of the first point, runs 3 and 4 those of the
        // second, with seeds 1001 to 1004.
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < 2; ++k) {
                RunRecord r;
                r.run_number = ++number;
                r.seed = 1000 + number;
                r.status = "completed";
                r.complete = true;
                r.params = {{"net.source.Call Duration", loads[p]}, {"net.queue.Network Grid Size", "4"}};
                r.attrs = {{attr_replication, std::to_string(k)}, {attr_base_seed, "1"}, {attr_overrides, ""}};
                RunResults res;
                // Blockage is 1.5, 3, 4.5 and 6 over the runs. The other two scalars depend on the
                // replication alone, so each point has one NaN, one infinity of each sign, and a
                // name that needs quoting.
                res.scalars = {{"net.queue", "blockage", 1.5 * number, false},
                               {"net.queue", "handover_drop rate", k == 0 ? nan : 0.25, false},
                               {"net.queue", "odd, \"name\"", k == 0 ? inf : -inf, false}};
                // The fourth value of each run comes from this table instead of the scalars, and
                // is exported as metric "p".
                db.write_run(r, res, {{"metrics", "p", 0.1 * number}});
            }
        RunRecord failed;
        failed.run_number = 5;
        failed.status = "error";
        failed.params = {{"net.source.Call Duration", "0.5"}, {"net.queue.Network Grid Size", "4"}};
        failed.attrs = {{attr_replication, "2"}};
        RunResults res;
        // Shares the second point's parameters, so a failed run let into the export would add rows
        // and pull that point's blockage mean far from 5.25.
        res.scalars = {{"net.queue", "blockage", 99, false}};
        db.write_run(failed, res);
    }

    std::string exported(ExportFormat f, bool points) {
        ExportOptions o;
        o.format = f;
        o.points = points;
        std::ostringstream out;
        export_table(out, load_campaign_table(db_), o);
        return out.str();
    }

    std::string db_;
};

}  // namespace

TEST_F(Export, RunsCsvReadsBackWithEveryValue) {
    auto rows = read_csv(exported(ExportFormat::Csv, false));
    ASSERT_EQ(rows.size(), 1u + 4 * 4);  // header; 4 completed runs x 4 values; the failed run left out
    EXPECT_EQ(rows[0], (std::vector<std::string>{"run", "net.source.Call Duration", "net.queue.Network Grid Size",
                                                 "replication", "seed", "module", "metric", "value"}));
    std::map<std::pair<std::string, std::string>, std::string> v;  // (run, metric) -> value
    for (size_t i = 1; i < rows.size(); ++i) {
        // Guards the fixed column indexes used below.
        ASSERT_EQ(rows[i].size(), 8u);
        v[{rows[i][0], rows[i][6]}] = rows[i][7];
    }
    EXPECT_EQ(rows[1][1], "exponential (1, \"x\")");
    EXPECT_EQ(rows[1][4], "1001");
    EXPECT_EQ(std::strtod(v[std::make_pair("3", "blockage")].c_str(), nullptr), 4.5);
    auto at = [&](const char* run, const char* metric) { return v[std::make_pair(run, metric)]; };
    EXPECT_EQ(at("1", "handover_drop rate"), "");  // NaN
    EXPECT_EQ(at("1", "odd, \"name\""), "inf");
    EXPECT_EQ(at("2", "odd, \"name\""), "-inf");
    // 0.1 * 3 is 0.30000000000000004 as a double, so a value shortened to 0.3 would read back as a
    // different number.
    EXPECT_EQ(std::strtod(at("3", "p").c_str(), nullptr), 0.1 * 3);  // every digit kept
}

TEST_F(Export, RunsJsonReadsBackTyped) {
    std::vector<JsonRecord> recs = JsonReader(exported(ExportFormat::Json, false)).records();
    ASSERT_EQ(recs.size(), 16u);
    for (const JsonRecord& r : recs) {
        EXPECT_EQ(r.at("run").kind, JsonValue::Number);
        // The parameter was stored as the text "4"; the export must write it without quotes.
        EXPECT_EQ(r.at("net.queue.Network Grid Size").kind, JsonValue::Number);
        const JsonValue& value = r.at("value");
        const std::string& metric = r.at("metric").text;
        if (metric == "handover_drop rate" && r.at("replication").number == 0) {
            EXPECT_EQ(value.kind, JsonValue::Null);
        }
        if (metric == "odd, \"name\"") {
            EXPECT_TRUE(std::isinf(value.number));  // 1e999 reads as infinity
            EXPECT_EQ(value.number > 0, r.at("replication").number == 0);
        }
    }
    EXPECT_EQ(recs[0].at("net.source.Call Duration").text, "exponential (1, \"x\")");
    // Record 15 belongs to run 4. The same column holds a string in record 0 and a number here, so
    // the type goes by each value, not by the column.
    EXPECT_EQ(recs[15].at("net.source.Call Duration").kind, JsonValue::Number);
    EXPECT_EQ(recs[15].at("net.source.Call Duration").number, 0.5);
}

TEST_F(Export, PointsTablesAgreeInBothFormats) {
    auto rows = read_csv(exported(ExportFormat::Csv, true));
    std::vector<JsonRecord> recs = JsonReader(exported(ExportFormat::Json, true)).records();
    ASSERT_EQ(rows.size(), 1u + 2 * 4);
    ASSERT_EQ(recs.size(), 8u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"net.source.Call Duration", "net.queue.Network Grid Size", "module",
                                                 "metric", "n", "mean", "stddev", "ci_lo", "ci_hi"}));
    for (size_t i = 0; i < recs.size(); ++i) {
        const auto& row = rows[i + 1];
        const JsonRecord& r = recs[i];
        EXPECT_EQ(row[3], r.at("metric").text);
        EXPECT_EQ(std::to_string(static_cast<int>(r.at("n").number)), row[4]);
        // Null and infinite means are passed over: inf and -inf in one point have no finite mean
        // to compare.
        if (r.at("mean").kind == JsonValue::Number && std::isfinite(r.at("mean").number)) {
            EXPECT_EQ(std::strtod(row[5].c_str(), nullptr), r.at("mean").number);
        }
    }
    // Point 1 blockage: runs 1 and 2 -> 1.5 and 3: mean 2.25, t(0.975,1) * 0.75 each side.
    EXPECT_EQ(rows[1][3], "blockage");
    EXPECT_EQ(rows[1][4], "2");
    // The standard deviation of 1.5 and 3 is 1.5 / sqrt(2); divided by sqrt(2) for two runs, it
    // gives the 0.75 used for the interval.
    EXPECT_DOUBLE_EQ(std::strtod(rows[1][5].c_str(), nullptr), 2.25);
    EXPECT_NEAR(std::strtod(rows[1][8].c_str(), nullptr), 2.25 + 12.7062047 * 0.75, 1e-6);
    // Rows go metric by metric. A metric NaN in one of two runs has n = 1
    // and no interval.
    EXPECT_EQ(rows[2][3], "blockage");
    EXPECT_EQ(rows[3][3], "handover_drop rate");
    EXPECT_EQ(rows[3][4], "1");
    EXPECT_EQ(rows[3][7], "");
    // JSON has no header, so record 2 is the same entry as CSV row 3.
    EXPECT_EQ(recs[2].at("ci_lo").kind, JsonValue::Null);
}

TEST_F(Export, FiltersByMetricAndParameter) {
    ExportOptions o;
    o.metrics = {"net.queue:blockage"};
    // Written 0.50 while the runs store "0.5": the filter has to match by number, not by text.
    o.where = {ParamFilter::parse("net.source.Call Duration=0.50")};
    std::ostringstream out;
    export_table(out, load_campaign_table(db_), o);
    auto rows = read_csv(out.str());
    // The header and runs 3 and 4. Failed run 5 has the same parameter value and must still stay
    // out. Format and points are left at their defaults, so this also relies on those being CSV
    // and per run.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], "3");
    EXPECT_EQ(rows[2][0], "4");
}

TEST_F(Export, PointsIntervalColumnsSayHowEachIntervalWasMade) {
    ExportOptions o;
    o.points = true;
    o.interval = true;
    std::ostringstream csv_out, json_out;
    // Loaded once and used for all three exports, so differences between them come from the
    // options alone.
    const CampaignTable t = load_campaign_table(db_);
    export_table(csv_out, t, o);
    o.format = ExportFormat::Json;
    export_table(json_out, t, o);
    auto rows = read_csv(csv_out.str());
    std::vector<JsonRecord> recs = JsonReader(json_out.str()).records();
    ASSERT_EQ(rows.size(), 1u + 2 * 4);
    ASSERT_EQ(recs.size(), 8u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"net.source.Call Duration", "net.queue.Network Grid Size", "module",
                                                 "metric", "n", "mean", "stddev", "ci_lo", "ci_hi", "halfwidth",
                                                 "interval", "interval note"}));
    // Point 1 blockage: the Student-t half-width, t(0.975, 1) * 0.75.
    EXPECT_NEAR(std::strtod(rows[1][9].c_str(), nullptr), 12.7062047 * 0.75, 1e-6);
    EXPECT_EQ(rows[1][10], "t");
    EXPECT_EQ(rows[1][11], "");
    // One run of two has the metric: no interval, and the reason.
    EXPECT_EQ(rows[3][3], "handover_drop rate");
    EXPECT_EQ(rows[3][9], "");
    EXPECT_EQ(rows[3][10], "none");
    // rfind with position 0 tests for a prefix; the rest of the note is free to change.
    EXPECT_EQ(rows[3][11].rfind("1 run: no interval", 0), 0u) << rows[3][11];
    EXPECT_EQ(recs[2].at("halfwidth").kind, JsonValue::Null);
    EXPECT_EQ(recs[2].at("interval note").text, rows[3][11]);
    // Exact equality is meant: both formats must print enough digits to give the same double.
    EXPECT_EQ(recs[0].at("halfwidth").number, std::strtod(rows[1][9].c_str(), nullptr));

    // Wide: the three columns after each metric's ci_hi.
    o.format = ExportFormat::Csv;
    o.wide = true;
    o.metrics = {"net.queue:blockage"};
    std::ostringstream wide;
    export_table(wide, t, o);
    rows = read_csv(wide.str());
    // Wide has one row per point, so the header and two points remain. With a single metric the
    // half-width sits at index 7, after two parameters and the five columns from n to ci_hi.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"net.source.Call Duration", "net.queue.Network Grid Size", "n(blockage)",
                                        "mean(blockage)", "stddev(blockage)", "ci_lo(blockage)", "ci_hi(blockage)",
                                        "halfwidth(blockage)", "interval(blockage)", "interval note(blockage)"}));
    EXPECT_NEAR(std::strtod(rows[1][7].c_str(), nullptr), 12.7062047 * 0.75, 1e-6);
    EXPECT_EQ(rows[1][8], "t");
}
