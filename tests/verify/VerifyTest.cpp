#include <gtest/gtest.h>

#include "app/scores/Verify.h"
#include "engine/core/Log.h"
#include "tests/TestFiles.h"

namespace hf {
namespace {

using hf::test::ContentDir;
using hf::test::ReadFile;

// The shipped first-kill run as a fresh install's session journal.
std::string FirstKillJournal(const std::string& content = "") {
    return "profile 0\ncontent " + (content.empty() ? ServerContentHash(ContentDir()) : content) + "\nsession 0123456789abcdef\n" +
           ReadFile(std::string(HF_SOURCE_DIR) + "/tests/replays/first_kill.txt");
}

TEST(VerifySession, TheFirstKillRunScoresItsTotalDamageAndEndsWithItsGold) {
    log::SetEcho(false);
    SessionVerdict v = VerifySession(FirstKillJournal(), ContentDir());
    ASSERT_TRUE(v.ok) << v.reason;
    EXPECT_GT(v.measure, 0);
    EXPECT_EQ(v.startProfile, "profile 0\n");
    EXPECT_NE(v.endProfile.find("store text_gold i:"), std::string::npos) << v.endProfile;
    EXPECT_EQ(v.session, "0123456789abcdef");
    EXPECT_EQ(v.frames, 600);
    // The same journal gives the same verdict: a score is a fact of the journal.
    SessionVerdict again = VerifySession(FirstKillJournal(), ContentDir());
    EXPECT_EQ(again.measure, v.measure);
    EXPECT_EQ(again.endProfile, v.endProfile);
}

TEST(VerifySession, RefusesWhatCannotBeAFairSession) {
    log::SetEcho(false);
    struct Case {
        std::string journal;
        const char* reason;
    };
    const std::string kill = ReadFile(std::string(HF_SOURCE_DIR) + "/tests/replays/first_kill.txt");
    const Case cases[] = {
        {"frame 1 jump", "replay malformed: journal:1: unknown event"},
        {kill, "replay malformed: no profile lines"},
        {"profile 0\n" + kill, "replay malformed: no content line"},
        {FirstKillJournal("00000000deadbeef"), "content of another version (00000000deadbeef"},
        {"profile 0\ncontent " + ServerContentHash(ContentDir()) + "\nframe 5 key a\n", "replay malformed: no end line"},
        {"profile 0\ncontent " + ServerContentHash(ContentDir()) + "\nend 99999999999\n", "a run longer than a game allows"},
        {"profile 0\ncontent " + ServerContentHash(ContentDir()) + "\nframe 3 tap Btn_Nothing\nend 10\n",
         "the replay stopped: journal:3: no button Btn_Nothing to tap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SessionVerdict v = VerifySession(c.journal, ContentDir());
        EXPECT_FALSE(v.ok);
        EXPECT_EQ(v.reason.rfind(c.reason, 0), 0u) << v.reason;
    }
}

}  // namespace
}  // namespace hf
