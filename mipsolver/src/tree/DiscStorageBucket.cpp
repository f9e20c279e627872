// The node-data bucket format: its text-archive serializers, instantiated and
// registered here.
#include "tree/DiscStorageBucket.h"

#include <istream>
#include <ostream>

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "model/Exc.h"

// A bucket is a value: class information once per archive, no object
// tracking.
BOOST_CLASS_IMPLEMENTATION(mipsolver::DiscStorageBucket, boost::serialization::object_class_info)
BOOST_CLASS_TRACKING(mipsolver::DiscStorageBucket, boost::serialization::track_never)

namespace mipsolver {

namespace {

// Ties the lists to the environment's memory manager under the tree node module, so their storage
// is drawn from there, including what Load allocates.
template <class T>
MemStl<T> bucketAllocator(Env* env) {
    return MemStl<T>(&env->GetMemory()->Manager(), MemModuleMipTreeNode);
}

}  // namespace

// Each list gets an allocator for its own element type; env must have its memory set up before a
// bucket is built.
DiscStorageBucket::DiscStorageBucket(Env* env)
    : list1(bucketAllocator<int32_t>(env)),
      list2(bucketAllocator<double>(env)),
      list3(bucketAllocator<char>(env)),
      list4(bucketAllocator<double>(env)),
      list5(bucketAllocator<double>(env)),
      list6(bucketAllocator<char>(env)),
      list7(bucketAllocator<int64_t>(env)),
      list8(bucketAllocator<int32_t>(env)),
      list9(bucketAllocator<double>(env)) {}

// Serves both writing and reading, so the order of these lines is the stored format. Note that
// list3 comes before list2: reordering, adding or dropping a line makes data written earlier
// unreadable or puts values in the wrong list.
template <class Archive>
void DiscStorageBucket::serialize(Archive& archive, unsigned int) {
    archive & a;
    archive & b;
    archive & list1;
    archive & list3;
    archive & list2;
    archive & list4;
    archive & list5;
    archive & list6;
    archive & list7;
    archive & list8;
    archive & list9;
}

// The template body is visible only in this source file, so the two archive types in use are
// instantiated explicitly; another archive type needs its own line here.
template void DiscStorageBucket::serialize(boost::archive::text_oarchive&, unsigned int);
template void DiscStorageBucket::serialize(boost::archive::text_iarchive&, unsigned int);

void DiscStorageBucket::Save(std::ostream& out) const {
    Guarded([&] {
        boost::archive::text_oarchive archive(out);
        // The archive lives only inside this block, so it is finished before Save returns and the
        // stream is free for other use.
        archive << *this;
    });
}

void DiscStorageBucket::Load(std::istream& in) {
    Guarded([&] {
        // The archive's constructor reads the header that Save's archive wrote, so the stream must
        // be positioned at the start of a saved bucket. The lists' former contents are replaced.
        boost::archive::text_iarchive archive(in);
        archive >> *this;
    });
}

}  // namespace mipsolver
