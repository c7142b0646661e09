/*
 * Checks what a client submits and turns it into plain fields, with a reason in words when a run
 * or its journal is refused. ParseRunRequest limits the body's size, streams the JSON through
 * Fields, then validates each field in turn. The other functions stand alone: one derives a player
 * id from the Authorization header, one ties a journal to a player through its seed, and one tests
 * the content type. Output arguments may be partly filled on failure, so they count only when the
 * result is true.
 */
#include "server/Request.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>

#include "app/scores/ScoresWire.h"
#include "backend/headless/InputScript.h"

namespace hf::scores {

// The extra 1u << 20 is 1048576 bytes for the other fields and for JSON escapes.
size_t MaxRunBodyBytes() { return kMaxInputScriptBytes + (1u << 20); }

bool ValidId(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdChars) return false;
    for (char c : id) {
        // Spelled-out ranges, unlike isalnum, do not depend on the locale.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// The same cleaning the game does before it sends a name.
bool SanitizeName(std::string_view in, std::string& out) { return scores_wire::CleanName(in, out); }

namespace {

// The body's top-level fields, read by a SAX parse: no tree is built, nesting deeper than
// kMaxJsonDepth stops the parse at once, and nested values are skipped rather than kept, so a body
// costs its own size (the strings it keeps) and no more.
struct Fields : nlohmann::json_sax<nlohmann::json> {
    using json = nlohmann::json;
    struct Value {
        enum class Kind { Missing, String, Integer, Other } kind = Kind::Missing;
        std::string text;
        int64_t integer = 0;
    };
    std::map<std::string, Value, std::less<>> values;
    std::string current, reason;
    int depth = 0;

    bool Put(Value v) {
        // Scalars inside nested values arrive here as well; the depth test keeps them from
        // overwriting the top-level field that contains them.
        if (depth == 1) values[current] = std::move(v);
        return true;
    }
    bool Open() {
        if (depth == 0) {
            reason = "body is not a JSON object";
            return false;
        }
        // The body itself is level 1, so three levels inside it pass and a fourth makes depth 5,
        // which stops the parse.
        if (++depth > kMaxJsonDepth) {
            reason = "body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        // Records a nested value as Other, so a required field sent as an array or object is
        // refused for its type.
        if (depth == 2) values[current] = Value{Value::Kind::Other, {}, 0};
        return true;
    }
    bool null() override { return depth == 0 ? Scalar() : Put({Value::Kind::Other, {}, 0}); }
    bool boolean(bool) override { return depth == 0 ? Scalar() : Put({Value::Kind::Other, {}, 0}); }
    bool number_integer(number_integer_t v) override { return depth == 0 ? Scalar() : Put({Value::Kind::Integer, {}, v}); }
    bool number_unsigned(number_unsigned_t v) override {
        if (depth == 0) return Scalar();
        // A larger value would turn negative in int64_t; as Other it fails the score check
        // instead.
        if (v > static_cast<number_unsigned_t>(INT64_MAX)) return Put({Value::Kind::Other, {}, 0});
        return Put({Value::Kind::Integer, {}, static_cast<int64_t>(v)});
    }
    bool number_float(number_float_t, const string_t&) override { return depth == 0 ? Scalar() : Put({Value::Kind::Other, {}, 0}); }
    bool string(string_t& v) override { return depth == 0 ? Scalar() : Put({Value::Kind::String, std::move(v), 0}); }
    bool binary(binary_t&) override { return depth == 0 ? Scalar() : Put({Value::Kind::Other, {}, 0}); }
    bool start_object(std::size_t) override {
        if (depth == 0) {
            depth = 1;
            return true;
        }
        return Open();
    }
    bool key(string_t& k) override {
        if (depth == 1) {
            // A repeated key adds no entry, so it passes even at the limit, and its last value
            // wins. The 33rd different key is refused.
            if (values.size() >= kMaxJsonFields && !values.count(k)) {
                reason = "body has more than " + std::to_string(kMaxJsonFields) + " fields";
                return false;
            }
            current = std::move(k);
        }
        return true;
    }
    bool end_object() override {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override { return Open(); }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        if (reason.empty()) reason = "body is not JSON";
        return false;
    }
    bool Scalar() {
        reason = "body is not a JSON object";
        return false;
    }
};

}  // namespace

bool PlayerOfAuthorization(std::string_view header, std::string& player) {
    constexpr std::string_view kBearer = "Bearer ";
    // The scheme must match exactly, including case and the single space; player is left untouched
    // on failure.
    if (!header.starts_with(kBearer)) return false;
    const std::string_view key = header.substr(kBearer.size());
    if (!scores_wire::SecretOk(key)) return false;
    player = scores_wire::PlayerIdOfSecret(key);
    return true;
}

bool CheckJournalOwner(const std::string& journal, const std::string& player, std::string& session, std::string& reason) {
    std::string error;
    std::optional<InputScript> script = ParseInputScript(journal, "journal", error);
    if (!script) {
        reason = "replay malformed: " + error;
        return false;
    }
    // Comes before the seed check, because the expected seed is computed from this session id.
    if (!scores_wire::SessionIdOk(script->session)) {
        reason = "replay malformed: the session id must be 32 hex digits";
        return false;
    }
    session = script->session;
    // A journal without a seed is refused like one with a wrong seed. session has already been set
    // by then.
    if (!script->seed || *script->seed != scores_wire::BoardSeed(player, session)) {
        reason = kNotThisPlayersSeed;
        return false;
    }
    return true;
}

bool ParseRunRequest(std::string_view body, RunRequest& out, std::string& reason) {
    if (body.size() > MaxRunBodyBytes()) {
        reason = "body larger than " + std::to_string(MaxRunBodyBytes()) + " bytes";
        return false;
    }
    Fields j;
    // Strict mode also refuses text after the closing brace. When a Fields handler stops the
    // parse, its own reason is reported instead of the general one.
    if (!nlohmann::json::sax_parse(body.begin(), body.end(), &j, nlohmann::json::input_format_t::json, /*strict=*/true) ||
        !j.reason.empty()) {
        reason = j.reason.empty() ? "body is not JSON" : j.reason;
        return false;
    }
    auto text = [&](const char* key, std::string& to) {
        auto it = j.values.find(key);
        if (it == j.values.end() || it->second.kind != Fields::Value::Kind::String) {
            reason = std::string("\"") + key + "\" must be a string";
            return false;
        }
        // Moves the string out to avoid copying a large replay, so each key can be read only once.
        to = std::move(it->second.text);
        return true;
    };
    std::string name;
    if (!text("board", out.board) || !text("name", name) || !text("replay", out.replay)) return false;
    const bool named = j.values.count("player") > 0;  // the player, when the body names one
    if (named && !text("player", out.player)) return false;
    if (!ValidId(out.board)) {
        reason = "\"board\" must be 1 to 64 letters, digits, '_', '.' or '-'";
        return false;
    }
    if (named && !ValidId(out.player)) {
        reason = "\"player\" must be 1 to 64 letters, digits, '_', '.' or '-'";
        return false;
    }
    if (!SanitizeName(name, out.name)) {
        reason = "\"name\" must be UTF-8 with at least one visible character";
        return false;
    }
    auto score = j.values.find("score");
    // Numbers written as 5.0 or 1e3 reach Fields as floats and are refused; 0 is accepted.
    if (score == j.values.end() || score->second.kind != Fields::Value::Kind::Integer || score->second.integer < 0) {
        reason = "\"score\" must be a whole number from 0 up";
        return false;
    }
    out.score = score->second.integer;
    // Counts the decoded replay, whereas the earlier body limit counted the JSON text with its
    // escapes.
    if (out.replay.empty() || out.replay.size() > kMaxInputScriptBytes) {
        reason = "\"replay\" must be 1 to " + std::to_string(kMaxInputScriptBytes) + " bytes";
        return false;
    }
    return true;
}

bool IsJsonContentType(std::string_view value) {
    // "Application/JSON; charset=utf-8" is cut at index 16; without a ';' find returns npos and
    // the whole value is kept.
    std::string_view media = value.substr(0, value.find(';'));
    while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.remove_suffix(1);
    while (!media.empty() && (media.front() == ' ' || media.front() == '\t')) media.remove_prefix(1);
    static constexpr std::string_view kJson = "application/json";
    // Equal lengths keep the loop's index within kJson and refuse longer types that merely start
    // the same.
    if (media.size() != kJson.size()) return false;
    for (size_t i = 0; i < media.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(media[i])) != kJson[i]) return false;
    return true;
}

}  // namespace hf::scores
