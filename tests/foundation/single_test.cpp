/*
 * Tests the single-instance guard by giving claim_instance_with scripted mutex answers and a pause
 * recorder, so no real mutex or sleep runs. Each case checks the result, the number of claims and
 * the pauses between them.
 */
#include "foundation/single.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavelin::single {
namespace {

using platform::MutexClaim;

// Counts claim attempts and records each requested pause.
struct Counted {
    int tries = 0;
    std::vector<std::chrono::milliseconds> pauses;
};

// Answers with `answers` in turn, then keeps the last one.
bool claim(uint32_t wait, std::vector<MutexClaim> answers, Counted& counted) {
    return claim_instance_with(
        wait,
        [&] {
            // The post-increment makes the first call read answer 0.
            size_t at = static_cast<size_t>(counted.tries++);
            return answers[std::min(at, answers.size() - 1)];
        },
        [&](std::chrono::milliseconds length) { counted.pauses.push_back(length); });
}

TEST(SingleInstance, GivesUpAfterTheWaitWhileAnotherCopyHoldsIt) {
    struct Case {
        uint32_t wait;
        int tries;
    };
    // Expected tries are four per unit of wait plus one. For example, wait 2 gives 2*4+1 = 9 tries
    // with 8 pauses of 250 ms.
    for (Case c : {Case{2, 9}, Case{15, 61}, Case{0, 1}}) {
        Counted counted;
        EXPECT_FALSE(claim(c.wait, {MutexClaim::held_elsewhere}, counted));
        EXPECT_EQ(counted.tries, c.tries);
        EXPECT_EQ(counted.pauses,
                  std::vector<std::chrono::milliseconds>(static_cast<size_t>(c.tries - 1),
                                                         std::chrono::milliseconds(250)));
    }
}

TEST(SingleInstance, ClaimsWhenTheOtherCopyEndsInTime) {
    Counted counted;
    EXPECT_TRUE(claim(
        2, {MutexClaim::held_elsewhere, MutexClaim::held_elsewhere, MutexClaim::claimed}, counted));
    EXPECT_EQ(counted.tries, 3);
    EXPECT_EQ(counted.pauses.size(), 2u);
}

TEST(SingleInstance, RunsUnguardedWhenTheMutexCannotBeMade) {
    Counted counted;
    // A mutex that cannot be made still returns true after one try.
    EXPECT_TRUE(claim(2, {MutexClaim::failed}, counted));
    EXPECT_EQ(counted.tries, 1);
    EXPECT_TRUE(counted.pauses.empty());
}

TEST(SingleInstance, TriesForTheLongestWaitDoNotOverflow) {
    // 4294967295*4+1 = 17179869181 only fits in 64 bits.
    EXPECT_EQ(tries_for(4294967295u), 17179869181ull);
}

}  // namespace
}  // namespace tavelin::single
