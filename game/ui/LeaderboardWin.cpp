/*
 * Draws the leaderboard window from the state the leaderboard service keeps. Update polls that
 * state and shows, refills or hides the window to match, with filledRevision_ remembering which
 * revision is drawn. Fill first hides the rows and then turns on those it has data for, either as
 * a list of boards or as one board's top ranks with the player's own row beneath. Close has to
 * tell the service as well as hide the window.
 */
#include "game/ui/LeaderboardWin.h"

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Leaderboard.h"
#include "engine/platform/Services.h"
#include "engine/ui/Format.h"

namespace hf {

namespace {
constexpr Color kPlayerColor{1.0f, 0.83f, 0.3f, 1};
constexpr Color kRowColor{1, 1, 1, 1};

// A null row is ignored, so callers can pass a missing or unwanted row untested; a missing child
// column is skipped while the others are still written.
void SetRow(GameObject* row, const std::string& rank, const std::string& name, const std::string& score, Color c) {
    if (!row) return;
    row->SetActive(true);
    auto set = [row, c](const char* child, const std::string& text) {
        if (Transform* t = row->transform().Find(child))
            if (Text* tx = t->GetComponent<Text>()) {
                tx->text = text;
                tx->color = c;
            }
    };
    set("Rank", rank);
    set("Name", name);
    set("Score", score);
}
// A score the server proved by replaying its run carries a check mark.
std::string Shown(const Leaderboard::Entry& e) { return e.verified ? e.player + " \u2713" : e.player; }
// The column heads: the header's children named as a row's, over the rows' own columns; the
// header text is its "Name" column.
void SetHeader(const Ref<Text>& name, const std::string& rank, const std::string& player, const std::string& score) {
    // The text's parent is the header row, where SetRow can find the columns by name. The text's
    // own colour is passed along because SetRow recolours each column it writes.
    Text* t = name.Get();
    Transform* header = t ? t->transform().Parent() : nullptr;
    if (!header) return;
    SetRow(&header->gameObject(), rank, player, score, t->color);
}
}  // namespace

void LeaderboardWin::Start() {
    if (Button* b = Btn_Close.Get()) b->onClick.AddListener([this] { Close(); });
}

void LeaderboardWin::Update() {
    GameObject* window = g_Window.Get();
    if (!window) return;
    const Leaderboard::ScreenView view = Platform(world()).Get<Leaderboard>().ShownScreen();
    const bool open = view.open;
    if (open && !window->activeSelf()) {
        // Filled before it is shown, so the window doesn't come up with the rows of its last
        // opening.
        Fill();
        window->SetActive(true);
    } else if (open && view.revision != filledRevision_) {
        Fill();  // the rows arrived
    } else if (!open && window->activeSelf()) {
        window->SetActive(false);
    }
}

void LeaderboardWin::Close() {
    // Hiding the window alone would not last: while the service still reports the screen open,
    // Update shows it again.
    Platform(world()).Get<Leaderboard>().CloseScreen();
    if (GameObject* window = g_Window.Get()) window->SetActive(false);
}

std::string LeaderboardWin::BoardName(const std::string& id) const {
    return id == world().Setting("leaderboardId") ? "TOTAL DAMAGE" : id;
}

void LeaderboardWin::Fill() {
    const Leaderboard::ScreenView view = Platform(world()).Get<Leaderboard>().ShownScreen();
    filledRevision_ = view.revision;
    for (const Ref<GameObject>& r : g_Rows)
        if (GameObject* g = r.Get()) g->SetActive(false);
    if (GameObject* g = g_PlayerRow.Get()) g->SetActive(false);

    if (view.allBoards) {
        if (Text* t = text_Title.Get()) t->text = "LEADERBOARDS";
        SetHeader(text_Header, "", "BOARD", "YOUR BEST");
        // Boards beyond the number of row objects are left out.
        for (size_t i = 0; i < view.boards.size() && i < g_Rows.size(); ++i) {
            const Leaderboard::BoardView& b = view.boards[i];
            SetRow(g_Rows[i].Get(), "", BoardName(b.id), b.hasPlayer ? FormatN0(static_cast<int>(b.player.score)) : "-",
                   kRowColor);
        }
        return;
    }
    const Leaderboard::BoardView* board = view.boards.empty() ? nullptr : &view.boards[0];
    if (Text* t = text_Title.Get()) t->text = board ? BoardName(board->id) : "LEADERBOARD";
    SetHeader(text_Header, "RANK", "PLAYER", "DAMAGE");
    if (!board) return;
    const size_t rows = std::min(board->top.size(), g_Rows.size());
    // Below the top rows the player's own row follows a divider, with the rows around it where the
    // service gives them; the top then keeps two rows fewer, so the window stays its size.
    const bool below = board->hasPlayer && board->player.rank > static_cast<int>(rows);
    // With 10 rows, a player at rank 57 and neighbours given, the top shows 8 rows and the last
    // two stay hidden. At rank 10 nothing is dropped. The test for more than 2 rows also keeps the
    // unsigned subtraction from wrapping.
    const size_t shownTop = below && !board->around.empty() && rows > 2 ? rows - 2 : rows;
    for (size_t i = 0; i < shownTop; ++i) {
        const Leaderboard::Entry& e = board->top[i];
        const bool mine = board->hasPlayer && e.rank == board->player.rank;
        SetRow(g_Rows[i].Get(), std::to_string(e.rank), Shown(e), FormatN0(static_cast<int>(e.score)),
               mine ? kPlayerColor : kRowColor);
    }
    GameObject* block = g_PlayerRow.Get();
    if (!below || !block) return;
    block->SetActive(true);
    auto rowNamed = [block](const char* name) -> GameObject* {
        Transform* t = block->transform().Find(name);
        // Hidden until SetRow turns it on again, so a neighbour row that gets no entry, as for a
        // player in last place, shows nothing old.
        if (t) t->gameObject().SetActive(false);
        return t ? &t->gameObject() : nullptr;
    };
    GameObject* above = rowNamed("Above");
    GameObject* own = rowNamed("Row");
    GameObject* after = rowNamed("Below");
    const Leaderboard::Entry& me = board->player;
    SetRow(own, std::to_string(me.rank), Shown(me), FormatN0(static_cast<int>(me.score)), kPlayerColor);
    for (const Leaderboard::Entry& e : board->around) {
        // The player's own entry maps to null and is dropped, as that row is already drawn. If
        // several entries fall on one side, the last in the list stays.
        GameObject* row = e.rank < me.rank ? above : e.rank > me.rank ? after : nullptr;
        SetRow(row, std::to_string(e.rank), Shown(e), FormatN0(static_cast<int>(e.score)), kRowColor);
    }
}

void LeaderboardWin::Describe(Fields<LeaderboardWin>& f) {
    f.Field("g_Window", &LeaderboardWin::g_Window)
        .Field("text_Title", &LeaderboardWin::text_Title)
        .Field("text_Header", &LeaderboardWin::text_Header)
        .Field("g_Rows", &LeaderboardWin::g_Rows)
        .Field("g_PlayerRow", &LeaderboardWin::g_PlayerRow)
        .Field("Btn_Close", &LeaderboardWin::Btn_Close)
        .Method("Close", &LeaderboardWin::Close);
}

}  // namespace hf
