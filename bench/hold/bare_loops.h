// The hold loop with nothing around it: what the kernel's event loop is
// measured against. K pending events of (time, scheduling number); each pop
// draws the next distance the way core_hold does (the kernel's
// std::mt19937_64, 53 bits to a double in [0, 1), -mean log(1 - u)) and
// schedules one more. No payload, no dispatch, no process: the floor any
// event loop over the same heap can reach.
//   std::priority_queue  the standard binary heap (std::greater on pairs)
//   4-ary heap           a hole-sifting 4-ary heap of 16-byte entries, the
//                        shape of the kernel's, without its slots
#ifndef CELLSIM_BENCH_HOLD_BARE_LOOPS_H
#define CELLSIM_BENCH_HOLD_BARE_LOOPS_H

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

namespace bare {

struct Entry {
    double time;
    uint64_t seq;
    bool operator<(const Entry& o) const { return time < o.time || (time == o.time && seq < o.seq); }
    bool operator>(const Entry& o) const { return o < *this; }
};

class Draw {
public:
    explicit Draw(double mean) : mean_(mean) {}
    double next() { return -mean_ * std::log(1.0 - static_cast<double>(gen_() >> 11) * 0x1.0p-53); }

private:
    std::mt19937_64 gen_;
    double mean_;
};

struct PriorityQueue {
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> q;
    void push(Entry e) { q.push(e); }
    Entry pop() {
        Entry e = q.top();
        q.pop();
        return e;
    }
};

struct FourAryHeap {
    std::vector<Entry> h;
    void push(Entry e) {
        h.push_back(e);
        size_t i = h.size() - 1;
        while (i > 0) {
            const size_t parent = (i - 1) / 4;
            if (!(e < h[parent])) break;
            h[i] = h[parent];
            i = parent;
        }
        h[i] = e;
    }
    Entry pop() {
        const Entry top = h[0];
        const Entry last = h.back();
        h.pop_back();
        const size_t n = h.size();
        if (n == 0) return top;
        size_t i = 0;
        for (;;) {
            const size_t c = 4 * i + 1;
            if (c >= n) break;
            size_t best = c;
            const size_t end = c + 4 < n ? c + 4 : n;
            for (size_t j = c + 1; j < end; ++j)
                if (h[j] < h[best]) best = j;
            if (!(h[best] < last)) break;
            h[i] = h[best];
            i = best;
        }
        h[i] = last;
        return top;
    }
};

// Events per second of `events` holds with `k` pending, mean distance k.
template <class Heap>
double events_per_second(int k, uint64_t events, double* checksum) {
    Heap heap;
    Draw draw(k);
    uint64_t seq = 0;
    for (int i = 0; i < k; ++i) heap.push(Entry{draw.next(), seq++});
    const auto t0 = std::chrono::steady_clock::now();
    double now = 0;
    for (uint64_t n = 0; n < events; ++n) {
        now = heap.pop().time;
        heap.push(Entry{now + draw.next(), seq++});
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    *checksum += now;
    return static_cast<double>(events) / wall;
}

}  // namespace bare

#endif
