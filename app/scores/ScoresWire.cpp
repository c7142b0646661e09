/*
 * Builds and reads what passes between the score client and its server: player ids, submission
 * bodies, request paths, answers and queue file names. A submission is made by RunBody and waits
 * in a file named by QueueName; the verdict ReadRunAnswer draws from the server's answer decides
 * whether that file goes or stays. SessionOf and StartProfileHash read facts back out of a stored
 * body. JSON is parsed with exceptions off, so a malformed body becomes a value that is no object
 * and takes the fallback path.
 */
#include "app/scores/ScoresWire.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <stdexcept>
#include <vector>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <sys/random.h>
#endif

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "app/scores/Sha256.h"
#include "backend/headless/InputScript.h"
#include "sdk/LeaderboardStandIn.h"

namespace hf {

using nlohmann::json;

namespace scores_wire {

namespace {
// A field of an answer, or the fallback when it is missing or of another type (an odd server's
// answer is shown as nothing, never thrown).
int64_t Int(const json& j, const char* key) {
    // find() gives end() on a value that is not an object, so a caller need not check first. A
    // number written as 12.0 is a float and reads as 0.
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

namespace {
// Both ends belong to the range.
struct Range {
    uint32_t from, to;
};
bool In(const Range* ranges, size_t n, uint32_t cp) {
    for (size_t i = 0; i < n; ++i)
        if (cp >= ranges[i].from && cp <= ranges[i].to) return true;
    return false;
}
// Unicode's format characters (general category Cf).
constexpr Range kFormat[] = {{0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
                             {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E},
                             {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD},
                             {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
                             {0xE0020, 0xE007F}};
// Marks that draw on the character before them (the combining blocks and the scripts' common
// non-spacing marks), and the variation selectors, which draw nothing of their own.
constexpr Range kMarks[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
                            {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
                            {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711},
                            {0x0730, 0x074A}, {0x0900, 0x0903}, {0x093A, 0x093C}, {0x093E, 0x094F}, {0x0951, 0x0957},
                            {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x180B, 0x180D}, {0x180F, 0x180F},
                            {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0x302A, 0x302F}, {0x3099, 0x309A},
                            {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0x1D165, 0x1D169}, {0x1D16D, 0x1D172}, {0xE0100, 0xE01EF}};
// What shows as empty space: the spaces, and the fillers that draw nothing.
constexpr Range kBlank[] = {{0x0020, 0x0020}, {0x00A0, 0x00A0}, {0x115F, 0x1160}, {0x1680, 0x1680}, {0x2000, 0x200A},
                            {0x202F, 0x202F}, {0x205F, 0x205F}, {0x2800, 0x2800}, {0x3000, 0x3000}, {0x3164, 0x3164},
                            {0xFFA0, 0xFFA0}};
// Takes the table's length from its type, so a range added to a table is searched without a count
// to update.
template <size_t N>
bool In(const Range (&ranges)[N], uint32_t cp) {
    return In(ranges, N, cp);
}
}  // namespace

// Decodes `in` as UTF-8 one character at a time and copies the kept ones to `out`, at most
// kMaxNameChars of them, counted as code points and not bytes. Malformed bytes give false at once
// and may leave a partial name in `out`, which is why ReadBoard clears it. `in` must not be a view
// of `out`, which is emptied first.
bool CleanName(std::string_view in, std::string& out) {
    out.clear();
    size_t chars = 0, end = 0;  // end: past the last character that is not blank
    bool visible = false, lastBlank = true;  // lastBlank: no character kept yet, or a blank last
    for (size_t i = 0; i < in.size();) {
        auto b = static_cast<unsigned char>(in[i]);
        // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte matches no pattern and gets 0.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > in.size()) return false;
        uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
        for (size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(in[i + k]);
            if ((c >> 6) != 2) return false;
            // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes (0x03 << 6) |
            // 0x29 = 0xE9.
            cp = (cp << 6) | (c & 0x3f);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by length, so C0 80, which decodes to 0 in two bytes, falls below 0x80
        // and is refused.
        if (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        const bool control = cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029;
        const bool mark = In(kMarks, cp);
        const bool blank = In(kBlank, cp);
        // A mark at the start, or after a space, has no letter of its own to sit on.
        const bool loneMark = mark && lastBlank;
        const bool kept = !control && !In(kFormat, cp) && !loneMark && !(blank && out.empty());
        // Past the limit the loop still runs, so malformed bytes in the tail refuse the name too.
        if (kept && chars < kMaxNameChars) {
            out.append(in.substr(i, len));
            ++chars;
            if (!mark && !blank) visible = true;
            // A blank is appended but does not move `end`; it survives only if something that is
            // not blank is kept after it.
            if (!blank) end = out.size();
            lastBlank = blank;
        }
        i += len;
    }
    out.resize(end);  // spaces at the end go
    if (!visible) out.clear();
    return !out.empty();
}

// Takes upper-case digits too, unlike the checks built on LowerHex. The cast matters: isxdigit is
// undefined for a negative char.
bool PlayerIdOk(const std::string& id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

namespace {
bool LowerHex(std::string_view s, size_t n) {
    return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
}  // namespace

bool SecretOk(std::string_view secret) { return LowerHex(secret, 64); }
// Hashes the secret's text, not the bytes its digits stand for, and keeps the first 32 digits (128
// bits). LoadPlayerKey derives the id again this way to check that a stored key and id belong
// together.
std::string PlayerIdOfSecret(std::string_view secret) { return Sha256Hex(secret).substr(0, 32); }
bool SessionIdOk(std::string_view session) { return LowerHex(session, 32); }

// The same player and session give the same seed. The space keeps the two apart: "ab" with "c" and
// "a" with "bc" hash different texts.
uint64_t BoardSeed(std::string_view player, std::string_view session) {
    std::string text;
    text.append(player).append(" ").append(session);
    const Sha256Digest d = Sha256(text);
    uint64_t seed = 0;
    // The digest's first eight bytes, the first one highest, whatever the machine's byte order. A
    // seed of 0 is never returned; 1 takes its place.
    for (int i = 0; i < 8; ++i) seed = (seed << 8) | d[static_cast<size_t>(i)];
    return seed == 0 ? 1 : seed;
}

std::string ProfileHash(std::string_view profileText) { return Sha256Hex(profileText); }

// Hash of the profile the body's journal starts from, or "" when the body, the journal or its
// profile cannot be read. The client compares it with a verdict's verifiedProfile to pick which
// queued session to send first.
std::string StartProfileHash(const std::string& body) {
    json j = json::parse(body, nullptr, false);
    // The object test comes first because [] with a key fails on other types; on an object a
    // missing key gives null, which is no string.
    if (!j.is_object() || !j["replay"].is_string()) return "";
    std::string error;
    std::optional<InputScript> script = ParseInputScript(j["replay"].get_ref<const std::string&>(), "journal", error);
    if (!script || !script->profile) return "";
    // The profile is formatted anew from its parsed form, so the hash follows FormatProfile's text
    // and not the journal's own spelling of it.
    return ProfileHash(FormatProfile(*script->profile));
}

#ifdef __EMSCRIPTEN__
// subarray is a view of the program's memory, so the browser writes straight into `out`.
EM_JS(void, hf_random_bytes, (uint8_t* out, int n), { crypto.getRandomValues(HEAPU8.subarray(out, out + n)); });
std::string RandomHex(size_t bytes) {
    std::vector<uint8_t> buf(bytes);
    hf_random_bytes(buf.data(), static_cast<int>(bytes));
    return HexOf(buf.data(), buf.size());
}
#else
std::string RandomHex(size_t bytes) {
    std::vector<uint8_t> buf(bytes);
    size_t got = 0;
    // getrandom may return fewer bytes than asked, or be interrupted by a signal; the loop asks
    // for the rest. Another error throws, so no half-filled buffer becomes a key.
    while (got < bytes) {
        const ssize_t n = getrandom(buf.data() + got, bytes - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
        else if (errno != EINTR) throw std::runtime_error("the system's random generator failed");
    }
    return HexOf(buf.data(), buf.size());
}
#endif

// The journal goes in whole as the string "replay", the field SessionOf and StartProfileHash read
// back. dump() throws on text that is not UTF-8, so the name should have been through CleanName.
std::string RunBody(const std::string& board, const std::string& player, const std::string& name, int64_t measure,
                    const std::string& journal) {
    return json{{"board", board}, {"player", player}, {"name", name}, {"score", measure}, {"replay", journal}}.dump();
}

std::string SessionOf(const std::string& body) {
    json j = json::parse(body, nullptr, false);
    if (!j.is_object() || !j["replay"].is_string()) return "";
    const std::string& replay = j["replay"].get_ref<const std::string&>();
    // Looks backwards from the first frame line, so text after the frames begin cannot pass for
    // the header. Without a frame line the whole journal is searched.
    size_t at = replay.rfind("\nsession ", replay.find("\nframe "));
    if (at == std::string::npos) return "";
    // Nine is the length of "\nsession ", the line break included.
    at += 9;
    size_t end = replay.find('\n', at);
    std::string id = replay.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The id becomes part of a queue file's name: hex digits keep separators out of it, and 64 at
    // most fits QueueName's buffer.
    bool hex = !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    return hex ? id : "";
}

std::string TopPath(const std::string& board) { return "/v1/boards/" + board + "/top?n=" + std::to_string(LeaderboardStandIn::kTopRows); }
std::string PlayerPath(const std::string& board, const std::string& player) { return "/v1/boards/" + board + "/players/" + player; }

// Sorts an answer into three outcomes for the client: Done removes the queued file, Poll asks
// again at the given path, and a verdict left at its initial kind keeps the file for a later try.
Verdict ReadRunAnswer(const HttpAnswer& a) {
    Verdict v;
    json j = json::parse(a.body, nullptr, false);
    // The client appends this path to the server's address, hence the required "/v1/" start. A 202
    // without a usable path falls to the last branch and is sent again later.
    if (a.status == 202 && j.is_object() && j["poll"].is_string() && j["poll"].get_ref<const std::string&>().rfind("/v1/", 0) == 0) {
        v.kind = Verdict::Poll;
        v.poll = j["poll"].get<std::string>();
    } else if (a.status == 200 || a.status == 201) {
        v.kind = Verdict::Done;
        // The status alone settles acceptance; an unreadable body only makes the logged rank 0.
        v.log = "leaderboard: verified: rank " + std::to_string(j.is_object() ? Int(j, "rank") : 0);
    } else if (a.status == 422 && j.is_object() && Flag(j, "chain")) {
        // Not where the player's chain stands: it fits once the session before it is in.
        v.verifiedProfile = Text(j, "verifiedProfile");
        v.log = "leaderboard: the server waits for an earlier session first: " + Text(j, "reason");
    } else if (a.status == 422) {
        // A verdict about the journal itself: sending it again changes nothing.
        v.kind = Verdict::Done;
        // An absent field reads as "", so joining the two shows whichever the server sent. A body
        // that is no JSON object is cut to 200 bytes for the log.
        std::string why = j.is_object() ? Text(j, "reason") + Text(j, "error") : a.body.substr(0, 200);
        v.log = "leaderboard: the server refused a session: " + why;
    } else if (a.status != 0) {
        // Status 0, no answer at all, skips this branch and is retried without a log line.
        std::string why = j.is_object() ? Text(j, "error") : std::string();
        v.log = "leaderboard: the server did not take a session now (" + std::to_string(a.status) + (why.empty() ? "" : ": " + why) +
                "); it is sent again later";
    }
    return v;  // unreachable, busy, limited or refused for now: it waits in the queue
}

// The two answers are read independently: the top rows can show without the player's row, and the
// other way round. An answer other than 200 leaves its part of the view empty.
Leaderboard::BoardView ReadBoard(const std::string& board, const HttpAnswer& top, const HttpAnswer& me) {
    Leaderboard::BoardView view;
    view.id = board;
    json t = json::parse(top.body, nullptr, false), m = json::parse(me.body, nullptr, false);
    auto entry = [](const json& r) {
        Leaderboard::Entry e;
        if (!r.is_object()) return e;
        // Clamped while still 64 bits wide, so a huge rank cannot wrap when narrowed to int.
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
    // Zero-padded to twelve digits so that sorting by name is sorting by number: 000000000009
    // comes before 000000000010, where a bare 10 would come before 9.
    std::snprintf(name, sizeof name, "%012lld-%s", static_cast<long long>(sequence), session.c_str());
    return name;
}

// Reads the leading digits and stops at the first other character: "000000000012-ab.json" gives
// 12. A name with no leading digit gives 0. At start-up the client continues from the highest
// number found.
int64_t QueueSequence(std::string_view name) {
    int64_t n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Picks the queued names, given without ".json", that belong to `session`. The client lists them
// before writing the new cut, so that cut is not among those removed.
std::vector<std::string> ReplacedBy(const std::string& session, const std::vector<std::string>& queued) {
    std::vector<std::string> out;
    // An empty session would search for a bare "-" ending, which names no session.
    if (session.empty()) return out;
    for (const std::string& name : queued)
        if (name.ends_with("-" + session)) out.push_back(name);
    return out;
}

}  // namespace scores_wire

}  // namespace hf
