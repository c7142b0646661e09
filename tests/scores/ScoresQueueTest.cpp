// The queue rule both clients (the desktop's files, the page's local-storage items) keep: names that
// sort in send order, and which waiting cuts a new cut of a session replaces.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/scores/ScoresWire.h"

namespace hf {
namespace {

using scores_wire::QueueName;
using scores_wire::QueueSequence;
using scores_wire::ReplacedBy;

TEST(ScoresQueue, NamesSortInSendOrderAndGiveTheirSequenceBack) {
    std::vector<std::string> names = {QueueName(10, "aa"), QueueName(9, "ff"), QueueName(100000000000, "00"), QueueName(1, "")};
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{names[3], names[1], names[0], names[2]}));
    EXPECT_EQ(names[0], "000000000010-aa");
    for (int64_t n : {1ll, 10ll, 999999999999ll}) EXPECT_EQ(QueueSequence(QueueName(n, "ab")), n);
    EXPECT_EQ(QueueSequence("-ab"), 0);
    EXPECT_EQ(QueueSequence("x12-ab"), 0);
}

TEST(ScoresQueue, ANewCutReplacesEveryWaitingCutOfItsSessionAndNothingElse) {
    // The first name is the one on its way to the server: it is replaced too, so that a failed
    // attempt is not sent again ahead of the longer cut (which says all it says).
    const std::vector<std::string> queued = {QueueName(1, "ab"), QueueName(2, "cab"), QueueName(3, "ab"), QueueName(4, "abc"),
                                             QueueName(5, "")};
    struct Case {
        std::string session;
        std::vector<std::string> replaced;
    };
    for (const Case& c : std::vector<Case>{
             {"ab", {QueueName(1, "ab"), QueueName(3, "ab")}},
             {"cab", {QueueName(2, "cab")}},
             {"abc", {QueueName(4, "abc")}},
             {"b", {}},
             {"ff", {}},
             {"", {}},  // a cut with no session replaces nothing, not even another with none
         })
        EXPECT_EQ(ReplacedBy(c.session, queued), c.replaced) << "session '" << c.session << "'";
    EXPECT_TRUE(ReplacedBy("ab", {}).empty());
}

}  // namespace
}  // namespace hf
