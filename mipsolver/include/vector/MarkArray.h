#pragma once

#include <cstdint>

namespace mipsolver {

// A stamped position map over the indices 0 to size - 1: an index whose mark
// is at least stamp is present, at position mark - stamp; any lower mark
// (-1 included) means absent. Advancing the stamp past every mark written
// empties the map without touching the array, which is therefore never cleared
// between users.
struct MarkArray {
    int32_t* marks = nullptr;
    int32_t stamp = 0;
    int64_t size = 0;

    bool IsPresent(int32_t index) const { return marks[index] >= stamp; }
    int32_t Position(int32_t index) const { return marks[index] - stamp; }

    int32_t* GetMarks() const { return marks; }
    // Attaches an int array of the given size (its marks below 1 read as
    // absent); stamp 1.
    void Attach(int32_t* array, int64_t count) {
        marks = array;
        size = count;
        stamp = 1;
    }
    // Marks the index present at the current stamp (position 0).
    void Mark(int32_t index) { marks[index] = stamp; }

    // Advances the stamp by n. When the stamp would pass 2^31 - 4 - 3 * size,
    // the marks are zeroed and the stamp restarts at 1. Nothing happens for a
    // map of size 0.
    void Advance(int32_t n);
};

// One (index, value) entry of a sparse vector. Its default constructor leaves
// both fields as the memory held them.
template <class T>
struct IdxPair {
    int32_t index;
    T value;
};

// Further index records that some routines keep in pooled work arrays.
template <class T>
struct IdxTriplet {
    int32_t index;
    T value1;
    T value2;
};

template <class T>
struct IdxFivelet {
    int32_t index;
    T value1;
    T value2;
    T value3;
    T value4;
};

}  // namespace mipsolver
