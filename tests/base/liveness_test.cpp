#include "base/liveness.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace mivolk;

TEST(LivenessTest, AWatchSeesItsOwnerEndEarlyOrGo)
{
    std::optional<Liveness> owner(std::in_place);
    const Liveness::Watch early = owner->watch();
    EXPECT_TRUE(early.alive());
    owner->end(); // what an owner does first thing in its destructor
    EXPECT_FALSE(early.alive());

    owner.emplace();
    const Liveness::Watch late = owner->watch();
    bool seenFromAnotherThread = false;
    std::thread([&] { seenFromAnotherThread = late.alive(); }).join();
    EXPECT_TRUE(seenFromAnotherThread);
    owner.reset();
    EXPECT_FALSE(late.alive()); // the watch outlives the owner
}
