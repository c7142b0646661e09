#include "app/scores/ScoresWire.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "sdk/LeaderboardStandIn.h"

namespace hf {

using nlohmann::json;

namespace scores_wire {

namespace {
// A field of an answer, or the fallback when it is missing or of another type (an odd server's
// answer is shown as nothing, never thrown).
int64_t Int(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}
std::string Text(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
bool Flag(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}
}  // namespace

bool CleanName(std::string_view in, std::string& out) {
    out.clear();
    size_t chars = 0;
    for (size_t i = 0; i < in.size();) {
        auto b = static_cast<unsigned char>(in[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > in.size()) return false;
        uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
        for (size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(in[i + k]);
            if ((c >> 6) != 2) return false;
            cp = (cp << 6) | (c & 0x3f);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        bool control = cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029 ||
                       (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);  // and direction overrides
        if (!control && chars < kMaxNameChars) {
            if (!(cp == ' ' && out.empty())) {
                out.append(in.substr(i, len));
                ++chars;
            }
        }
        i += len;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return !out.empty();
}

bool PlayerIdOk(const std::string& id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string FreshPlayerId() {
    std::random_device rd;
    char id[33];
    std::snprintf(id, sizeof id, "%08x%08x%08x%08x", rd(), rd(), rd(), rd());
    return id;
}

std::string RunBody(const std::string& board, const std::string& player, const std::string& name, int64_t measure,
                    const std::string& journal) {
    return json{{"board", board}, {"player", player}, {"name", name}, {"score", measure}, {"replay", journal}}.dump();
}

std::string SessionOf(const std::string& body) {
    json j = json::parse(body, nullptr, false);
    if (!j.is_object() || !j["replay"].is_string()) return "";
    const std::string& replay = j["replay"].get_ref<const std::string&>();
    size_t at = replay.rfind("\nsession ", replay.find("\nframe "));
    if (at == std::string::npos) return "";
    at += 9;
    size_t end = replay.find('\n', at);
    std::string id = replay.substr(at, end == std::string::npos ? std::string::npos : end - at);
    bool hex = !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    return hex ? id : "";
}

std::string TopPath(const std::string& board) { return "/v1/boards/" + board + "/top?n=" + std::to_string(LeaderboardStandIn::kTopRows); }
std::string PlayerPath(const std::string& board, const std::string& player) { return "/v1/boards/" + board + "/players/" + player; }

Verdict ReadRunAnswer(const HttpAnswer& a) {
    Verdict v;
    json j = json::parse(a.body, nullptr, false);
    if (a.status == 202 && j.is_object() && j["poll"].is_string() && j["poll"].get_ref<const std::string&>().rfind("/v1/", 0) == 0) {
        v.kind = Verdict::Poll;
        v.poll = j["poll"].get<std::string>();
    } else if (a.status == 200 || a.status == 201) {
        v.kind = Verdict::Done;
        v.log = "leaderboard: verified: rank " + std::to_string(j.is_object() ? Int(j, "rank") : 0);
    } else if (a.status == 400 || a.status == 409 || a.status == 413 || a.status == 422) {
        v.kind = Verdict::Done;
        std::string why = j.is_object() ? Text(j, "reason") + Text(j, "error") : a.body.substr(0, 200);
        v.log = "leaderboard: the server refused a session: " + why;
    }
    return v;  // unreachable, busy or limited: it waits in the queue
}

Leaderboard::BoardView ReadBoard(const std::string& board, const HttpAnswer& top, const HttpAnswer& me) {
    Leaderboard::BoardView view;
    view.id = board;
    json t = json::parse(top.body, nullptr, false), m = json::parse(me.body, nullptr, false);
    auto entry = [](const json& r) {
        Leaderboard::Entry e;
        if (!r.is_object()) return e;
        e.rank = static_cast<int>(std::clamp<int64_t>(Int(r, "rank"), 0, 1 << 30));
        if (!CleanName(Text(r, "name"), e.player)) e.player.clear();
        e.score = Int(r, "score");
        e.verified = Flag(r, "verified");
        return e;
    };
    if (top.status == 200 && t.is_object() && t["scores"].is_array())
        for (const json& r : t["scores"])
            if (view.top.size() < LeaderboardStandIn::kTopRows) view.top.push_back(entry(r));
    if (me.status == 200 && m.is_object()) {
        view.hasPlayer = true;
        view.player = entry(m);
    }
    if (top.status != 200) log::Write("leaderboard: the score server did not answer (" + std::to_string(top.status) + ")");
    return view;
}

std::string QueueName(int64_t sequence, const std::string& session) {
    char name[96];
    std::snprintf(name, sizeof name, "%012lld-%s", static_cast<long long>(sequence), session.c_str());
    return name;
}

int64_t QueueSequence(std::string_view name) {
    int64_t n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::vector<std::string> ReplacedBy(const std::string& session, const std::vector<std::string>& queued) {
    std::vector<std::string> out;
    if (session.empty()) return out;
    for (const std::string& name : queued)
        if (name.ends_with("-" + session)) out.push_back(name);
    return out;
}

}  // namespace scores_wire

}  // namespace hf
