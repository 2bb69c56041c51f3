/*
 * Turns the stored batch values of one run into report lines, in the order of the vectors. A
 * vector of the derived module whose name ends in the batch suffix gives its metric by cutting
 * that suffix off. The metric's event and trial counts, asked for through derived_value, then
 * choose between an upper bound and a batch-means interval.
 */
#include "report/batch_means_text.h"

#include <fmt/core.h>

#include "analysis/batch_means.h"
#include "analysis/derived_metrics.h"
#include "campaign/campaign_table.h"
#include "campaign/point_interval.h"
#include "steady/run_analysis.h"

namespace cellsim::report {

std::vector<BatchMeansLine> batch_means_lines(const std::vector<VectorRecord>& vectors,
                                              const std::function<double(const std::string&)>& derived_value) {
    const std::string suffix = steady::batch_suffix;
    std::vector<BatchMeansLine> out;
    for (const VectorRecord& v : vectors) {
        // The size test comes first because the subtraction in compare would wrap for a name
        // shorter than the suffix; a name that is nothing but the suffix has no metric and is
        // skipped too.
        if (v.module != analysis::derived_module || v.name.size() <= suffix.size() ||
            v.name.compare(v.name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string metric = v.name.substr(0, v.name.size() - suffix.size());
        if (!campaign::probability_of(metric).empty()) continue;  // a probability's counts
        const double events = derived_value(metric + " (events)"), trials = derived_value(metric + " (trials)");
        // A metric without counts yields NaN, which fails these comparisons, so it goes on to the
        // batch interval.
        if (events == 0 && trials > 0) {
            out.push_back({metric,
                           fmt::format("{} = 0: no event in {:g} trials; 95 % upper bound {:.3g} (one run without an "
                                       "event cannot show how events clump: taken as independent trials)",
                                       metric, trials, campaign::binomial_upper_bound(trials, 0, 0.95)),
                           ""});
            continue;
        }
        const analysis::BatchInterval b = analysis::batch_interval(v.values, 0.95);
        BatchMeansLine line{metric,
                            fmt::format("batch means: {} = {:.6g} +/- {:.3g} (95 %, {} batches; lag-1 correlation "
                                        "{:.2f})",
                                        metric, b.mean, b.halfwidth, b.batches, b.lag1),
                            ""};
        // The interval is still printed; the warning only accompanies it and quotes the limit that
        // applies to this number of batches.
        if (b.correlated)
            line.warning = fmt::format(
                "the batch means of {} are correlated (lag-1 {:.2f} > {:.2f}): the interval is too narrow; make "
                "the run longer",
                metric, b.lag1, analysis::lag1_limit(b.batches));
        out.push_back(line);
    }
    return out;
}

}  // namespace cellsim::report
