// Headless Chromium for the report tests: found on PATH (chromium,
// chromium-browser) or named by CELLSIM_CHROMIUM, started with a fresh
// profile, no network services, and --no-sandbox only when running as
// root (where its sandbox cannot start).
#ifndef CELLSIM_TESTS_REPORT_CHROMIUM_H
#define CELLSIM_TESTS_REPORT_CHROMIUM_H

#include <string>
#include <vector>

#include "run_cellsim.h"

namespace cellsim_test {

struct Page {
    std::string dom;                   // the DOM after the page's scripts ran
    std::vector<std::string> console;  // every console message the page logged
};

class Chromium {
public:
    // Finds the browser and checks that it starts on an empty page;
    // available() is false otherwise, with why() saying what went wrong.
    Chromium();
    bool available() const { return why_.empty(); }
    const std::string& why() const { return why_; }

    // `html_path` may end in "#..." (the page's address fragment); `extra`:
    // more flags (a window size).
    Page open(const std::string& html_path, const std::vector<std::string>& extra = {});
    // A PNG of the page in a window of the given size, `scale` device
    // pixels per CSS pixel.
    void screenshot(const std::string& html_path, const std::string& png_path, int width, int height, double scale = 1);

private:
    std::vector<std::string> flags(const std::string& profile) const;
    // Runs the browser on the page with a fresh profile and `extra` flags.
    Outcome load(const std::string& html_path, std::vector<std::string> extra);
    std::string exe_;
    std::string why_;
    int profiles_ = 0;
};

}  // namespace cellsim_test

#endif
