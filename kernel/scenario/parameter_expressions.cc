// ${...} expressions in attribute values: arithmetic over the scenario's
// named parameters, evaluated with muparser once every parameter has its
// value ("Call Duration" = "exponential (${load * 16})" with load = 62.5
// gives "exponential (1000)").
//
// The syntax and the names are checked when the file is loaded, so an
// error names the file, line and column of the attribute and the position
// in the expression; the values come later (--set NAME=VALUE, or the
// campaign's parameter point).
#include <cmath>
#include <limits>
#include <map>

#include <fmt/core.h>
#include <muParser.h>

#include "cellsim/nearest_names.h"
#include "common/number_text.h"
#include "cellsim/scenario.h"
#include "scenario/sections.h"

namespace cellsim {

using namespace scenario_detail;

namespace {

// One ${...} of a value: where it starts (at '$') and its expression.
struct Piece {
    size_t begin = 0;
    size_t end = 0;  // one past '}'
    std::string expr;
};

struct Owner {
    std::string context;  // "module 'net.source'", "node 'net'", "link 'l'"
    std::vector<Attribute>* attrs;
};

std::vector<Owner> owners(Scenario& sc) {
    std::vector<Owner> out;
    for (Node& n : sc.nodes) {
        out.push_back({fmt::format("node '{}'", n.name), &n.attributes});
        for (Module& m : n.modules) out.push_back({fmt::format("module '{}.{}'", n.name, m.name), &m.attributes});
    }
    for (Link& l : sc.links) out.push_back({fmt::format("link '{}'", l.name), &l.attributes});
    return out;
}

[[noreturn]] void fail_attr(const Owner& o, const Attribute& a, const std::string& why) {
    fail(a.pos, fmt::format("{}: attribute '{}': {}", o.context, a.name, why));
}

std::vector<Piece> pieces_of(const Owner& o, const Attribute& a) {
    std::vector<Piece> out;
    const std::string& text = std::get<std::string>(a.value);
    for (size_t i = text.find("${"); i != std::string::npos; i = text.find("${", i)) {
        size_t close = text.find('}', i + 2);
        if (close == std::string::npos)
            fail_attr(o, a, fmt::format("'${{' at character {} of \"{}\" is not closed with '}}'", i + 1, text));
        out.push_back({i, close + 1, text.substr(i + 2, close - i - 2)});
        i = close + 1;
    }
    return out;
}

std::vector<std::string> param_names(const Scenario& sc) {
    std::vector<std::string> out;
    for (const NamedParam& p : sc.params) out.push_back(p.name);
    return out;
}

// Compiles one expression with every parameter defined (values from
// `values`); a syntax error or an unknown name fails naming the position.
void compile(mu::Parser& p, const Owner& o, const Attribute& a, const Piece& piece, const Scenario& sc,
             std::vector<double>& values) {
    const std::string& text = std::get<std::string>(a.value);
    try {
        p.SetExpr(piece.expr);
        for (const auto& [name, ptr] : p.GetUsedVar()) {
            (void)ptr;
            bool known = false;
            for (const NamedParam& np : sc.params) known |= np.name == name;
            if (known) continue;
            std::vector<std::string> names = param_names(sc);
            std::string close = nearest_names(name, names);
            fail_attr(o, a,
                      fmt::format("expression \"{}\" in \"{}\": no parameter named '{}' ({}{})", piece.expr, text, name,
                                  names.empty() ? std::string("the scenario declares none: name one in "
                                                              "[campaign.vary]")
                                                : "parameters: " + quoted_names(names),
                                  close.empty() ? "" : "; did you mean " + close + "?"));
        }
        for (size_t i = 0; i < sc.params.size(); ++i) p.DefineVar(sc.params[i].name, &values[i]);
        p.Eval();
    } catch (const mu::Parser::exception_type& e) {
        // muparser's message gives the position within the expression.
        fail_attr(o, a,
                  fmt::format("expression \"{}\" in \"{}\": {} (the expression starts at character {} of "
                              "the value)",
                              piece.expr, text, e.GetMsg(), piece.begin + 3));
    }
}

// A number as it goes into a text: whole numbers without a decimal point
// (the models read "exponential (1000)"), others in their shortest exact form.
std::string substituted_text(double v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
        return fmt::format("{}", static_cast<int64_t>(v));
    return number_text(v);
}

}  // namespace

namespace scenario_detail {

void check_expressions(Scenario& sc) {
    std::vector<double> values(sc.params.size(), 1.0);
    for (const Owner& o : owners(sc))
        for (const Attribute& a : *o.attrs) {
            if (!std::holds_alternative<std::string>(a.value)) continue;
            for (const Piece& piece : pieces_of(o, a)) {
                mu::Parser p;
                compile(p, o, a, piece, sc, values);
            }
        }
}

}  // namespace scenario_detail

bool has_expressions(const Scenario& sc) {
    auto any = [](const std::vector<Attribute>& attrs) {
        for (const Attribute& a : attrs)
            if (auto s = std::get_if<std::string>(&a.value); s && s->find("${") != std::string::npos) return true;
        return false;
    };
    for (const Node& n : sc.nodes) {
        if (any(n.attributes)) return true;
        for (const Module& m : n.modules)
            if (any(m.attributes)) return true;
    }
    for (const Link& l : sc.links)
        if (any(l.attributes)) return true;
    return false;
}

void resolve_expressions(Scenario& sc) {
    std::vector<double> values;
    for (const NamedParam& p : sc.params) values.push_back(p.value.value_or(std::numeric_limits<double>::quiet_NaN()));
    for (const Owner& o : owners(sc))
        for (Attribute& a : *o.attrs) {
            if (!std::holds_alternative<std::string>(a.value)) continue;
            std::vector<Piece> pieces = pieces_of(o, a);
            if (pieces.empty()) continue;
            const std::string text = std::get<std::string>(a.value);
            std::string out;
            size_t done = 0;
            double last = 0;
            for (const Piece& piece : pieces) {
                mu::Parser p;
                compile(p, o, a, piece, sc, values);
                for (const auto& [name, ptr] : p.GetUsedVar()) {
                    (void)ptr;
                    for (const NamedParam& np : sc.params)
                        if (np.name == name && !np.value)
                            fail_attr(o, a,
                                      fmt::format("\"{}\" needs a value for parameter '{}': give --set {}=N "
                                                  "(a campaign gives it from [campaign.vary])",
                                                  text, name, name));
                }
                last = p.Eval();
                // The models read "inf" and "nan" in a text as 0: a call
                // of length 0, say, and a run that completes.
                if (!std::isfinite(last)) {
                    std::string given;
                    for (const NamedParam& np : sc.params)
                        if (np.value) given += fmt::format("{}{}={:g}", given.empty() ? "" : ", ", np.name, *np.value);
                    fail_attr(
                        o, a,
                        fmt::format("expression \"{}\" in \"{}\" gives {} (with {}): a value must be a "
                                    "finite number",
                                    piece.expr, text, number_text(last), given.empty() ? "no parameters" : given));
                }
                out += text.substr(done, piece.begin - done) + substituted_text(last);
                done = piece.end;
            }
            out += text.substr(done);
            bool alone = pieces.size() == 1 && pieces[0].begin == 0 && pieces[0].end == text.size();
            if (!alone) a.value = out;
            else if (std::isfinite(last) && last == std::trunc(last) && std::fabs(last) < 9e15)
                a.value = static_cast<int64_t>(last);
            else a.value = last;
        }
}

}  // namespace cellsim
