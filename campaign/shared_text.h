// Text that many records of a campaign hold alike: a scalar's module and
// name, a run attribute's name, the campaign's scenario text, hashes and
// overrides that every run records. A campaign of 1e5 runs holds each once,
// not once a run: a SharedText is a handle on one immutable copy, and a
// TextPool hands out the same handle for the same text. A SharedText reads,
// compares, orders and formats as its text.
#ifndef CELLSIM_CAMPAIGN_SHARED_TEXT_H
#define CELLSIM_CAMPAIGN_SHARED_TEXT_H

#include <compare>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

namespace cellsim::campaign {

class SharedText {
public:
    SharedText();  // ""
    // A copy of its own (shared by the copies of this handle only);
    // implicit, as where the field was a std::string.
    SharedText(std::string text);
    SharedText(const char* text) : SharedText(std::string(text)) {}
    // A handle moved from reads "" (never a null text).
    SharedText(const SharedText&) = default;
    SharedText(SharedText&& other) noexcept;
    SharedText& operator=(const SharedText&) = default;
    SharedText& operator=(SharedText&& other) noexcept;
    ~SharedText() = default;

    const std::string& str() const noexcept { return *text_; }
    operator const std::string&() const noexcept { return *text_; }
    bool empty() const noexcept { return text_->empty(); }
    size_t size() const noexcept { return text_->size(); }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.text_ == b.text_ || *a.text_ == *b.text_;
    }
    // Exact overloads for each kind of text: one taking std::string_view
    // alone would tie with converting the text into a SharedText.
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return *a.text_ == b; }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return *a.text_ == b; }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return *a.text_ == b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        return a.str().compare(b.str()) <=> 0;
    }
    friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept {
        return std::string_view(a.str()).compare(b) <=> 0;
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) noexcept {
        return a.str().compare(b) <=> 0;
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const char* b) noexcept {
        return a.str().compare(b) <=> 0;
    }
    friend std::string operator+(std::string a, const SharedText& b) { return std::move(a) += b.str(); }
    friend std::string operator+(const SharedText& a, std::string_view b) { return std::string(a.str()) += b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& t);

private:
    std::shared_ptr<const std::string> text_;
};

// One SharedText per distinct text handed to it. Each text it has seen
// keeps an entry while the pool lives: a pool serves the records read
// together (a campaign's runs and scalars), not runs read one at a time.
class TextPool {
public:
    SharedText operator()(std::string_view text);
    SharedText operator()(std::string&& text);

private:
    std::unordered_map<std::string_view, SharedText> texts_;  // keys view their values' texts
};

}  // namespace cellsim::campaign

template <>
struct fmt::formatter<cellsim::campaign::SharedText> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const cellsim::campaign::SharedText& t, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(std::string_view(t.str()), ctx);
    }
};

#endif
