// Derived metrics: named expressions over a run's scalars, declared in a
// scenario's [metrics] section and computed for every completed run.
//
//   [metrics]
//   "blocking probability" = "{net.queue:newcall_drop} / {net.queue:packets received (stream 0)}"
//
// Expressions are muparser expressions (+ - * / ^, min, max, sqrt, abs,
// ln, exp, if-then-else `c ? a : b`, ...). A scalar is referenced as
//   {MODULE:SCALAR}  the scalar SCALAR written by module MODULE ("node.module"),
//                    the model's own and the kernel's counts alike;
//   {SCALAR}         the scalar of that name, when exactly one module wrote it;
//   SCALAR           the same, bare, when the name is a plain identifier
//                    (letters, digits, underscores), e.g. newcall_drop.
// A metric may also reference a metric declared before it, by its name in
// braces. A reference that a run lacks, or that is ambiguous, gives NaN and a
// problem message. Results are stored with the module name "metrics".
#ifndef CELLSIM_ANALYSIS_DERIVED_METRICS_H
#define CELLSIM_ANALYSIS_DERIVED_METRICS_H

#include <memory>
#include <string>
#include <vector>

#include "cellsim/results_db.h"
#include "cellsim/scenario.h"

namespace cellsim::analysis {

inline constexpr const char* derived_module = "metrics";

class DerivedMetrics {
public:
    // Checks every expression; a syntax error throws ScenarioError naming
    // the metric, where it was declared and muparser's message.
    explicit DerivedMetrics(const std::vector<DerivedMetric>& metrics);

    bool empty() const { return metrics_.empty(); }

    // The metrics' values for one run, in declaration order. Problems
    // (missing or ambiguous references) are appended to `problems`. Each
    // expression is parsed once and kept for the next run, so one object
    // (and its copies) is not for use by two threads at a time.
    std::vector<DerivedScalar> evaluate(const std::vector<ScalarRecord>& scalars,
                                        std::vector<std::string>* problems = nullptr) const;

    // The metrics that use windowed values ("... (window)" scalars, or a
    // metric that does), in declaration order: those batch means can split.
    std::vector<std::string> windowed_names() const;

    // With a warm-up, a plain name covers the whole run and "<name>
    // (window)" the window from the warm-up on: a metric that uses both
    // (itself or through metrics it references) divides counts of
    // different spans. Throws ScenarioError naming the first such metric,
    // where it was declared and one reference of each kind. Values that do
    // not depend on the span (module simulation's "warm-up (s)",
    // "transient (s)", "transient share"; the source's "Erlangs", offered
    // load from the scenario) go with either. Call it for runs with a
    // warm-up; without one the window is the whole run.
    void refuse_mixed_windows() const;

private:
    struct Evaluator;  // an expression parsed, with the values its variables read
    struct Compiled {
        std::string name;
        std::string expression;         // as declared
        std::string rewritten;          // references replaced by _ref<i>
        std::vector<std::string> refs;  // what each muparser variable stands for
        std::vector<std::string> vars;  // muparser variable names, parallel to refs
        SourcePos pos;
        mutable std::shared_ptr<Evaluator> evaluator;  // made at the first evaluate: a cache
    };
    std::vector<Compiled> metrics_;
};

}  // namespace cellsim::analysis

#endif
