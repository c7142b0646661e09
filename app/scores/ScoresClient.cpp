#include "app/scores/ScoresClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <condition_variable>
#include <atomic>
#include <sstream>

#include "engine/core/FileRead.h"
#include "engine/core/FileWrite.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"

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

HttpAnswer CurlCall(const std::string& method, const std::string& url, const std::string& body) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (!curl) return answer;
    std::string got;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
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

// Sends from a thread of its own, so that no frame waits for the network; the queue is files in
// "<data>/scores-queue/", "<sequence>-<session>.json", sent in sequence order; the kept journal of a
// session that did not end is "<data>/scores-left.json".
class ThreadScoresClient : public ScoresClient {
public:
    ThreadScoresClient(World& world, std::string server, std::string board, std::string dataDir, std::string name, HttpCall http)
        : world_(world), server_(std::move(server)), board_(std::move(board)), dataDir_(std::move(dataDir)), http_(std::move(http)) {
        static std::once_flag curlReady;
        std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        while (!server_.empty() && server_.back() == '/') server_.pop_back();
        std::error_code ec;
        fs::create_directories(QueueDir(), ec);
        // The player's id and name, outside the preference store: they are not part of the verified profile.
        const fs::path file = fs::path(dataDir_) / "scores-player.txt";
        std::istringstream stored(ReadText(file, kPlayerFileCap));
        std::getline(stored, player_);
        std::string storedName, clean;
        std::getline(stored, storedName);
        bool idOk = scores_wire::PlayerIdOk(player_);
        if (!idOk) player_ = scores_wire::FreshPlayerId();
        if (!scores_wire::CleanName(name, clean) && !scores_wire::CleanName(storedName, clean)) clean = "Player " + player_.substr(0, 4);
        name_ = clean;
        if (!idOk || name_ != storedName) WriteAtomically(file, player_ + "\n" + name_ + "\n");
        for (const fs::path& f : QueueFiles(QueueDir())) sequence_ = std::max(sequence_, scores_wire::QueueSequence(f.filename().string()));
        // A session that did not reach its end: its kept journal goes first.
        const fs::path left = LeftFile();
        if (fs::exists(left, ec)) {
            const std::string body = ReadText(left, kBodyCap);
            if (!scores_wire::SessionOf(body).empty()) {
                Queue(scores_wire::SessionOf(body), body);
                log::Write("leaderboard: the last session did not reach its end; it is sent as it stood at its last save");
            }
            fs::remove(left, ec);
        }
        thread_ = std::thread([this] { Run(); });
    }

    ~ThreadScoresClient() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            *alive_ = false;
        }
        wake_.notify_all();
        thread_.join();
    }

    void Submit(const std::string& session, const std::string& journal, int64_t measure) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Queue(session, scores_wire::RunBody(board_, player_, name_, measure, journal));
            std::error_code ec;
            fs::remove(LeftFile(), ec);  // this cut says at least as much
        }
        wake_.notify_all();
    }

    void Keep(const std::string&, const std::string& journal, int64_t measure) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!WriteAtomically(LeftFile(), scores_wire::RunBody(board_, player_, name_, measure, journal)))
            log::Write("leaderboard: the session's journal could not be kept in " + dataDir_);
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
            HttpAnswer top = http_("GET", server_ + scores_wire::TopPath(board_), "");
            HttpAnswer me = http_("GET", server_ + scores_wire::PlayerPath(board_, player_), "");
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
        if (!WriteAtomically(fs::path(dataDir_) / "scores-player.txt", player_ + "\n" + name_ + "\n"))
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
        for (const std::string& name : scores_wire::ReplacedBy(session, queued)) {
            std::error_code ec;
            fs::remove(fs::path(QueueDir()) / (name + ".json"), ec);
        }
    }

    // True when the submission is done with (sent, or refused for good); false to try again later.
    bool SendOne(const std::string& body) {
        scores_wire::Verdict v = scores_wire::ReadRunAnswer(http_("POST", server_ + "/v1/runs", body));
        for (int polls = 0; v.kind == scores_wire::Verdict::Poll && polls < 300; ++polls) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) return false;
            }
            HttpAnswer a = http_("GET", server_ + v.poll, "");
            if (a.status != 202) v = scores_wire::ReadRunAnswer(a);
        }
        if (!v.log.empty()) log::Write(v.log);
        return v.kind == scores_wire::Verdict::Done;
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
            std::vector<fs::path> files;
            std::string body;  // read under the lock: a longer cut may replace the file meanwhile
            {
                std::lock_guard<std::mutex> lock(mutex_);
                files = QueueFiles(QueueDir());
                bool refused = false;
                if (!files.empty()) body = ReadText(files.front(), kBodyCap, &refused);
                if (refused) {
                    // Not a submission this client wrote: it goes, and the queue goes on.
                    std::error_code ec;
                    fs::remove(files.front(), ec);
                    continue;
                }
            }
            if (files.empty()) continue;
            if (SendOne(body)) {
                std::lock_guard<std::mutex> lock(mutex_);
                std::error_code ec;
                fs::remove(files.front(), ec);
                backoffMs = 0;
            } else {
                backoffMs = std::min(std::max(backoffMs * 2, 500), 30000);
                std::unique_lock<std::mutex> lock(mutex_);
                if (wake_.wait_for(lock, std::chrono::milliseconds(backoffMs), [this] { return stop_ || !fetches_.empty(); }) && stop_) return;
            }
        }
    }

    World& world_;
    std::string server_, board_, dataDir_;
    HttpCall http_;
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
                                                     std::string name, HttpCall http) {
    return std::make_unique<ThreadScoresClient>(world, std::move(server), std::move(board), std::move(dataDir), std::move(name),
                                                std::move(http));
}

std::unique_ptr<ScoresClient> OpenScoresClient(World& world, std::string server, std::string board, std::string dataDir, std::string name) {
    return OpenThreadScoresClient(world, std::move(server), std::move(board), std::move(dataDir), std::move(name), CurlCall);
}

}  // namespace hf
