// The table of [simulation] settings: the identity text it writes (frozen:
// stored runs and campaigns compare it), and the guide's reference, which
// must be the table's own text wherever the guide holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "cellsim/scenario.h"
#include "cellsim/settings.h"

namespace fs = std::filesystem;
using namespace cellsim;

namespace {

const std::string fixtures = CELLSIM_TEST_FIXTURES;
const fs::path source_dir = fs::path(fixtures).parent_path().parent_path();

std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The guide's reference of [simulation]: a Markdown table, one row per
// setting, in table order, every word from its declaration.
std::string settings_reference() {
    // A '|' inside a cell would end it.
    auto cell = [](std::string_view text) {
        std::string out;
        for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
        return out;
    };
    std::string out =
        "| Key | Type | Accepted values | Default | Flag | In the run's identity | What it sets |\n"
        "|---|---|---|---|---|---|---|\n";
    for (const SettingDecl& d : simulation_settings()) {
        out += "| `" + std::string(d.key) + "` | " + cell(d.type) + " | " + cell(d.expected) + " | " +
               cell(d.default_text) + " | " + (d.flag.empty() ? "" : "`" + std::string(d.flag) + "`") + " | " +
               (d.identity ? "yes" : "no") + " | " + cell(d.help) + " |\n";
    }
    return out;
}

// The marker the guide puts on the line before the table.
constexpr const char* marker = "<!-- the [simulation] settings table: tests/kernel/settings_table_test.cc -->";

}  // namespace

// The run's identity text keeps the words of every stored run: a change
// makes every earlier run look like another scenario.
TEST(SettingsTable, IdentityTextIsTheStoredOne) {
    Scenario sc = load_scenario(fixtures + "/tarq_tiny.toml");
    apply_override(sc, "simulation.warmup=5");
    apply_override(sc, "simulation.series_interval=2.5");
    apply_override(sc, "simulation.neighbour_seeding=clock");
    std::string text = scenario_text(sc);
    text = text.substr(0, text.find("packet_format"));
    EXPECT_EQ(text,
              "simulation.libraries = TARQ_subnet-scenario1\n"
              "simulation.duration = 35.0\n"
              "simulation.seed = 1\n"
              "simulation.model_dirs = .\n"
              "simulation.neighbour_seeding = clock\n"
              "simulation.warmup = 5.0\n"
              "simulation.series_interval = 2.5\n");
    apply_override(sc, "simulation.warmup=auto");
    EXPECT_NE(scenario_text(sc).find("simulation.warmup = auto\n"), std::string::npos);
}

TEST(SettingsTable, EveryIdentitySettingIsInTheTextInTableOrder) {
    const Scenario sc = load_scenario(fixtures + "/tarq_tiny.toml");
    const auto entries = settings_entries(sc);
    size_t i = 0;
    for (const SettingDecl& d : simulation_settings()) {
        if (!d.identity) continue;
        ASSERT_LT(i, entries.size());
        EXPECT_EQ(entries[i++].first, "simulation." + std::string(d.key));
    }
    EXPECT_EQ(i, entries.size());
}

// Wherever the user documentation holds the table (after its marker), it
// is the table's own text. The failure shows the text to paste.
TEST(SettingsTable, TheGuideHoldsTheTablesOwnText) {
    std::vector<fs::path> docs{source_dir / "README.md"};
    if (fs::is_directory(source_dir / "docs"))
        for (const auto& e : fs::recursive_directory_iterator(source_dir / "docs"))
            if (e.path().extension() == ".md") docs.push_back(e.path());
    const std::string expected = settings_reference();
    int found = 0;
    for (const fs::path& p : docs) {
        const std::string text = read(p);
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
            ++found;
            const size_t start = text.find('\n', at) + 1;
            size_t end = start;
            while (end < text.size() && text[end] == '|') end = text.find('\n', end) + 1;
            EXPECT_EQ(text.substr(start, end - start), expected) << p << ": paste after the marker:\n" << expected;
        }
    }
    if (found == 0) GTEST_SKIP() << "no document holds the marker " << marker << " yet; the table:\n" << expected;
}
