#pragma once
// What a client sends, checked before anything reaches Redis: ids, names, sizes and the JSON's shape.
#include <cstdint>
#include <string>
#include <string_view>

namespace hf::scores {

// The largest body POST /v1/runs takes: the replay reader's bound, plus room for the JSON around it.
size_t MaxRunBodyBytes();
inline constexpr size_t kMaxNameChars = 24;
inline constexpr size_t kMaxIdChars = 64;
// The body is one flat object; a little nesting is skipped (for fields a later client may add), more
// stops the parse before it allocates anything for it.
inline constexpr int kMaxJsonDepth = 4;
inline constexpr size_t kMaxJsonFields = 32;

// A board or player id: 1 to 64 letters, digits, '_', '.' or '-'.
bool ValidId(std::string_view id);
// A display name as the game cleans it (scores_wire::CleanName); false when no visible character is left.
bool SanitizeName(std::string_view in, std::string& out);

// The player a request's Authorization header proves: "Bearer " and the player's key (64 lower-case
// hex digits); the id is derived from the key (scores_wire::PlayerIdOfSecret). False when the header
// is missing or is not such a key. The key itself goes no further than this function.
bool PlayerOfAuthorization(std::string_view header, std::string& player);

struct RunRequest {
    std::string board, player, name, replay;  // player: as the body names it, "" when it does not
    int64_t score = 0;
};

// Parses and checks a body of POST /v1/runs; false with a reason a client can read. A SAX parse:
// nothing is allocated for nesting, and only the top-level scalar fields are kept.
bool ParseRunRequest(std::string_view body, RunRequest& out, std::string& reason);

// A journal's binding to its player: a session id of 32 hex digits, and the seed derived from the
// player's id and that session (scores_wire::BoardSeed). False with the reason when the journal
// cannot be read ("replay malformed: ...") or is not bound to `player` ("seed is not this player's").
bool CheckJournalOwner(const std::string& journal, const std::string& player, std::string& session, std::string& reason);
inline constexpr const char* kNotThisPlayersSeed = "seed is not this player's";

// A Content-Type of application/json (any parameters, any case). Submissions take nothing else, so
// a page's simple cross-site POST (text/plain, form types) never reaches the store.
bool IsJsonContentType(std::string_view value);

}  // namespace hf::scores
