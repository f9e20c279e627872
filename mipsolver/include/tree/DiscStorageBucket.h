#pragma once

// A bucket of node data in the form it would take on disc: two integers and
// nine lists. The format is defined and registered with the serialization
// library's text archives; nothing in the solver writes buckets to files or
// reads them back. A later use that does would keep the files in a
// solver-owned temporary directory and cap the counts it reads.

#include <cstdint>
#include <iosfwd>

#include "memmanager/MemStl.h"

namespace mipsolver {

class Env;

class DiscStorageBucket {
public:
    // Empty lists allocating under "MIP Tree Node".
    explicit DiscStorageBucket(Env* env);
    DiscStorageBucket(const DiscStorageBucket&) = delete;
    DiscStorageBucket& operator=(const DiscStorageBucket&) = delete;

    // One bucket as a text archive, and back into this bucket (its lists
    // replaced). A malformed archive is VnlRetPosBug.
    void Save(std::ostream& out) const;
    void Load(std::istream& in);

    // The members in their declared order. In the archive, list 3 comes
    // before list 2.
    int32_t a = 0;
    int32_t b = 0;
    MemVector<int32_t> list1;
    MemVector<double> list2;
    MemVector<char> list3;
    MemVector<double> list4;
    MemVector<double> list5;
    MemVector<char> list6;
    MemVector<int64_t> list7;
    MemVector<int32_t> list8;
    MemVector<double> list9;

    template <class Archive>
    void serialize(Archive& archive, unsigned int version);
};

}  // namespace mipsolver
