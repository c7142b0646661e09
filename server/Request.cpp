#include "server/Request.h"

#include <nlohmann/json.hpp>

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

bool SanitizeName(std::string_view in, std::string& out) {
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
