#pragma once

#include <cassert>
#include <cstdint>

#include "model/Exc.h"

namespace mipsolver {

// The misuse check of the intrusive lists: linking a hook that is linked, or
// unlinking or moving one that is not, raises the internal error.
[[noreturn]] inline void ListMisuse() { ThrowInternalError(); }

// A hook of an intrusive circular doubly linked list in auto-unlink style: it
// knows whether it is linked, and it unlinks itself without its list. An
// element type derives from it; an array of elements is never moved while one
// of them is linked.
struct ListHook {
    ListHook* next = nullptr;
    ListHook* prev = nullptr;

    // Linked when the next link is neither null nor the hook itself.
    bool IsLinked() const { return next != nullptr && next != this; }

    // Takes the hook out of its list; one that is not linked is a misuse.
    void Unlink() {
        if (!IsLinked()) ListMisuse();
        prev->next = next;
        next->prev = prev;
        next = prev = nullptr;
    }

    // Unlink when linked, nothing otherwise.
    void UnlinkIfLinked() {
        if (IsLinked()) Unlink();
    }
};

// The head of an intrusive list of elements of T (T derives from ListHook):
// a sentinel hook linked to itself while the list is empty. Appending keeps
// the order; no size is kept, since elements leave on their own.
template <class T>
class IntrusiveList {
public:
    IntrusiveList() { head_.next = head_.prev = &head_; }
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;

    bool Empty() const { return head_.next == &head_; }
    T* Front() const { return Empty() ? nullptr : static_cast<T*>(head_.next); }
    T* Back() const { return Empty() ? nullptr : static_cast<T*>(head_.prev); }
    // The element after e, or null at the end.
    T* Next(const T* e) const { return e->next == &head_ ? nullptr : static_cast<T*>(e->next); }
    T* Prev(const T* e) const { return e->prev == &head_ ? nullptr : static_cast<T*>(e->prev); }

    // Appends an element that is not linked (a linked one is a misuse).
    void PushBack(T& e) {
        if (e.IsLinked()) ListMisuse();
        e.prev = head_.prev;
        e.next = &head_;
        head_.prev->next = &e;
        head_.prev = &e;
    }

    // Unlinks every element, from the first.
    void Clear() {
        while (!Empty()) head_.next->Unlink();
    }

private:
    ListHook head_;
};

// A list node that carries an int: the storage order of the U line stores.
template <class V>
struct VnlListHook : ListHook {
    V value{};
};

// Whether any hook of an array is still linked, checked from the last to the
// first: a debug assertion on the release paths, which have unlinked them all.
template <class T>
void AssertNoneLinked(const T* hooks, int64_t count) {
#ifndef NDEBUG
    for (int64_t i = count - 1; i >= 0; --i) assert(!hooks[i].IsLinked());
#else
    (void)hooks;
    (void)count;
#endif
}

}  // namespace mipsolver
