// How a campaign page draws its varied parameters: which one is the x axis
// and which tell the lines apart, whether a parameter is a number or a set
// of categories (text values, or a model switch such as the dual-mode
// network type, shown by the model's names), and the unit its values are
// in where the runs show it.
#ifndef CELLSIM_REPORT_CAMPAIGN_AXES_H
#define CELLSIM_REPORT_CAMPAIGN_AXES_H

#include <optional>
#include <string>
#include <vector>

#include "campaign/campaign_table.h"
#include "report/point_theory.h"

namespace cellsim::report {

struct ParamAxis {
    std::string name;           // the parameter's path
    std::string short_name;     // its last part, where no other parameter ends in it
    bool categorical = false;   // drawn as categories: text values, or a switch of the model
    std::string unit;           // "Erl", "s" or ""
    size_t values = 0;          // how many values it takes over the points
    std::string title() const;  // "load (Erl)"
    std::string value_text(const std::string& value) const;  // the model's name for a switch's value
};

// Every varied parameter of the table, in its order. A value equal at
// every point to the source's "Erlangs" is a load in Erlangs; equal to the
// mean call duration or stay (of `of_point`, each point's theory inputs;
// may be empty), or a time setting, seconds.
std::vector<ParamAxis> parameter_axes(const campaign::CampaignTable& t,
                                      const std::vector<std::optional<ScenarioTheory>>& of_point);

// The parameter `text` names: its path, or its last part where only one
// parameter ends in it. Throws std::runtime_error naming `option`, the text
// and the valid names otherwise.
size_t find_parameter(const std::vector<ParamAxis>& axes, const std::string& text, const std::string& option);

// The axes of a page: x, then the parameters that tell the lines apart
// (`group` first when given). Without a choice, x is the first numeric
// parameter that takes more than one value, else the first that does.
struct AxisChoice {
    int x = -1;  // -1: no varied parameter
    std::vector<size_t> series;
};
AxisChoice choose_axes(const std::vector<ParamAxis>& axes, const std::string& x, const std::string& group);

// 0, 1, ... for every parameter.
std::vector<size_t> all_parameters(const std::vector<ParamAxis>& axes);

// A point as the lines' legend shows it: "short=value" per parameter of
// `which`, a switch by its name alone.
std::string series_label(const std::vector<ParamAxis>& axes, const std::vector<size_t>& which,
                         const campaign::CampaignTable& t, size_t point);

}  // namespace cellsim::report

#endif
