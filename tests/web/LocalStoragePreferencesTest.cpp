/*
 * Checks the preferences store over a fake browser storage: typed values, saves that fail partway,
 * and pages without write access. Each opened store gets a new FakeStorage over the fixture's one
 * Items, so opening again stands for a page reload and sees only what was written. Sets and
 * deletes stay in memory until Save. Several changes go through a journal that is written first
 * and cleared last, and the next writable open finishes one that was left behind. Tests steer
 * failures through Items and then check the store's answers, the raw items and the log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "backend/web/LocalStoragePreferences.h"
#include "engine/core/Log.h"

namespace hf {
namespace {

// The browser's storage as a map that outlives the store, with failures on demand.
struct Items {
    // Holds full item names, prefix included, so tests can plant and inspect raw text without
    // going through the store.
    std::map<std::string, std::string> map;
    bool unreadable = false;  // Load fails (storage turned off)
    int writesLeft = -1;      // writes that succeed before the storage is full; -1: no limit
    // Counts successful sets and removes; a refused write leaves it unchanged.
    int writes = 0;
};

class FakeStorage : public ItemStorage {
public:
    // Keeps a reference, not a copy: the Items must outlive each store opened on it, and a change
    // to writesLeft takes effect on a store already open.
    explicit FakeStorage(Items& items) : items_(items) {}
    std::optional<std::map<std::string, std::string>> Load(const std::string&, std::string& error) override {
        if (items_.unreadable) {
            error = "The operation is insecure.";
            return std::nullopt;
        }
        return items_.map;  // every item: the store must keep to its prefix itself
    }
    bool Set(const std::string& name, const std::string& value, std::string& error) override {
        // The check comes before the map is touched, so a refused write leaves the old item as it
        // was.
        if (!Write(error)) return false;
        items_.map[name] = value;
        return true;
    }
    bool Remove(const std::string& name, std::string& error) override {
        if (!Write(error)) return false;
        items_.map.erase(name);
        return true;
    }

private:
    // Sets and removes share one allowance. With writesLeft 2, two calls pass and bring it to 0,
    // and the third fails; a negative value never counts down.
    bool Write(std::string& error) {
        if (items_.writesLeft == 0) {
            error = "QuotaExceededError";
            return false;
        }
        if (items_.writesLeft > 0) --items_.writesLeft;
        ++items_.writes;
        return true;
    }
    Items& items_;
};

class WebStoreTest : public ::testing::Test {
protected:
    void SetUp() override { log::SetEcho(false); }
    // Echo is a global log setting, so it is put back for the tests that run after this one.
    void TearDown() override { log::SetEcho(true); }
    std::unique_ptr<LocalStoragePreferences> Open() {
        return LocalStoragePreferences::Open(std::make_unique<FakeStorage>(items));
    }
    Items items;
};

TEST_F(WebStoreTest, ValuesOfEveryTypeSurviveAReload) {
    // The length is given because a string built from the bare literal would end at the zero byte
    // and lose the b.
    const std::string nul("a\0b", 3);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    {
        auto p = Open();
        ASSERT_TRUE(p->IsPersistent());
        p->SetInt("gold", 1234);
        p->SetInt("min", std::numeric_limits<int>::min());
        p->SetFloat("speed", 0.1f);
        p->SetFloat("nan", nan);
        p->SetFloat("-inf", -inf);
        p->SetString("sound", "true");
        p->SetString("empty", "");
        p->SetString("nul", nul);
        // The value itself looks like an encoded one. Only the first tag may be taken off on
        // reading, or it would come back shortened or as a number.
        p->SetString("colon", "s:i:1");
        p->SetString("unicode", "h\xC3\xA9llo \xE2\x9C\x93");
        ASSERT_TRUE(p->Save());
    }
    EXPECT_EQ(items.map["holdfire/prefs/gold"], "i:1234");
    // The short text 0.1 must be enough to get the same float back, which the exact comparison
    // below confirms.
    EXPECT_EQ(items.map["holdfire/prefs/speed"], "f:0.1");
    auto p = Open();
    EXPECT_EQ(p->GetInt("gold"), 1234);
    EXPECT_EQ(p->GetInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(p->GetFloat("speed"), 0.1f);
    // NaN is not equal to itself, so it needs isnan in place of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(p->GetFloat("nan")));
    EXPECT_EQ(p->GetFloat("-inf"), -inf);
    EXPECT_EQ(p->GetString("sound"), "true");
    EXPECT_TRUE(p->HasKey("empty"));
    // The default "x" tells a stored empty string from a missing key.
    EXPECT_EQ(p->GetString("empty", "x"), "");
    EXPECT_EQ(p->GetString("nul"), nul);
    EXPECT_EQ(p->GetString("colon"), "s:i:1");
    EXPECT_EQ(p->GetString("unicode"), "h\xC3\xA9llo \xE2\x9C\x93");
    // Another type is read where it reads exactly; else, or for an absent key, the default.
    EXPECT_EQ(p->GetFloat("gold", 7.0f), 1234.0f);
    EXPECT_EQ(p->GetString("gold", "d"), "1234");
    // 0.1 has no exact int, so the default 7 comes back, not a value cut down to 0.
    EXPECT_EQ(p->GetInt("speed", 7), 7);
    EXPECT_EQ(p->GetInt("absent", -1), -1);
}

TEST_F(WebStoreTest, NothingReachesTheStorageBeforeSave) {
    auto p = Open();
    p->SetInt("gold", 5);
    EXPECT_EQ(p->GetInt("gold"), 5);
    EXPECT_TRUE(items.map.empty());
    ASSERT_TRUE(p->Save());
    EXPECT_EQ(items.map.size(), 1u);
    ASSERT_TRUE(p->Save());
    // The first save made this single write, so one pending change goes straight to its item
    // without a journal.
    EXPECT_EQ(items.writes, 1) << "a save with nothing pending writes nothing";
}

TEST_F(WebStoreTest, UnreadableItemsAreOneLogLineEachAndTheDefault) {
    struct Case {
        const char* text;
    };
    // Missing or unknown tags, a tag in the wrong case, no digits, trailing letters, a leading
    // space, and numbers too large for their type: 99999999999 does not fit an int, nor 1e999 a
    // float.
    const Case bad[] = {{""},   {"42"},      {"i:"},  {"i:12abc"}, {"i:99999999999"}, {"i: 1"}, {"f:abc"},
                        {"f:"}, {"f:1e999"}, {"x:1"}, {"I:1"}};
    for (const Case& c : bad) {
        items.map.clear();
        items.map["holdfire/prefs/best_stage"] = c.text;
        items.map["holdfire/prefs/gold"] = "i:10";
        // Starts before Open so that lines logged while loading are counted too.
        LogCapture log;
        auto p = Open();
        EXPECT_TRUE(p->IsPersistent()) << c.text;
        // An unreadable item still counts as present. A caller that must tell it from a good value
        // asks Unreadable.
        EXPECT_TRUE(p->HasKey("best_stage")) << c.text;
        EXPECT_TRUE(p->Unreadable("best_stage", PrefKind::Int)) << c.text;
        EXPECT_EQ(p->GetInt("best_stage", 1), 1) << c.text;
        EXPECT_EQ(p->GetInt("gold"), 10) << "one bad item does not cost the others: " << c.text;
        // One line in total, although the key has been queried three times since the open.
        EXPECT_EQ(log.Count("holdfire/prefs/best_stage"), 1u) << c.text;
        EXPECT_TRUE(log.Contains("reads as its default")) << c.text;
    }
}

TEST_F(WebStoreTest, AnUnreadableItemIsKeptUntilItsKeyIsSetOrDeleted) {
    items.map["holdfire/prefs/a"] = "garbage";
    items.map["holdfire/prefs/b"] = "garbage";
    auto p = Open();
    // Gives the save something to write, so the check below shows that a real save passes the bad
    // items by.
    p->SetInt("other", 1);
    ASSERT_TRUE(p->Save());
    EXPECT_EQ(items.map["holdfire/prefs/a"], "garbage") << "nothing stored is thrown away unasked";
    p->SetInt("a", 3);
    p->DeleteKey("b");
    ASSERT_TRUE(p->Save());
    EXPECT_EQ(items.map["holdfire/prefs/a"], "i:3");
    EXPECT_EQ(items.map.count("holdfire/prefs/b"), 0u);
}

TEST_F(WebStoreTest, ItemsOutsideThePrefixAreNeitherReadNorTouched) {
    items.map["other-game/gold"] = "i:99";
    // Shares the prefix's text but not its closing slash, so it has to count as foreign.
    items.map["holdfire/prefsgold"] = "i:98";
    items.map["holdfire/prefs/gold"] = "i:1";
    auto p = Open();
    EXPECT_EQ(p->GetInt("gold"), 1);
    EXPECT_FALSE(p->HasKey("other-game/gold"));
    p->DeleteAll();
    ASSERT_TRUE(p->Save());
    // The two foreign items are left; DeleteAll took only the one under the prefix.
    EXPECT_EQ(items.map.size(), 2u);
    EXPECT_EQ(items.map.count("holdfire/prefs/gold"), 0u);
}

TEST_F(WebStoreTest, DeletesAndDeleteAllReachTheStorage) {
    items.map["holdfire/prefs/a"] = "i:1";
    items.map["holdfire/prefs/b"] = "i:2";
    items.map["holdfire/prefs/bad"] = "?";
    auto p = Open();
    p->DeleteKey("a");
    ASSERT_TRUE(p->Save());
    EXPECT_EQ(items.map.count("holdfire/prefs/a"), 0u);
    // Has to reach "bad" as well, although its text was never readable as a value.
    p->DeleteAll();
    p->SetInt("c", 3);  // a set after DeleteAll survives it
    p->DeleteKey("absent");
    ASSERT_TRUE(p->Save());
    // Comparing the whole map also proves that no journal stays behind after a finished save.
    EXPECT_EQ(items.map, (std::map<std::string, std::string>{{"holdfire/prefs/c", "i:3"}}));
    EXPECT_FALSE(p->HasKey("b"));
    EXPECT_EQ(Open()->GetInt("c"), 3);
}

TEST_F(WebStoreTest, AFullStorageKeepsTheChangesPendingForTheNextSave) {
    auto p = Open();
    p->SetInt("a", 1);
    p->SetInt("b", 2);
    p->SetInt("c", 3);
    items.writesLeft = 2;  // the journal and one item
    LogCapture log;
    // Three changes need the journal and three items. The third write is refused, so b and c
    // cannot both have been stored.
    EXPECT_FALSE(p->Save());
    EXPECT_TRUE(log.Contains("QuotaExceededError"));
    EXPECT_TRUE(log.Contains("the changes stay pending"));
    EXPECT_EQ(p->GetInt("c"), 3) << "reads still see every set";
    EXPECT_EQ(p->Mode(), StoreMode::Retrying) << "so the notice shows";
    items.writesLeft = -1;
    ASSERT_TRUE(p->Save());
    EXPECT_EQ(p->Mode(), StoreMode::Saves);
    // The journal goes once its items are written; left in place, it would be applied again at the
    // next open.
    EXPECT_EQ(items.map.count(LocalStoragePreferences::JournalName(LocalStoragePreferences::kPrefix)), 0u);
    auto q = Open();
    // A new store reads from the storage alone, so 1 + 2 + 3 = 6 shows that the retry completed
    // all three items.
    EXPECT_EQ(q->GetInt("a") + q->GetInt("b") + q->GetInt("c"), 6);
}

// A purchase is the weapon and the gold in one save: a storage that fills up between the two, and
// a page closed before the retry, leave both or neither, never the weapon without its price.
TEST_F(WebStoreTest, APurchaseCutByAFullStorageIsAllOrNothingAfterAReload) {
    struct Case {
        int writesLeft;  // before the storage is full
        bool bought;
    };
    // With 0 the journal itself is refused, so nothing was bought. With 1 only the journal is
    // stored, and with 2 the journal and one item; in both the next open completes the purchase
    // from the journal.
    const Case cases[] = {{0, false}, {1, true}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writesLeft);
        // Clears the map and the write limit left by the row before.
        items = Items{};
        items.map["holdfire/prefs/armBuy1"] = "s:False";
        items.map["holdfire/prefs/text_gold"] = "i:5000";
        {
            auto p = Open();
            p->SetString("armBuy1", "True");
            p->SetInt("text_gold", 2000);
            items.writesLeft = c.writesLeft;
            // Fails in every row, even where the purchase later counts: false means the save is
            // not finished, not that it will be lost.
            EXPECT_FALSE(p->Save());
        }  // the tab closes
        // Lifted before the open, because finishing the journal and clearing it are writes too.
        items.writesLeft = -1;
        auto p = Open();
        EXPECT_EQ(p->GetString("armBuy1"), c.bought ? "True" : "False");
        EXPECT_EQ(p->GetInt("text_gold"), c.bought ? 2000 : 5000);
        EXPECT_EQ(items.map.count("holdfire/prefs-journal"), 0u) << "finished and cleared at the open";
        EXPECT_EQ(items.map["holdfire/prefs/text_gold"], c.bought ? "i:2000" : "i:5000");
        // A second reload must find the same values: finishing the journal is not repeated or
        // undone.
        auto again = Open();
        EXPECT_EQ(again->GetInt("text_gold"), c.bought ? 2000 : 5000);
    }
}

// A journal that cannot be read is dropped with a line; the items stand as they are.
TEST_F(WebStoreTest, AnUnreadableJournalIsDroppedAndTheItemsStand) {
    items.map["holdfire/prefs/text_gold"] = "i:5000";
    // Announces a key of 999 characters where only 9 follow, so the entry runs past the end of the
    // text.
    items.map["holdfire/prefs-journal"] = "S999:text_gold";
    LogCapture log;
    auto p = Open();
    EXPECT_EQ(p->GetInt("text_gold"), 5000);
    EXPECT_TRUE(log.Contains("cannot be read"));
    EXPECT_EQ(items.map.count("holdfire/prefs-journal"), 0u);
}

TEST_F(WebStoreTest, AFailedDeleteAllIsTriedAgainWhole) {
    items.map["holdfire/prefs/a"] = "i:1";
    items.map["holdfire/prefs/b"] = "i:2";
    auto p = Open();
    p->DeleteAll();
    // One write cannot clear two items, so the save has to fail with the deletion still pending.
    items.writesLeft = 1;
    EXPECT_FALSE(p->Save());
    items.writesLeft = -1;
    ASSERT_TRUE(p->Save());
    // The retry removes whatever the first attempt left, and no journal may remain either.
    EXPECT_TRUE(items.map.empty());
}

TEST_F(WebStoreTest, AStorageThatCannotBeReadKeepsValuesInMemoryAndTouchesNothing) {
    items.map["holdfire/prefs/gold"] = "i:500";
    // Set before Open, since the store decides then whether it can persist at all.
    items.unreadable = true;
    LogCapture log;
    auto p = Open();
    EXPECT_FALSE(p->IsPersistent());
    EXPECT_TRUE(log.Contains("The operation is insecure."));
    EXPECT_TRUE(log.Contains("kept in memory for this run"));
    p->SetInt("gold", 7);
    EXPECT_EQ(p->GetInt("gold"), 7);
    EXPECT_FALSE(p->Save());
    EXPECT_FALSE(p->Save());
    EXPECT_EQ(log.Count("not saved"), 1u) << "said once, not at every save";
    // The stored 500 survives: a store that could not read the items must not write its in-memory
    // 7 over them.
    EXPECT_EQ(items.map["holdfire/prefs/gold"], "i:500");
    EXPECT_EQ(items.writes, 0);
    EXPECT_EQ(p->Mode(), StoreMode::MemoryOnly) << "so the lobby says progress is not being saved";
}

// A page opened while another owns the profile: it shows the stored profile, a save the owner has
// not finished included, and writes nothing, however much it plays.
TEST_F(WebStoreTest, APageThatDoesNotOwnTheProfileReadsItAndWritesNothing) {
    items.map["holdfire/prefs/text_gold"] = "i:5000";
    items.map["holdfire/prefs/best_stage"] = "i:7";
    items.map["holdfire/prefs/bad"] = "?";
    // Each entry is S, then the key and its encoded value, both preceded by their length: 7 for
    // armBuy1 and 6 for s:True, then 9 for text_gold and 6 for i:3500.
    items.map["holdfire/prefs-journal"] = "S7:armBuy16:s:TrueS9:text_gold6:i:3500";
    // Copied before the open, so that even a change made while loading would show up in the
    // comparison.
    const std::map<std::string, std::string> stored = items.map;
    LogCapture log;
    auto p = LocalStoragePreferences::Open(std::make_unique<FakeStorage>(items), LocalStoragePreferences::kPrefix,
                                           LocalStoragePreferences::Access::ReadOnly);
    EXPECT_EQ(p->Mode(), StoreMode::InUse);
    // The item still says 5000; 3500 comes from applying the journal in memory only.
    EXPECT_EQ(p->GetInt("text_gold"), 3500) << "the owner's unfinished save is the profile";
    EXPECT_EQ(p->GetString("armBuy1"), "True");
    EXPECT_EQ(p->GetInt("best_stage"), 7);
    p->SetInt("text_gold", 1);
    p->DeleteKey("best_stage");
    // Set, delete, delete all and set again: each kind of change is tried, so each has to stay out
    // of the storage.
    p->DeleteAll();
    p->SetInt("text_gold", 2);
    EXPECT_EQ(p->GetInt("text_gold"), 2) << "kept in memory for the visit";
    EXPECT_FALSE(p->Save());
    EXPECT_FALSE(p->Save());
    EXPECT_EQ(log.Count("another page of the game owns the profile"), 1u);
    EXPECT_EQ(items.writes, 0);
    EXPECT_EQ(items.map, stored) << "the journal too is the owner's to finish";
    // The owner, opened afterwards, finishes its save as ever.
    auto owner = Open();
    EXPECT_EQ(owner->Mode(), StoreMode::Saves);
    // 3500 and not 2: nothing the read-only page did has reached the owner.
    EXPECT_EQ(owner->GetInt("text_gold"), 3500);
    EXPECT_EQ(items.map.count("holdfire/prefs-journal"), 0u);
}

TEST(WebStoreCodec, EncodeAndDecodeAreInverse) {
    using S = LocalStoragePreferences::Stored;
    // NaN is left out because the equality check below could not pass for it; the reload test
    // covers it.
    const S cases[] = {S{0},
                       S{-17},
                       S{std::numeric_limits<int>::max()},
                       S{1.5f},
                       S{-0.0f},
                       S{1e-30f},
                       S{std::string()},
                       S{std::string("f:1")},
                       S{std::string("\n\t\"")}};
    for (const S& v : cases) {
        std::string text = LocalStoragePreferences::Encode(v);
        std::optional<S> back = LocalStoragePreferences::Decode(text);
        ASSERT_TRUE(back) << text;
        // The string "f:1" is encoded with its own tag in front, as s:f:1, so it must come back as
        // a string and not as the float 1.
        EXPECT_EQ(*back, v) << text;
    }
}

}  // namespace
}  // namespace hf
