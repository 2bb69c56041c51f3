// The replay's script and style, inlined in the run page: the frames
// drawn from the page's data (#replay-data), the slider, the play button,
// the colour toggle, the clicked cell's counts and the address hooks the
// browser tests use (replay_section.h).
#ifndef CELLSIM_REPORT_REPLAY_SCRIPT_H
#define CELLSIM_REPORT_REPLAY_SCRIPT_H

namespace cellsim::report {

extern const char* const replay_script;
extern const char* const replay_style;  // a <style> element

}  // namespace cellsim::report

#endif
