#include "core/field_names.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace cellsim::core::field_names {

namespace {

struct Table {
    std::mutex lock;
    std::deque<std::string> names;  // by number; stable, so the map's keys may view them
    std::unordered_map<std::string_view, int32_t> numbers;
    std::atomic<int32_t> count{0};
};

// Never destroyed: a model library may resolve from its own static
// destructors, after this library's would have run.
Table& table() {
    static Table* t = new Table;
    return *t;
}

}  // namespace

int32_t resolve(const char* name) {
    if (name == nullptr) return -1;
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.numbers.find(std::string_view(name));
    if (found != t.numbers.end()) return found->second;
    const int32_t id = static_cast<int32_t>(t.names.size());
    t.numbers.emplace(std::string_view(t.names.emplace_back(name)), id);
    t.count.store(id + 1, std::memory_order_release);
    return id;
}

int32_t count() { return table().count.load(std::memory_order_acquire); }

std::string name(int32_t id) {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return id >= 0 && static_cast<size_t>(id) < t.names.size() ? t.names[static_cast<size_t>(id)] : std::string();
}

}  // namespace cellsim::core::field_names
