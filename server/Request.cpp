#include "server/Request.h"

#include <nlohmann/json.hpp>

#include "app/scores/ScoresWire.h"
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
    if (!text("board", out.board) || !text("player", out.player) || !text("name", name) || !text("replay", out.replay))
        return false;
    if (!ValidId(out.board)) {
        reason = "\"board\" must be 1 to 64 letters, digits, '_', '.' or '-'";
        return false;
    }
    if (!ValidId(out.player)) {
        reason = "\"player\" must be 1 to 64 letters, digits, '_', '.' or '-'";
        return false;
    }
    if (!SanitizeName(name, out.name)) {
        reason = "\"name\" must be UTF-8 with at least one printable character";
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
