/*
 * Finds where a metric crosses its target by repeated small experiments. Each stage evaluates
 * three parameter values, turns the metric into a slack that is positive where the target holds,
 * and fits a line whose zero and interval come from line_root. Tests on the same slack then end
 * the search when it rises, or when an end of the range already decides the answer. Otherwise the
 * stage's root, interval and slope choose the next centre, half-width and replications. Centre,
 * half-width, replications and the previous design are the state carried between stages.
 */
#include "campaign/dimension_search.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <boost/math/distributions/students_t.hpp>
#include <fmt/format.h>

#include "common/number_text.h"

namespace cellsim::campaign {

// Splits at the first "<=", or at the first ">=" when there is none: "blocking probability <=
// 0.02" gives the metric "blocking probability" and the bound 0.02.
DimensionTarget DimensionTarget::parse(const std::string& text) {
    DimensionTarget t;
    size_t at = text.find("<=");
    if (at == std::string::npos) {
        at = text.find(">=");
        t.at_most = false;
    }
    auto bad = [&](const std::string& why) {
        return std::invalid_argument(
            fmt::format("--target \"{}\": {} (write METRIC<=VALUE or METRIC>=VALUE)", text, why));
    };
    if (at == std::string::npos) throw bad("no <= or >=");
    auto trim = [](std::string s) {
        const size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    t.metric = trim(text.substr(0, at));
    const std::string value = trim(text.substr(at + 2));
    if (t.metric.empty()) throw bad("no metric before the comparison");
    size_t used = 0;
    try {
        t.bound = std::stod(value, &used);
    } catch (const std::exception&) {
        // stod throws on text with no number and on overflow; zero characters used then fails the
        // length check below. An empty value has length zero too, so it needs its own check.
        used = 0;
    }
    // Comparing lengths refuses trailing text such as "0.02x", and isfinite refuses the "inf" and
    // "nan" that stod accepts.
    if (value.empty() || used != value.size() || !std::isfinite(t.bound))
        throw bad(fmt::format("\"{}\" is not a number", value));
    return t;
}

std::string DimensionTarget::str() const { return fmt::format("{}{}{:g}", metric, at_most ? "<=" : ">=", bound); }

namespace {

// Two-sided: level 0.95 asks for the 0.975 quantile, about 2.262 for n = 10 (9 degrees of
// freedom). Below two values there is no spread to estimate, and NaN makes the comparisons built
// on it false.
double t_quantile(double level, int64_t n) {
    if (n < 2) return NAN;
    boost::math::students_t dist(static_cast<double>(n - 1));
    return boost::math::quantile(dist, 0.5 + level / 2);
}

struct MeanInterval {
    double mean = 0, halfwidth = 0;
};

// For 1, 2, 3 at level 0.95 the mean is 2, the deviation 1 and the half-width 4.303 / sqrt(3),
// about 2.48.
MeanInterval mean_interval(const std::vector<double>& v, double level) {
    const double n = static_cast<double>(v.size());
    double m = 0;
    for (double x : v) m += x;
    m /= n;
    double ss = 0;
    for (double x : v) ss += (x - m) * (x - m);
    const double sd = v.size() > 1 ? std::sqrt(ss / (n - 1)) : NAN;
    return {m, t_quantile(level, static_cast<int64_t>(v.size())) * sd / std::sqrt(n)};
}

// Pairs by replication, so noise shared through common seeds cancels before the interval is taken.
// `b` must be at least as long as `a`.
std::vector<double> difference(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> d(a.size());
    for (size_t k = 0; k < a.size(); ++k) d[k] = a[k] - b[k];
    return d;
}

}  // namespace

// The points in `xs` must not all coincide, or the spread `sxx` that divides the slopes is zero.
RootInterval line_root(const std::vector<double>& xs, const std::vector<std::vector<double>>& slack, double level) {
    const size_t m = xs.size();
    if (m < 2 || slack.size() != m) throw std::invalid_argument("line_root: needs two or more points");
    const size_t n = slack.front().size();
    for (const auto& s : slack)
        if (s.size() != n) throw std::invalid_argument("line_root: every point needs the same replications");
    double xc = 0;
    for (double x : xs) xc += x;
    xc /= static_cast<double>(m);
    double sxx = 0;
    for (double x : xs) sxx += (x - xc) * (x - xc);
    // Each replication's line over the points, centred at xc.
    std::vector<double> a(n), b(n);
    for (size_t k = 0; k < n; ++k) {
        double sy = 0, sxy = 0;
        for (size_t j = 0; j < m; ++j) {
            sy += slack[j][k];
            // The slack needs no centring of its own, because the centred x values sum to zero.
            sxy += (xs[j] - xc) * slack[j][k];
        }
        a[k] = sy / static_cast<double>(m);
        b[k] = sxy / sxx;
    }
    const double nn = static_cast<double>(n);
    double ma = 0, mb = 0;
    for (size_t k = 0; k < n; ++k) {
        ma += a[k];
        mb += b[k];
    }
    ma /= nn;
    mb /= nn;
    double saa = 0, sab = 0, sbb = 0;
    for (size_t k = 0; k < n; ++k) {
        saa += (a[k] - ma) * (a[k] - ma);
        sab += (a[k] - ma) * (b[k] - mb);
        sbb += (b[k] - mb) * (b[k] - mb);
    }
    // With one replication the NaN spreads through the variances, and the interval stays NaN.
    const double dof = n > 1 ? nn - 1 : NAN;
    // Variances of the means.
    const double vaa = saa / dof / nn, vab = sab / dof / nn, vbb = sbb / dof / nn;
    const double t = t_quantile(level, static_cast<int64_t>(n));
    RootInterval r;
    r.slope = mb;
    r.slope_halfwidth = t * std::sqrt(vbb);
    // The line is ma + mb (x - xc): with xc = 10, ma = 0.5 and mb = -0.25 the root is 12. It is
    // set even when no bounded interval exists, as the search can still move towards it.
    r.root = mb != 0 ? xc - ma / mb : NAN;
    r.low = r.high = NAN;
    // Zero inside the band at u = x - xc: (ma + mb u)^2 <= t^2 (vaa + 2 u vab + u^2 vbb).
    const double qa = mb * mb - t * t * vbb;
    const double qb = 2 * (ma * mb - t * t * vab);
    const double qc = ma * ma - t * t * vaa;
    // qa > 0 says that the slope differs from zero by more than its half-width. Otherwise the
    // values whose band holds zero form no bounded interval.
    if (qa > 0 && std::isfinite(qa)) {
        // The root itself satisfies the inequality, so the discriminant cannot be negative except
        // by rounding, as when all replications agree and the interval shrinks to a point.
        const double disc = std::max(0.0, qb * qb - 4 * qa * qc);
        const double u1 = (-qb - std::sqrt(disc)) / (2 * qa), u2 = (-qb + std::sqrt(disc)) / (2 * qa);
        r.low = xc + std::min(u1, u2);
        r.high = xc + std::max(u1, u2);
    }
    return r;
}

DimensionResult dimension_search(const DimensionTarget& target, const DimensionSearchOptions& opt,
                                 const DimensionEvaluator& evaluate, const DimensionStageCallback& on_stage) {
    const double lo = opt.lo, hi = opt.hi, h = opt.precision;
    // Written as negations so that NaN is refused too.
    if (!(lo < hi) || !(h > 0)) throw std::invalid_argument("dimension_search: needs lo < hi and a positive precision");
    const double half_range = (hi - lo) / 2;
    // Design points on a lattice of H / 4, so stages reuse each other's runs.
    const double q = h / 4;
    // With H = 0.4 the lattice step is 0.1, so 3.14 becomes 3.1. The range's ends stay reachable
    // even when they lie off the lattice.
    auto snap = [&](double x) { return std::clamp(q * std::round(x / q), lo, hi); };
    // Returns half_range itself, unrounded, because the stage loop compares with it exactly.
    auto snap_width = [&](double d) { return d >= half_range ? half_range : std::max(q, q * std::round(d / q)); };
    const double closest = std::min(2 * h, half_range);  // the final design's half-width

    double c = opt.start ? snap(*opt.start) : lo + half_range;
    // A start value allows a narrow first design: over 0 to 100 with H = 1 and start 42 the points
    // are 37, 42 and 47. Without one, the first design spans the range.
    double d = opt.start ? snap_width(std::max(2 * h, (hi - lo) / 20)) : half_range;
    int64_t reps = std::max<int64_t>(opt.start_reps, 2);
    const double sign = target.at_most ? 1 : -1;
    DimensionResult res;
    res.root = res.low = res.high = NAN;
    std::vector<double> last_xs;
    int64_t last_reps = 0;

    for (int stage = 0;; ++stage) {
        // Capping d first keeps the clamp's bounds in order; the clamp then keeps the three points
        // inside the range.
        d = std::min(d, half_range);
        c = std::clamp(c, lo + d, hi - d);
        std::vector<double> xs{c - d, c, c + d};
        // Uses lo and hi themselves, as c - d and c + d may round away from them and the end tests
        // below compare exactly.
        if (d == half_range) xs = {lo, lo + half_range, hi};
        // The same points with the same replications would only repeat the same results, so
        // replications double. If the cap prevents that, nothing can change any more and the
        // search gives up.
        if (xs == last_xs && reps == last_reps) reps = std::min(opt.max_reps, 2 * reps);
        if (xs == last_xs && reps == last_reps) {
            res.status = DimensionStatus::NotConverged;
            res.message = fmt::format("the half-width did not reach {} within {} replications per point",
                                      cellsim::number_text(h), opt.max_reps);
            return res;
        }
        last_xs = xs;
        last_reps = reps;
        const std::vector<std::vector<double>> values = evaluate(xs, reps);
        std::vector<std::vector<double>> slack = values;
        // Flips the sign for ">=", so that in both cases the slack is positive where the target
        // holds and should fall as the parameter grows.
        for (auto& point : slack)
            for (double& v : point) v = sign * (target.bound - v);
        const RootInterval ri = line_root(xs, slack, opt.level);
        DimensionStage st{xs, reps, {}, ri.root, ri.low, ri.high};
        for (const auto& point : values) st.mean.push_back(mean_interval(point, opt.level).mean);
        res.stages.push_back(st);
        if (on_stage) on_stage(st);
        // Set before the tests below, so each of their exits reports this stage's root and
        // interval.
        res.root = ri.root;
        res.low = ri.low;
        res.high = ri.high;

        // The slack must fall with the parameter: between the design's
        // neighbours as over the whole design.
        const bool wrong_slope = ri.slope - ri.slope_halfwidth > 0;
        for (size_t j = 0; j + 1 < xs.size(); ++j) {
            const MeanInterval rise = mean_interval(difference(slack[j + 1], slack[j]), opt.level);
            // A rise between neighbours counts only when its whole interval is above zero. A wrong
            // overall slope is held back to the last pair, so that a neighbouring pair that shows
            // the rise is named first.
            if (rise.mean - rise.halfwidth > 0 || (wrong_slope && j + 2 == xs.size())) {
                // When only the overall slope is wrong, `from` is 0 while j is 1, and the index
                // from + 1 + 1 picks the last point: the message then names the two ends.
                const size_t from = rise.mean - rise.halfwidth > 0 ? j : 0;
                res.status = DimensionStatus::NotMonotone;
                res.message = fmt::format(
                    "\"{}\" is not monotone as {} needs: it {} from {} to {} between {} and {}, beyond its "
                    "interval; the largest value at which the target holds needs a metric that {} with the "
                    "parameter over the range",
                    target.metric, target.str(), target.at_most ? "falls" : "rises",
                    cellsim::number_text(st.mean[from], 6), cellsim::number_text(st.mean[from + 1 + (from != j)], 6),
                    cellsim::number_text(xs[from], 7), cellsim::number_text(xs[from + 1 + (from != j)], 7),
                    target.at_most ? "rises" : "falls");
                return res;
            }
        }
        const MeanInterval first = mean_interval(slack.front(), opt.level),
                           last = mean_interval(slack.back(), opt.level);
        // A slack that is clearly negative at the low end and falls from there never reaches zero.
        // The test counts only when the design touches lo; the one for hi mirrors it.
        if (xs.front() == lo && first.mean + first.halfwidth < 0) {
            res.status = DimensionStatus::MetNowhere;
            res.message = fmt::format(
                "{} is met nowhere in the range: at its low end {} the metric is {} (interval "
                "clear of {}); lower the range's low end",
                target.str(), cellsim::number_text(lo), cellsim::number_text(st.mean.front(), 6),
                cellsim::number_text(target.bound));
            return res;
        }
        if (xs.back() == hi && last.mean - last.halfwidth > 0) {
            res.status = DimensionStatus::MetEverywhere;
            res.message = fmt::format(
                "{} is met everywhere in the range: at its high end {} the metric is {} "
                "(interval clear of {}); raise the range's high end",
                target.str(), cellsim::number_text(hi), cellsim::number_text(st.mean.back(), 6),
                cellsim::number_text(target.bound));
            return res;
        }
        if (stage + 1 >= opt.max_stages) {
            res.status = DimensionStatus::NotConverged;
            res.message = fmt::format("the half-width did not reach {} within {} stages", cellsim::number_text(h),
                                      opt.max_stages);
            return res;
        }

        const bool bounded = std::isfinite(ri.low) && std::isfinite(ri.high);
        // The interval may overhang the design by one d on each side: for points 8, 10, 12 it must
        // lie within 6 to 14.
        const bool near = bounded && ri.low >= xs.front() - d && ri.high <= xs.back() + d;
        if (near) {
            const double hw = (ri.high - ri.low) / 2;
            // A narrow interval is not enough, since a line over a wide design can miss the
            // curve's crossing. The factor just above 1 absorbs rounding in d.
            if (hw <= h && d <= closest * (1 + 1e-12)) {
                res.status = DimensionStatus::Found;
                return res;
            }
            c = snap(ri.root);
            if (hw > h) {
                // The half-width shrinks with the square root of the replications, so a ratio of
                // 1.5 asks for 1.2 x 2.25 = 2.7 times as many. A ratio of 2 would give 4.8 and is
                // held to 4, taking 10 replications to 40.
                const double grow = std::clamp(1.2 * (hw / h) * (hw / h), 1.0, 4.0);
                reps = std::min(opt.max_reps, static_cast<int64_t>(std::ceil(static_cast<double>(reps) * grow)));
            }
            // At least halves d until the floor of 2 H: with H = 1, d = 10 and hw = 1.2 the choice
            // is 3.6, snapped to 3.5.
            d = snap_width(std::max(2 * h, std::min(d / 2, 3 * hw)));
        } else if (std::isfinite(ri.root) && ri.slope < 0 && (ri.root < xs.front() || ri.root > xs.back())) {
            // The crossing lies outside the design: move towards it.
            c = snap(std::clamp(ri.root, c - 4 * d, c + 4 * d));
        } else {
            // Too noisy to place the crossing: more replications, wider.
            reps = std::min(opt.max_reps, 2 * reps);
            d = snap_width(2 * d);
        }
    }
}

}  // namespace cellsim::campaign
