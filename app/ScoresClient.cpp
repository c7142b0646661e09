#include "app/ScoresClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/core/Json.h"
#include "engine/core/Log.h"

namespace hf {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// libcurl's write callback: returning less than it was given makes the transfer fail, so an
// oversized answer reaches the caller as status 0. The size is tested before appending, so the
// body can pass 4 MiB by one chunk.
size_t Collect(char* data, size_t size, size_t count, void* out) {
    auto* body = static_cast<std::string*>(out);
    if (body->size() > (4u << 20)) return 0;  // a board is small; anything this big is not one
    body->append(data, size * count);
    return size * count;
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written whole or not at all: a crash leaves the old file or the new one.
bool WriteAtomically(const fs::path& path, const std::string& text) {
    fs::path tmp = path;
    tmp += ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
    // fclose comes first in the condition so that the file is closed even after a failed write.
    // Its result counts too, since buffered data may fail only here, and the rename must not put a
    // partial file in place.
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) fs::rename(tmp, path, ec);
    return ok && !ec;
}

std::string FreshPlayerId() {
    std::random_device rd;
    // Four 32-bit values of eight digits each make 32 characters, plus the terminator. The
    // constructor accepts a stored id only at that length.
    char id[33];
    std::snprintf(id, sizeof id, "%08x%08x%08x%08x", rd(), rd(), rd(), rd());
    return id;
}

// Queue files: "<sequence>-<session>.json", sent in sequence order.
std::vector<fs::path> QueueFiles(const std::string& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    // A file still being written ends in ".json.tmp", so its extension is ".tmp" and it is not
    // picked up.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// One blocking exchange. The status stays 0 when no complete answer came, which SendOne takes as a
// reason to try again later.
HttpAnswer CurlCall(const std::string& method, const std::string& url, const std::string& body) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (!curl) return answer;
    std::string got;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which matters because this runs on a
    // worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 15000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (method == "POST") {
        // libcurl does not copy these bytes; `body` has to stay alive until the transfer is over,
        // as it does here.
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

ScoresClient::ScoresClient(World& world, std::string server, std::string board, std::string dataDir, std::string name, HttpCall http)
    : world_(world), server_(std::move(server)), board_(std::move(board)), dataDir_(std::move(dataDir)), http_(std::move(http)) {
    // curl_global_init must come before other libcurl use and is wanted once per process, however
    // many clients are made.
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    while (!server_.empty() && server_.back() == '/') server_.pop_back();
    std::error_code ec;
    fs::create_directories(QueueDir(), ec);
    // The player's id and name, outside the preference store: they are not part of the verified profile.
    const fs::path file = fs::path(dataDir_) / "scores-player.txt";
    // A missing file reads as empty text, which fails the id check below and leads to a fresh id.
    std::istringstream stored(ReadText(file));
    std::getline(stored, player_);
    std::string storedName;
    std::getline(stored, storedName);
    bool idOk = player_.size() == 32 && std::all_of(player_.begin(), player_.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!idOk) player_ = FreshPlayerId();
    name_ = !name.empty() ? name : !storedName.empty() ? storedName : "Player " + player_.substr(0, 4);
    if (!idOk || name_ != storedName) WriteAtomically(file, player_ + "\n" + name_ + "\n");
    // atoll stops at the dash, so "000000000007-abc.json" gives 7 and the next submission becomes
    // 8, behind what an earlier run left.
    for (const fs::path& f : QueueFiles(QueueDir())) sequence_ = std::max<int64_t>(sequence_, std::atoll(f.filename().c_str()));
    // Started last, because Run uses the members set up above.
    thread_ = std::thread([this] { Run(); });
}

ScoresClient::~ScoresClient() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        *alive_ = false;
    }
    wake_.notify_all();
    // Waits for the worker, including an HTTP exchange already under way; the members it uses must
    // not go before it ends.
    thread_.join();
}

std::string ScoresClient::QueueDir() const { return (fs::path(dataDir_) / "scores-queue").string(); }

size_t ScoresClient::Queued() const { return QueueFiles(QueueDir()).size(); }

void ScoresClient::Submit(const std::string& session, const std::string& journal, int64_t measure) {
    json body = {{"board", board_}, {"player", player_}, {"name", name_}, {"score", measure}, {"replay", journal}};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A shorter cut of this session still waiting says less than this one.
        for (const fs::path& f : QueueFiles(QueueDir()))
            if (!session.empty() && f.stem().string().ends_with("-" + session)) {
                std::error_code ec;
                fs::remove(f, ec);
            }
        char name[96];
        // The zero padding makes the order of the names the order of the numbers: unpadded, "10-"
        // would sort before "9-".
        std::snprintf(name, sizeof name, "%012lld-%s.json", static_cast<long long>(++sequence_), session.c_str());
        if (!WriteAtomically(fs::path(QueueDir()) / name, body.dump()))
            log::Write("leaderboard: the submission could not be kept in " + QueueDir());
    }
    wake_.notify_all();
}

