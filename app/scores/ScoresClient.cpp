#include "app/scores/ScoresClient.h"

#include <curl/curl.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <condition_variable>
#include <atomic>
#include <sstream>

#include "engine/core/FileRead.h"
#include "engine/core/FileWrite.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/store/SideTable.h"
#include "engine/store/SqlitePreferences.h"
#include "engine/store/StoreSchema.h"

namespace hf {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

size_t Collect(char* data, size_t size, size_t count, void* out) {
    auto* body = static_cast<std::string*>(out);
    if (body->size() > (4u << 20)) return 0;  // a board is small; anything this big is not one
    body->append(data, size * count);
    return size * count;
}

// The data folder's files are read as regular files only (a pipe or a device there is refused at
// once, never waited on), never through a link placed at the name, and at most `cap` bytes.
constexpr size_t kPlayerFileCap = 4096;
constexpr size_t kBodyCap = 128u << 20;  // a journal (at most 64 MiB), escaped as JSON

// The file's text; "" when it is not there, or (with a log line) when it cannot be read.
std::string ReadText(const fs::path& p, size_t cap, bool* refused = nullptr) {
    std::string text;
    FileRead r = ReadWholeFile(p.string(), cap, text, Links::Refuse);
    if (refused) *refused = r.status == FileRead::Status::Refused;
    if (r.status == FileRead::Status::Refused) log::Write("leaderboard: " + r.error + "; it is not read");
    return r ? text : "";
}

// Written whole or not at all (a crash leaves the old file or the new one), and as a new file that
// takes the name: whatever held it (a link, a pipe) is replaced, never written through.
bool WriteAtomically(const fs::path& path, const std::string& text) {
    std::string error;
    return ReplaceFile(path.string(), text, error);
}

// Queue files: "<sequence>-<session>.json", sent in sequence order.
std::vector<fs::path> QueueFiles(const std::string& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

HttpAnswer CurlCall(const std::string& method, const std::string& url, const std::string& body, const std::string& bearer) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (!curl) return answer;
    std::string got;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 15000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (curl_easy_perform(curl) == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        answer.status = static_cast<int>(code);
        answer.body = std::move(got);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

namespace {
constexpr const char* kPlayerFile = "scores-player.txt";

// The key file: the id, the name and the key, a line each; only its owner may read it.
bool WritePlayerKey(const std::string& dataDir, const PlayerKey& key) {
    const fs::path path = fs::path(dataDir) / kPlayerFile;
    fs::path tmp = path;
    tmp += ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string text = key.id + "\n" + key.name + "\n" + key.secret + "\n";
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    std::error_code ec;
    if (ok) fs::rename(tmp, path, ec);
    else fs::remove(tmp, ec);
    return ok && !ec;
}
}  // namespace

PlayerKey LoadPlayerKey(const std::string& dataDir) {
    PlayerKey key;
    std::istringstream stored(ReadText(fs::path(dataDir) / kPlayerFile, kPlayerFileCap));
    std::string id;
    std::getline(stored, id);
    std::getline(stored, key.name);
    std::getline(stored, key.secret);
    if (scores_wire::SecretOk(key.secret) && scores_wire::PlayerIdOfSecret(key.secret) == id) {
        key.id = id;
        key.stored = true;
        return key;
    }
    if (!id.empty())
        log::Write("leaderboard: " + std::string(kPlayerFile) + " holds no key that proves its id; a new key (and so a new id) is made");
    key.secret = scores_wire::FreshSecret();
    key.id = scores_wire::PlayerIdOfSecret(key.secret);
    return key;
}

namespace {

// The kept journals, a table of the store's file (one of its schema's tables): one row per session,
// the body of its latest cut.
constexpr const char* kKeptCreate = store_schema::kScoreJournals.create;

bool UpsertKept(sqlite3* db, const std::string& session, const std::string& body) {
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db,
                                 "INSERT INTO score_journals(session, body) VALUES(?1, ?2) "
                                 "ON CONFLICT(session) DO UPDATE SET body = excluded.body",
                                 -1, &st, nullptr) == SQLITE_OK &&
              sqlite3_bind_text(st, 1, session.data(), static_cast<int>(session.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
              sqlite3_bind_text(st, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
              sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    return ok;
}

// Sends from a thread of its own, so that no frame waits for the network; the queue is files in
// "<data>/scores-queue/", "<sequence>-<session>.json", sent in sequence order; the kept journal of a
// session that did not end is a row of the table score_journals in the store's file, written in the
// store's own transactions.
class ThreadScoresClient : public ScoresClient {
public:
    ThreadScoresClient(World& world, std::string server, std::string board, std::string dataDir, std::string name, PlayerKey key,
                       HttpCall http)
        : world_(world), server_(std::move(server)), board_(std::move(board)), dataDir_(std::move(dataDir)), http_(std::move(http)),
          key_(std::move(key)) {
        static std::once_flag curlReady;
        std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        while (!server_.empty() && server_.back() == '/') server_.pop_back();
        std::error_code ec;
        fs::create_directories(QueueDir(), ec);
        // The player's key, id and name, outside the preference store: they are not part of the verified profile.
        player_ = key_.id;
        std::string clean;
        if (!scores_wire::CleanName(name, clean) && !scores_wire::CleanName(key_.name, clean)) clean = "Player " + player_.substr(0, 4);
        name_ = clean;
        if (!key_.stored || name_ != key_.name) {
            key_.name = name_;
            if (!WritePlayerKey(dataDir_, key_)) log::Write("leaderboard: the player's key could not be kept in " + dataDir_);
        }
        for (const fs::path& f : QueueFiles(QueueDir())) sequence_ = std::max(sequence_, scores_wire::QueueSequence(f.filename().string()));
        // Sessions that did not reach their end: their kept journals go first (a file of an older
        // version's, then the table's rows).
        const fs::path left = LeftFile();
        if (fs::exists(left, ec)) {
            const std::string body = ReadText(left, kBodyCap);
            if (!scores_wire::SessionOf(body).empty()) Queue(scores_wire::SessionOf(body), body);
            fs::remove(left, ec);
        }
        std::vector<std::pair<std::string, std::string>> kept;
        std::string path, error;
        keptDb_ = side_table::Open(
            dataDir_, false, kKeptCreate,
            [&kept](sqlite3* db) {
                kept.clear();
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db, "SELECT session, body FROM score_journals ORDER BY rowid", -1, &st, nullptr) != SQLITE_OK)
                    return false;
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                    kept.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                      std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                                  static_cast<size_t>(sqlite3_column_bytes(st, 1))));
                sqlite3_finalize(st);
                return rc == SQLITE_DONE;
            },
            path, error);
        if (!keptDb_) log::Write("leaderboard: the kept journals in " + path + " cannot be used (" + error + ")");
        for (const auto& [session, body] : kept) {
            Queue(session, body);
            Forget(session);
            log::Write("leaderboard: the session " + session + " did not reach its end; it is sent as it stood at its last save");
        }
        thread_ = std::thread([this] { Run(); });
    }

    ~ThreadScoresClient() override {
        Detach();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            *alive_ = false;
        }
        wake_.notify_all();
        thread_.join();
        if (keptDb_) sqlite3_close(keptDb_);
    }

    void Submit(const std::string& session, const std::string& journal, int64_t measure) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Queue(session, scores_wire::RunBody(board_, player_, name_, measure, journal));
        }
        wake_.notify_all();
    }

    void Keep(const std::string& session, const std::string& journal, int64_t measure) override {
        keptSession_ = session;
        keptBody_ = scores_wire::RunBody(board_, player_, name_, measure, journal);
        if (!store_ && (!keptDb_ || !UpsertKept(keptDb_, keptSession_, keptBody_)))
            log::Write("leaderboard: the session's journal could not be kept in " + dataDir_);
    }

    bool Attach(Preferences& store) override {
        auto* sqlite = dynamic_cast<SqlitePreferences*>(&store);
        if (!sqlite || !keptDb_) return false;
        store_ = sqlite;
        store_->SetCompanion([this](sqlite3* db) { return keptSession_.empty() || UpsertKept(db, keptSession_, keptBody_); });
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
        if (!keptDb_) return;
        {
            // Only once a cut of it was written to the queue: the kept one is then said there.
            std::lock_guard<std::mutex> lock(mutex_);
            if (!inQueue_.count(session)) return;
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(keptDb_, "DELETE FROM score_journals WHERE session = ?1", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(st, 1, session.data(), static_cast<int>(session.size()), SQLITE_TRANSIENT) == SQLITE_OK)
            sqlite3_step(st);
        sqlite3_finalize(st);
    }

    bool Flush(int ms) override {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        wake_.notify_all();
        while (std::chrono::steady_clock::now() < until) {
            if (Queued() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Queued() == 0;
    }

    void FetchBoard(std::function<void(Leaderboard::BoardView)> done) override {
        std::weak_ptr<std::atomic<bool>> alive = alive_;
        auto fetch = [this, done = std::move(done), alive] {
            HttpAnswer top = http_("GET", server_ + scores_wire::TopPath(board_), "", "");
            HttpAnswer me = http_("GET", server_ + scores_wire::PlayerPath(board_, player_), "", "");
            Leaderboard::BoardView view = scores_wire::ReadBoard(board_, top, me);
            world_.Post([done, view, alive] {
                if (auto a = alive.lock(); a && *a) done(view);
            });
        };
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fetches_.push_back(std::move(fetch));
        }
        wake_.notify_all();
    }

    size_t Queued() const override { return QueueFiles(QueueDir()).size(); }

    bool SetName(const std::string& name) override {
        std::string clean;
        if (!scores_wire::CleanName(name, clean)) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = clean;
        key_.name = name_;
        if (!WritePlayerKey(dataDir_, key_))
            log::Write("leaderboard: the display name could not be kept in " + dataDir_);
        return true;
    }

private:
    std::string QueueDir() const { return (fs::path(dataDir_) / "scores-queue").string(); }
    fs::path LeftFile() const { return fs::path(dataDir_) / "scores-left.json"; }

    // Under mutex_ (or before the thread starts): the cut is written, then the cuts it replaces go.
    void Queue(const std::string& session, const std::string& body) {
        std::vector<std::string> queued;
        for (const fs::path& f : QueueFiles(QueueDir())) queued.push_back(f.stem().string());
        const fs::path file = fs::path(QueueDir()) / (scores_wire::QueueName(++sequence_, session) + ".json");
        if (!WriteAtomically(file, body)) {
            log::Write("leaderboard: the submission could not be kept in " + QueueDir());
            return;
        }
        inQueue_.insert(session);
        for (const std::string& name : scores_wire::ReplacedBy(session, queued)) {
            std::error_code ec;
            fs::remove(fs::path(QueueDir()) / (name + ".json"), ec);
        }
    }

    // What came of sending a submission: Done when it is done with (accepted, or refused for good).
    scores_wire::Verdict SendOne(const std::string& body) {
        scores_wire::Verdict v = scores_wire::ReadRunAnswer(http_("POST", server_ + "/v1/runs", body, key_.secret));
        for (int polls = 0; v.kind == scores_wire::Verdict::Poll && polls < 300; ++polls) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) return {};
            }
            HttpAnswer a = http_("GET", server_ + v.poll, "", "");
            if (a.status != 202) v = scores_wire::ReadRunAnswer(a);
        }
        if (!v.log.empty()) log::Write(v.log);
        return v;
    }

    // Under mutex_: the queued file whose session starts from the profile of hash `profile`, if any.
    fs::path StartingAt(const std::string& profile) const {
        if (profile.empty()) return {};
        for (const fs::path& f : QueueFiles(QueueDir()))
            if (scores_wire::StartProfileHash(ReadText(f, kBodyCap)) == profile) return f;
        return {};
    }

    void Run() {
        int backoffMs = 0;
        while (true) {
            std::vector<std::function<void()>> fetches;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait_for(lock, std::chrono::milliseconds(backoffMs > 0 ? backoffMs : 2000),
                               [this] { return stop_ || !fetches_.empty() || !QueueFiles(QueueDir()).empty(); });
                if (stop_) return;
                fetches.swap(fetches_);
            }
            for (auto& f : fetches) f();
            fs::path file;
            std::string body;  // read under the lock: a longer cut may replace the file meanwhile
            {
                std::lock_guard<std::mutex> lock(mutex_);
                std::vector<fs::path> files = QueueFiles(QueueDir());
                // In order, but the session the server's chain waits for first, when it is queued.
                std::error_code ec;
                file = !next_.empty() && fs::exists(next_, ec) ? next_ : files.empty() ? fs::path() : files.front();
                next_.clear();
                bool refused = false;
                if (!file.empty()) body = ReadText(file, kBodyCap, &refused);
                if (refused) {
                    // Not a submission this client wrote: it goes, and the queue goes on.
                    fs::remove(file, ec);
                    continue;
                }
            }
            if (file.empty()) continue;
            const scores_wire::Verdict v = SendOne(body);
            if (v.kind == scores_wire::Verdict::Done) {
                std::lock_guard<std::mutex> lock(mutex_);
                std::error_code ec;
                fs::remove(file, ec);
                backoffMs = 0;
            } else {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    next_ = StartingAt(v.verifiedProfile);
                }
                if (!next_.empty() && next_ != file) {
                    backoffMs = 0;  // that one goes now
                    continue;
                }
                backoffMs = std::min(std::max(backoffMs * 2, 500), 30000);
                std::unique_lock<std::mutex> lock(mutex_);
                if (wake_.wait_for(lock, std::chrono::milliseconds(backoffMs), [this] { return stop_ || !fetches_.empty(); }) && stop_) return;
            }
        }
    }

    World& world_;
    std::string server_, board_, dataDir_;
    HttpCall http_;
    PlayerKey key_;
    sqlite3* keptDb_ = nullptr;          // the kept journals' own connection (this thread's, never the sender's)
    SqlitePreferences* store_ = nullptr;  // attached: the kept journal goes in its saves
    std::string keptSession_, keptBody_;  // the frame thread's
    fs::path next_;                       // sent before the others: the chain waits for it
    std::set<std::string> inQueue_;       // sessions a cut of which this client wrote to the queue
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    int64_t sequence_ = 0;
    std::vector<std::function<void()>> fetches_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::thread thread_;
};

}  // namespace

std::unique_ptr<ScoresClient> OpenThreadScoresClient(World& world, std::string server, std::string board, std::string dataDir,
                                                     std::string name, PlayerKey key, HttpCall http) {
    return std::make_unique<ThreadScoresClient>(world, std::move(server), std::move(board), std::move(dataDir), std::move(name),
                                                std::move(key), std::move(http));
}

std::unique_ptr<ScoresClient> OpenScoresClient(World& world, std::string server, std::string board, std::string dataDir, std::string name,
                                               PlayerKey key) {
    return OpenThreadScoresClient(world, std::move(server), std::move(board), std::move(dataDir), std::move(name), std::move(key),
                                  CurlCall);
}

}  // namespace hf
