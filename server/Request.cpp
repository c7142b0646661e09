#include "server/Request.h"

#include <nlohmann/json.hpp>

#include "app/ScoresClient.h"
#include "backend/headless/InputScript.h"

namespace hf::scores {

size_t MaxRunBodyBytes() { return kMaxInputScriptBytes + (1u << 20); }

bool ValidId(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdChars) return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// The same cleaning the game does before it sends a name.
bool SanitizeName(std::string_view in, std::string& out) { return scores_wire::CleanName(in, out); }

bool PlayerOfAuthorization(std::string_view header, std::string& player) {
    constexpr std::string_view kBearer = "Bearer ";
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
    if (!scores_wire::SessionIdOk(script->session)) {
        reason = "replay malformed: the session id must be 32 hex digits";
        return false;
    }
    session = script->session;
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
    nlohmann::json j = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        reason = "body is not JSON";
        return false;
    }
    if (!j.is_object()) {
        reason = "body is not a JSON object";
        return false;
    }
    auto text = [&](const char* key, std::string& to) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) {
            reason = std::string("\"") + key + "\" must be a string";
            return false;
        }
        to = it->get<std::string>();
        return true;
    };
    std::string name;
    if (!text("board", out.board) || !text("name", name) || !text("replay", out.replay)) return false;
    if (j.contains("player") && !text("player", out.player)) return false;
    if (!ValidId(out.board)) {
        reason = "\"board\" must be 1 to 64 letters, digits, '_', '.' or '-'";
        return false;
    }
    if (j.contains("player") && !ValidId(out.player)) {
        reason = "\"player\" must be 1 to 64 letters, digits, '_', '.' or '-'";
        return false;
    }
    if (!SanitizeName(name, out.name)) {
        reason = "\"name\" must be UTF-8 with at least one visible character";
        return false;
    }
    auto score = j.find("score");
    if (score == j.end() || !score->is_number_integer() || score->get<int64_t>() < 0) {
        reason = "\"score\" must be a whole number from 0 up";
        return false;
    }
    out.score = score->get<int64_t>();
    if (out.replay.empty() || out.replay.size() > kMaxInputScriptBytes) {
        reason = "\"replay\" must be 1 to " + std::to_string(kMaxInputScriptBytes) + " bytes";
        return false;
    }
    return true;
}

}  // namespace hf::scores
