/*
 * Keeps one immutable heap copy of a text behind a shared pointer. A TextPool looks a text up
 * first and makes a new SharedText only on a miss, so equal texts from one pool share a copy.
 * Empty and moved-from handles point at one static empty string, which keeps the pointer non-null.
 */
#include "campaign/shared_text.h"

#include <ostream>
#include <utility>

namespace cellsim::campaign {

namespace {
const std::shared_ptr<const std::string>& empty_text() {
    static const auto empty = std::make_shared<const std::string>();
    return empty;
}
}  // namespace

SharedText::SharedText() : text_(empty_text()) {}

SharedText::SharedText(std::string text)
    : text_(text.empty() ? empty_text() : std::make_shared<const std::string>(std::move(text))) {}

SharedText::SharedText(SharedText&& other) noexcept : text_(std::exchange(other.text_, empty_text())) {}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
    if (this != &other) text_ = std::exchange(other.text_, empty_text());
    return *this;
}

std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

SharedText TextPool::operator()(std::string_view text) {
    if (auto it = texts_.find(text); it != texts_.end()) return it->second;
    SharedText shared{std::string(text)};
    // The key views the heap string that the stored handle keeps alive, not the caller's text, so
    // it stays valid when the map rehashes.
    texts_.emplace(std::string_view(shared.str()), shared);
    return shared;
}

SharedText TextPool::operator()(std::string&& text) {
    if (auto it = texts_.find(text); it != texts_.end()) return it->second;
    SharedText shared{std::move(text)};
    texts_.emplace(std::string_view(shared.str()), shared);
    return shared;
}

}  // namespace cellsim::campaign
