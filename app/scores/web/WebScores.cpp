// The page's side of the score server: the same wire as the desktop's, through the browser's fetch.
// The page has one thread: answers come back on it between frames, from the browser's event loop,
// and reach the game through World::Post. The queue and the kept journal are local-storage items
// beside the preferences ("holdfire/scores-queue/<sequence>-<session>", "holdfire/scores-left"), the
// player's id and name "holdfire/scores-player".
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include "app/scores/ScoresClient.h"
#include "backend/web/LocalStoragePreferences.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"

namespace hf {
namespace {

// clang-format off
// One exchange: the answer comes to hf_scores_answer(id, status, text) later; status 0 when the
// server could not be reached (or the page's origin is not one it lets in). No cookies go along.
EM_JS(void, hf_scores_fetch, (int id, const char* method, const char* url, const char* body, int bodyLength, const char* bearer), {
    var m = UTF8ToString(method), u = UTF8ToString(url), key = UTF8ToString(bearer);
    var init = {method: m, credentials: 'omit', redirect: 'error', cache: 'no-store'};
    if (m === 'POST') {
        init.body = new TextDecoder().decode(HEAPU8.subarray(body, body + bodyLength));
        init.headers = {'Content-Type': 'application/json'};
        if (key) init.headers['Authorization'] = 'Bearer ' + key;
        // Lets a submission made as the page goes away still reach the server (the browser's cap).
        if (bodyLength < 60000) init.keepalive = true;
    }
    var give = function(status, text) {
        if (text.toWellFormed) text = text.toWellFormed();
        var size = lengthBytesUTF8(text) + 1;
        var out = _malloc(size);
        stringToUTF8(text, out, size);
        _hf_scores_answer(id, status, out);
    };
    var ctl = typeof AbortController !== 'undefined' ? new AbortController() : null;
    if (ctl) { init.signal = ctl.signal; setTimeout(function() { ctl.abort(); }, 15000); }
    try {
        fetch(u, init).then(function(r) {
            return r.text().then(function(t) { give(r.status, t.length > 4194304 ? String() : t); });
        }).catch(function() { give(0, String()); });
    } catch (e) {
        setTimeout(function() { give(0, String()); }, 0);
    }
});
// The browser's own text entry (a phone has no keyboard for the game's field); null when cancelled.
EM_JS(char*, hf_scores_ask_name, (const char* current), {
    var text = null;
    try { text = window.prompt('Your name on the board', UTF8ToString(current)); } catch (e) { }
    if (text === null || text === undefined) return 0;
    text = String(text);
    if (text.toWellFormed) text = text.toWellFormed();
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
// clang-format on

std::map<int, std::function<void(HttpAnswer)>>& Pending() {
    static std::map<int, std::function<void(HttpAnswer)>> pending;
    return pending;
}

void Fetch(const std::string& method, const std::string& url, const std::string& body, std::function<void(HttpAnswer)> done,
           const std::string& bearer = "") {
    static int next = 0;
    const int id = ++next;
    Pending()[id] = std::move(done);
    hf_scores_fetch(id, method.c_str(), url.c_str(), body.data(), static_cast<int>(body.size()), bearer.c_str());
}

// Timers through the browser's event loop, as fetch answers are.
std::map<int, std::function<void()>>& Timers() {
    static std::map<int, std::function<void()>> timers;
    return timers;
}
void After(int ms, std::function<void()> what) {
    static int next = 0;
    const int id = ++next;
    Timers()[id] = std::move(what);
    emscripten_async_call(
        [](void* arg) {
            auto it = Timers().find(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
            if (it == Timers().end()) return;
            std::function<void()> f = std::move(it->second);
            Timers().erase(it);
            f();
        },
        reinterpret_cast<void*>(static_cast<intptr_t>(id)), ms);
}

constexpr const char* kQueuePrefix = "holdfire/scores-queue/";
constexpr const char* kLeftItem = "holdfire/scores-left";
constexpr const char* kPlayerItem = "holdfire/scores-player";

// The player item: the id, the name and the key, a line each (as the desktop's file).
PlayerKey ReadKey(const std::string& item) {
    PlayerKey key;
    std::istringstream lines(item);
    std::string id;
    std::getline(lines, id);
    std::getline(lines, key.name);
    std::getline(lines, key.secret);
    if (scores_wire::SecretOk(key.secret) && scores_wire::PlayerIdOfSecret(key.secret) == id) {
        key.id = id;
        key.stored = true;
        return key;
    }
    if (!id.empty()) log::Write("leaderboard: the player item holds no key that proves its id; a new key (and so a new id) is made");
    key.secret = scores_wire::FreshSecret();
    key.id = scores_wire::PlayerIdOfSecret(key.secret);
    return key;
}

class PageScoresClient : public ScoresClient {
public:
    PageScoresClient(World& world, std::string server, std::string board, std::string name, PlayerKey key)
        : world_(world), server_(std::move(server)), board_(std::move(board)), key_(std::move(key)), storage_(BrowserLocalStorage()) {
        while (!server_.empty() && server_.back() == '/') server_.pop_back();
        std::string error;
        std::map<std::string, std::string> stored;
        if (auto items = storage_->Load("holdfire/scores-", error)) stored = std::move(*items);
        else log::Write("leaderboard: the browser's storage cannot be read (" + error + "); submissions last this visit only");
        player_ = key_.id;
        std::string clean;
        if (!scores_wire::CleanName(name, clean) && !scores_wire::CleanName(key_.name, clean)) clean = "Player " + player_.substr(0, 4);
        name_ = clean;
        if (!key_.stored || name_ != key_.name) StoreKey();
        for (const auto& [item, body] : stored)
            if (item.rfind(kQueuePrefix, 0) == 0) {
                queue_[item] = body;
                sequence_ = std::max(sequence_, scores_wire::QueueSequence(item.substr(std::char_traits<char>::length(kQueuePrefix))));
            }
        if (auto left = stored.find(kLeftItem); left != stored.end()) {
            if (!scores_wire::SessionOf(left->second).empty()) {
                Queue(scores_wire::SessionOf(left->second), left->second);
                log::Write("leaderboard: the last visit did not reach its end; it is sent as it stood at its last save");
            }
            Drop(kLeftItem);
        }
        Pump();
    }
    ~PageScoresClient() override {
        Detach();
        *alive_ = false;
    }

    void Submit(const std::string& session, const std::string& journal, int64_t measure) override {
        Queue(session, scores_wire::RunBody(board_, player_, name_, measure, journal));
        Pump();
    }
    // Attached, the kept journal is an item of the store's own all-or-none save.
    void Keep(const std::string&, const std::string& journal, int64_t measure) override {
        kept_ = scores_wire::RunBody(board_, player_, name_, measure, journal);
        if (!store_) Store(kLeftItem, kept_);
    }
    bool Attach(Preferences& store) override {
        auto* page = dynamic_cast<LocalStoragePreferences*>(&store);
        if (!page) return false;
        store_ = page;
        store_->SetCompanion([this] {
            return kept_.empty() ? LocalStoragePreferences::Items() : LocalStoragePreferences::Items{{kLeftItem, kept_}};
        });
        store_->HoldSaves(true);
        return true;
    }
    void Detach() override {
        if (!store_) return;
        store_->SetCompanion(nullptr);
        store_->HoldSaves(false);
        store_ = nullptr;
    }
    void Forget(const std::string& session) override {
        std::vector<std::string> names;
        for (const auto& [item, body] : queue_) names.push_back(item.substr(std::char_traits<char>::length(kQueuePrefix)));
        if (!scores_wire::ReplacedBy(session, names).empty()) Drop(kLeftItem);  // a cut of it waits in the queue
    }
    bool Flush(int) override { return queue_.empty(); }
    bool SetName(const std::string& name) override {
        std::string clean;
        if (!scores_wire::CleanName(name, clean)) return false;
        name_ = clean;
        StoreKey();
        return true;
    }
    bool AskName() override {
        char* given = hf_scores_ask_name(name_.c_str());
        if (!given) return true;  // cancelled: the name stays
        std::string text(given);
        std::free(given);
        SetName(text);
        return true;
    }
    size_t Queued() const override { return queue_.size(); }

    void FetchBoard(std::function<void(Leaderboard::BoardView)> done) override {
        std::weak_ptr<bool> alive = alive_;
        Fetch("GET", server_ + scores_wire::TopPath(board_), "", [this, alive, done](HttpAnswer top) {
            if (auto a = alive.lock(); !a || !*a) return;
            Fetch("GET", server_ + scores_wire::PlayerPath(board_, player_), "", [this, alive, done, top](HttpAnswer me) {
                if (auto a = alive.lock(); !a || !*a) return;
                Leaderboard::BoardView view = scores_wire::ReadBoard(board_, top, me);
                world_.Post([done, view, alive] {
                    if (auto a = alive.lock(); a && *a) done(view);
                });
            });
        });
    }

private:
    void StoreKey() {
        key_.name = name_;
        Store(kPlayerItem, key_.id + "\n" + key_.name + "\n" + key_.secret + "\n");
    }
    void Store(const std::string& item, const std::string& value) {
        std::string error;
        if (!storage_->Set(item, value, error)) log::Write("leaderboard: " + item + " could not be stored (" + error + ")");
    }
    void Drop(const std::string& item) {
        std::string error;
        storage_->Remove(item, error);
    }
    // The cut is stored, then the cuts it replaces go (the one on its way too: its answer, when it
    // comes, only says whether it was taken).
    void Queue(const std::string& session, const std::string& body) {
        std::vector<std::string> queued;
        for (const auto& [item, waiting] : queue_) queued.push_back(item.substr(std::char_traits<char>::length(kQueuePrefix)));
        const std::string name = kQueuePrefix + scores_wire::QueueName(++sequence_, session);
        queue_[name] = body;
        Store(name, body);
        for (const std::string& replaced : scores_wire::ReplacedBy(session, queued)) {
            queue_.erase(kQueuePrefix + replaced);
            Drop(kQueuePrefix + replaced);
        }
    }

    // Sends the first waiting submission (or the one the server's chain waits for), unless one is on
    // its way or a retry is due.
    void Pump() {
        if (!sending_.empty() || waiting_ || queue_.empty()) return;
        auto next = queue_.find(next_);
        if (next == queue_.end()) next = queue_.begin();
        next_.clear();
        sending_ = next->first;
        std::weak_ptr<bool> alive = alive_;
        Fetch(
            "POST", server_ + "/v1/runs", next->second,
            [this, alive](HttpAnswer a) {
                if (auto live = alive.lock(); live && *live) Answered(a, 0);
            },
            key_.secret);
    }
    void Answered(const HttpAnswer& a, int polls) {
        scores_wire::Verdict v = scores_wire::ReadRunAnswer(a);
        std::weak_ptr<bool> alive = alive_;
        if (v.kind == scores_wire::Verdict::Poll && polls < 300) {
            After(200, [this, alive, v, polls] {
                if (auto live = alive.lock(); !live || !*live) return;
                Fetch("GET", server_ + v.poll, "", [this, alive, v, polls](HttpAnswer p) {
                    if (auto live = alive.lock(); !live || !*live) return;
                    if (p.status == 202) p.body = "{\"poll\":" + nlohmann::json(v.poll).dump() + "}";
                    Answered(p, polls + 1);
                });
            });
            return;
        }
        if (!v.log.empty()) log::Write(v.log);
        const std::string item = sending_;
        sending_.clear();
        if (v.kind == scores_wire::Verdict::Done) {
            queue_.erase(item);
            Drop(item);
            backoffMs_ = 0;
            Pump();
            return;
        }
        // Refused for where it starts: the queued session that starts where the chain stands goes first.
        if (!v.verifiedProfile.empty())
            for (const auto& [name, body] : queue_)
                if (name != item && scores_wire::StartProfileHash(body) == v.verifiedProfile) {
                    next_ = name;
                    backoffMs_ = 0;
                    Pump();
                    return;
                }
        // Unreachable, busy, limited or refused for now: it waits, and is tried again later (and at
        // the next visit).
        backoffMs_ = std::min(std::max(backoffMs_ * 2, 500), 30000);
        waiting_ = true;
        After(backoffMs_, [this, alive] {
            if (auto live = alive.lock(); !live || !*live) return;
            waiting_ = false;
            Pump();
        });
    }

    World& world_;
    std::string server_, board_;
    PlayerKey key_;
    std::unique_ptr<ItemStorage> storage_;
    std::map<std::string, std::string> queue_;  // item name (in send order) -> body
    LocalStoragePreferences* store_ = nullptr;  // attached: the kept journal goes in its saves
    std::string kept_;                          // the kept journal's body
    std::string next_;                          // sent before the others: the chain waits for it
    int64_t sequence_ = 0;
    std::string sending_;
    bool waiting_ = false;
    int backoffMs_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

PlayerKey LoadPlayerKey(const std::string&) {
    std::string error;
    std::unique_ptr<ItemStorage> storage = BrowserLocalStorage();
    std::optional<std::map<std::string, std::string>> items = storage->Load(kPlayerItem, error);
    return ReadKey(items && items->count(kPlayerItem) ? items->at(kPlayerItem) : std::string());
}

std::unique_ptr<ScoresClient> OpenScoresClient(World& world, std::string server, std::string board, std::string, std::string name,
                                               PlayerKey key) {
    return std::make_unique<PageScoresClient>(world, std::move(server), std::move(board), std::move(name), std::move(key));
}

}  // namespace hf

extern "C" EMSCRIPTEN_KEEPALIVE void hf_scores_answer(int id, int status, char* body) {
    hf::HttpAnswer a{status, body ? std::string(body) : std::string()};
    std::free(body);
    auto& pending = hf::Pending();
    auto it = pending.find(id);
    if (it == pending.end()) return;
    std::function<void(hf::HttpAnswer)> done = std::move(it->second);
    pending.erase(it);
    done(a);
}
