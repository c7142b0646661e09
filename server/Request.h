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
// A display name: valid UTF-8 (else false), control characters dropped, spaces at the ends trimmed,
// at most 24 characters kept; false when nothing is left.
bool SanitizeName(std::string_view in, std::string& out);

struct RunRequest {
    std::string board, player, name, replay;
    int64_t score = 0;
};

// Parses and checks a body of POST /v1/runs; false with a reason a client can read. A SAX parse:
// nothing is allocated for nesting, and only the top-level scalar fields are kept.
bool ParseRunRequest(std::string_view body, RunRequest& out, std::string& reason);

// A Content-Type of application/json (any parameters, any case). Submissions take nothing else, so
// a page's simple cross-site POST (text/plain, form types) never reaches the store.
bool IsJsonContentType(std::string_view value);

}  // namespace hf::scores
