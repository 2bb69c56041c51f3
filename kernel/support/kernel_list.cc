/*
 * Keeps an ordered list of untyped pointers, addressed by a tail code, -1 for the head, or an
 * index from 0. A null list or unusable position gives a null, false or zero result. Removing an
 * element passes its pointer back unreleased, whereas list_free_elements releases the elements and
 * keeps the empty list.
 */
#include "support/kernel_list.h"

#include <climits>
#include <new>

namespace cellsim::support {
namespace {

constexpr int kHead = -1;

// The element index a position code designates, or -1.
long element_index(const KernelList* list, int position) {
    long n = static_cast<long>(list->elements.size());
    // Without this, the head code would give index 0 in an empty list, which is past its end.
    if (n == 0) return -1;
    if (position == PRIM_LIST_POS_TAIL) return n - 1;
    if (position == kHead) return 0;
    return position >= 0 && position < n ? position : -1;
}

}  // namespace

int list_size(const KernelList* list) {
    if (!list) return 0;
    size_t n = list->elements.size();
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

void* list_access(const KernelList* list, int position) {
    if (!list) return nullptr;
    long i = element_index(list, position);
    return i < 0 ? nullptr : list->elements[static_cast<size_t>(i)];
}

bool list_insert(KernelList* list, void* element, int position) {
    if (!list) return false;
    long n = static_cast<long>(list->elements.size());
    long at;
    // Unlike element_index, insertion accepts n itself: with 3 elements, position 3 appends, while
    // access at 3 finds nothing.
    if (position == PRIM_LIST_POS_TAIL) at = n;
    else if (position == kHead) at = 0;
    else if (position >= 0 && position <= n) at = position;
    else return false;
    try {
        list->elements.insert(list->elements.begin() + at, element);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void* list_remove(KernelList* list, int position) {
    if (!list) return nullptr;
    long i = element_index(list, position);
    if (i < 0) return nullptr;
    void* e = list->elements[static_cast<size_t>(i)];
    list->elements.erase(list->elements.begin() + i);
    return e;
}

void list_free_elements(KernelList* list) {
    if (!list) return;
    for (void* e : list->elements) release(e);
    list->elements.clear();
}

}  // namespace cellsim::support