bool ScoresClient::Flush(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    wake_.notify_all();
    while (std::chrono::steady_clock::now() < until) {
        if (Queued() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Queued() == 0;
}

void ScoresClient::FetchBoard(std::function<void(Leaderboard::BoardView)> done) {
    // Weak, so a callback still waiting in the World after this client is gone finds nothing to
    // lock and does not call `done`.
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    auto fetch = [this, done = std::move(done), alive] {
        Leaderboard::BoardView view;
        view.id = board_;
        HttpAnswer top = http_("GET", server_ + "/v1/boards/" + board_ + "/top?n=" + std::to_string(LeaderboardStandIn::kTopRows), "");
        HttpAnswer me = http_("GET", server_ + "/v1/boards/" + board_ + "/players/" + player_, "");
        // With exceptions turned off, text that is not JSON gives a discarded value, which the
        // is_object tests below turn away.
        json t = json::parse(top.body, nullptr, false), m = json::parse(me.body, nullptr, false);
        auto entry = [](const json& r) {
            Leaderboard::Entry e;
            e.rank = r.value("rank", 0);
            e.player = r.value("name", std::string());
            e.score = r.value("score", int64_t{0});
            e.verified = r.value("verified", false);
            return e;
        };
        if (top.status == 200 && t.is_object() && t["scores"].is_array())
            for (const json& r : t["scores"]) view.top.push_back(entry(r));
        if (me.status == 200 && m.is_object()) {
            view.hasPlayer = true;
            view.player = entry(m);
        }
        if (top.status != 200) log::Write("leaderboard: the score server did not answer (" + std::to_string(top.status) + ")");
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

// True when the file is done with (sent, or refused for good); false to try again later.
bool ScoresClient::SendOne(const std::string& path) {
    const std::string body = ReadText(path);
    HttpAnswer a = http_("POST", server_ + "/v1/runs", body);
    json j = json::parse(a.body, nullptr, false);
    // A 202 means the server is still working. Up to 300 polls, 200 ms apart, allow about a minute
    // plus the time of the requests; a run still pending then stays queued. `j` is not replaced
    // while the answer is 202, so the first poll path is used throughout.
    for (int polls = 0; a.status == 202 && polls < 300 && j.is_object() && j["poll"].is_string(); ++polls) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Waiting on the condition rather than sleeping lets the destructor cut the polling
            // short; the file stays for the next start.
            if (wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) return false;
        }
        a = http_("GET", server_ + j["poll"].get<std::string>(), "");
        if (a.status != 202) j = json::parse(a.body, nullptr, false);
    }
    if (a.status == 200 || a.status == 201) {
        log::Write("leaderboard: verified: rank " + std::to_string(j.is_object() ? j.value("rank", 0) : 0));
        return true;
    }
    if (a.status == 400 || a.status == 409 || a.status == 413 || a.status == 422) {
        log::Write("leaderboard: the server refused a session: " + (j.is_object() ? j.value("reason", j.value("error", std::string())) : a.body));
        return true;
    }
    return false;  // unreachable, busy or limited: it waits in the queue
}

void ScoresClient::Run() {
    int backoffMs = 0;
    while (true) {
        std::vector<std::function<void()>> fetches;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The condition is checked before any waiting, so files already queued are handled at
            // once.
            wake_.wait_for(lock, std::chrono::milliseconds(backoffMs > 0 ? backoffMs : 2000),
                           [this] { return stop_ || !fetches_.empty() || (!QueueFiles(QueueDir()).empty() && true); });
            if (stop_) return;
            // Taken out under the lock and run without it, so the frame thread can queue more
            // while the requests are under way.
            fetches.swap(fetches_);
        }
        for (auto& f : fetches) f();
        std::vector<fs::path> files = QueueFiles(QueueDir());
        if (files.empty()) continue;
        // One file per round, so waiting fetches get their turn between submissions. A file that
        // fails stays at the front, and later ones wait behind it.
        if (SendOne(files.front().string())) {
            std::lock_guard<std::mutex> lock(mutex_);
            std::error_code ec;
            fs::remove(files.front(), ec);
            backoffMs = 0;
        } else {
            // Successive failures wait 500, 1000, 2000 ms and so on, doubling up to 30 seconds; a
            // file that is done with resets this to 0.
            backoffMs = std::min(std::max(backoffMs * 2, 500), 30000);
            std::unique_lock<std::mutex> lock(mutex_);
            // A fetch ends the pause early so that an opened board need not wait it out; a new
            // submission does not.
            if (wake_.wait_for(lock, std::chrono::milliseconds(backoffMs), [this] { return stop_ || !fetches_.empty(); }) && stop_) return;
        }
    }
}

void ServerLeaderboard::ShowLeaderboards() {
    LeaderboardStandIn::ShowLeaderboards();
    Fetch();
}

void ServerLeaderboard::ShowLeaderboard(const std::string& boardId) {
    LeaderboardStandIn::ShowLeaderboard(boardId);
    Fetch();
}

void ServerLeaderboard::Fetch() {
    // Runs when the World gets to the posted answer, not during this call, so the screen is open
    // before its rows arrive.
    client_.FetchBoard([this](Leaderboard::BoardView view) {
        std::lock_guard<std::mutex> lock(viewMutex_);
        fetched_ = std::move(view);
        haveFetched_ = true;
        ++revision_;
    });
}

Leaderboard::ScreenView ServerLeaderboard::ShownScreen() const {
    ScreenView view = LeaderboardStandIn::ShownScreen();
    if (!view.open) return view;
    std::lock_guard<std::mutex> lock(viewMutex_);
    view.allBoards = false;
    view.boards.clear();
    BoardView board;
    board.id = board_;
    // Rows from an earlier fetch stay up until newer ones replace them; before the first answer
    // the board has its id and no rows.
    view.boards.push_back(haveFetched_ ? fetched_ : board);  // no rival is made up while the rows come
    view.revision = revision_;
    return view;
}

}  // namespace hf
