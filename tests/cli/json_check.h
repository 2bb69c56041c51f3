// A strict JSON syntax check (RFC 8259), enough to tell that --json output
// is one valid document and nothing else.
#ifndef CELLSIM_TESTS_CLI_JSON_CHECK_H
#define CELLSIM_TESTS_CLI_JSON_CHECK_H

#include <cctype>
#include <cstring>
#include <string>

namespace cellsim_test {

// A recursive-descent parser that builds nothing and keeps only a position. Each helper looks at
// the text from i_, moves i_ past what it accepts and says whether it matched. valid() drives it:
// value() picks a rule by the next character and calls itself for nested values. After a failure
// i_ may stand part-way through a token, which does no harm because every caller gives up at once.
class JsonCheck {
public:
    // True when `text` is exactly one JSON value, with optional white space around it.
    static bool valid(const std::string& text) {
        JsonCheck c{text};
        c.ws();
        if (!c.value()) return false;
        c.ws();
        // Text left over makes the document invalid: for "{} x" the position stops at 3 while the
        // size is 4.
        return c.i_ == text.size();
    }

private:
    explicit JsonCheck(const std::string& t) : t_(t) {}
    // A reference, not a copy: the checker must not outlive the caller's string, and valid() keeps
    // it inside one call.
    const std::string& t_;
    size_t i_ = 0;

    bool at(char c) const { return i_ < t_.size() && t_[i_] == c; }
    // strchr also matches the terminating zero of its list, so a NUL character in the text has to
    // be ruled out separately.
    void ws() {
        while (i_ < t_.size() && std::strchr(" \t\r\n", t_[i_]) && t_[i_]) ++i_;
    }
    // i_ never passes the end, so compare() does not throw; near the end it compares fewer
    // characters and reports a difference.
    bool lit(const char* s) {
        size_t n = std::strlen(s);
        if (t_.compare(i_, n, s) != 0) return false;
        i_ += n;
        return true;
    }
    bool digits() {
        size_t s = i_;
        while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_]))) ++i_;
        return i_ > s;
    }
    bool number() {
        if (at('-')) ++i_;
        // A leading zero is the whole integer part. In "01" the 1 is left over, and the caller
        // rejects it.
        if (at('0')) ++i_;
        else if (!digits()) return false;
        if (at('.')) {
            ++i_;
            if (!digits()) return false;
        }
        if (at('e') || at('E')) {
            ++i_;
            if (at('+') || at('-')) ++i_;
            if (!digits()) return false;
        }
        return true;
    }
    bool string() {
        if (!at('"')) return false;
        ++i_;
        while (i_ < t_.size()) {
            unsigned char c = static_cast<unsigned char>(t_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c == '\\') {
                if (i_ >= t_.size()) return false;
                char e = t_[i_++];
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k)
                        if (i_ >= t_.size() || !std::isxdigit(static_cast<unsigned char>(t_[i_++]))) return false;
                } else if (!std::strchr("\"\\/bfnrt", e) || !e) {
                    return false;
                }
            }
        }
        return false;
    }
    // After a comma the loop demands another member or element, so "[1,]" fails when value() meets
    // the bracket.
    bool value() {
        if (at('{')) {
            ++i_;
            ws();
            if (at('}')) return ++i_, true;
            for (;;) {
                ws();
                if (!string()) return false;
                ws();
                if (!at(':')) return false;
                ++i_;
                ws();
                if (!value()) return false;
                ws();
                if (at('}')) return ++i_, true;
                if (!at(',')) return false;
                ++i_;
            }
        }
        if (at('[')) {
            ++i_;
            ws();
            if (at(']')) return ++i_, true;
            for (;;) {
                ws();
                if (!value()) return false;
                ws();
                if (at(']')) return ++i_, true;
                if (!at(',')) return false;
                ++i_;
            }
        }
        if (at('"')) return string();
        if (lit("true") || lit("false") || lit("null")) return true;
        // The last resort: an unexpected character or the end of the text fails here for want of a
        // digit.
        return number();
    }
};

}  // namespace cellsim_test

#endif
