#include <gtest/gtest.h>

#include <sstream>

#include "app/scores/Verify.h"
#include "engine/core/Log.h"
#include "tests/TestFiles.h"

namespace hf {
namespace {

using hf::test::ContentDir;
using hf::test::ReadFile;

// The shipped first-kill run as a fresh install's session journal.
std::string FirstKillJournal(const std::string& content = "") {
    // An empty content argument takes the hash of the content directory in use; a given one stands
    // in its place, which lets a test claim other content.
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
        // rfind from position 0 matches at the start only, so a reason may go on after the
        // expected text.
        EXPECT_EQ(v.reason.rfind(c.reason, 0), 0u) << v.reason;
    }
}

// The cut of a journal that ends at `frame`: its lines before that frame, then the end line.
std::string CutAt(const std::string& journal, int64_t frame) {
    std::string out;
    std::istringstream in(journal);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("end ", 0) == 0) continue;
        if (line.rfind("frame ", 0) == 0 && std::stoll(line.substr(6)) >= frame) continue;
        out += line + "\n";
    }
    return out + "end " + std::to_string(frame) + "\n";
}

// A session sent at each of 30 points (the armory's at 10), each cut verified as it comes by a
// verifier that keeps the session's game: all but the first play only their new frames, and every
// verdict is the full replay's.
TEST(SessionReplays, ThirtyCutsOfAShippedSessionGetTheVerdictsOfThirtyFullReplays) {
    log::SetEcho(false);
    struct Shipped {
        const char* file;
        const char* profile;
        int cuts;
    };
    for (const Shipped& shipped : {Shipped{"first_kill.txt", "profile 0\n", 30}, Shipped{"armory_upgrade.txt", "profile 1\nstore text_gold i:5000\n", 10}}) {
        SCOPED_TRACE(shipped.file);
        const std::string journal = std::string(shipped.profile) + "content " + ServerContentHash(ContentDir()) + "\nsession 00000000000000a1\n" +
                                    ReadFile(std::string(HF_SOURCE_DIR) + "/tests/replays/" + shipped.file);
        const SessionVerdict whole = VerifySession(journal, ContentDir());
        ASSERT_TRUE(whole.ok) << whole.reason;
        SessionReplays replays;
        const int kCuts = shipped.cuts;
        for (int k = 1; k <= kCuts; ++k) {
            SCOPED_TRACE(k);
            const std::string cut = CutAt(journal, whole.frames * k / kCuts);
            const SessionVerdict full = VerifySession(cut, ContentDir()), linear = replays.Verify(cut, ContentDir());
            EXPECT_EQ(linear.ok, full.ok);
            EXPECT_EQ(linear.reason, full.reason);
            EXPECT_EQ(linear.measure, full.measure);
            EXPECT_EQ(linear.endProfile, full.endProfile);
            EXPECT_EQ(linear.startProfile, full.startProfile);
            EXPECT_EQ(linear.frames, full.frames);
        }
        EXPECT_EQ(replays.Continued(), kCuts - 1);
        EXPECT_EQ(replays.Verify(journal, ContentDir()).measure, whole.measure);
    }
}

// What does not extend the kept session is replayed in full: an earlier line changed, a shorter
// cut, another session; a refused cut keeps nothing to go on from.
TEST(SessionReplays, WhatDoesNotExtendTheKeptSessionIsReplayedInFull) {
    log::SetEcho(false);
    const std::string journal = FirstKillJournal();
    const std::string half = CutAt(journal, 300), more = CutAt(journal, 450);
    std::string changed = more;
    changed.replace(changed.find("frame 140 press"), 15, "frame 141 press");
    struct Case {
        const char* name;
        std::string next;
        int64_t continued;
    };
    const Case cases[] = {
        {"longer", more, 1},
        {"an earlier line changed", changed, 0},
        {"shorter", CutAt(journal, 200), 0},
        {"the same length", half, 0},
        {"another session", CutAt(FirstKillJournal().replace(FirstKillJournal().find("0123456789abcdef"), 16, "fedcba9876543210"), 450), 0},
        {"an event before the kept end", half.substr(0, half.rfind("end ")) + "frame 250 press 10 10\n" + "end 450\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionReplays replays;
        replays.Verify(half, ContentDir());
        const SessionVerdict got = replays.Verify(c.next, ContentDir()), full = VerifySession(c.next, ContentDir());
        EXPECT_EQ(replays.Continued(), c.continued);
        EXPECT_EQ(got.ok, full.ok);
        EXPECT_EQ(got.reason, full.reason);
        EXPECT_EQ(got.measure, full.measure);
        EXPECT_EQ(got.endProfile, full.endProfile);
    }
}

}  // namespace
}  // namespace hf
