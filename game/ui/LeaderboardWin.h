#pragma once
// The leaderboard service's screen, drawn by the game where the platform draws none (the desktop):
// all boards (each with the player's best), or one board (its top scores and, where the player ranks
// below them, a divider and the player's row with the rows around it).
// It follows what the service says is open, and its close button tells the service.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

namespace hf {

class LeaderboardWin : public Component {
public:
    // The window itself; this component's object stays active to watch the service.
    Ref<GameObject> g_Window;
    Ref<Text> text_Title;
    // The header's player column; its siblings "Rank" and "Score" head the other columns.
    Ref<Text> text_Header;
    // Rows of the table, each with the texts "Rank", "Name" and "Score".
    std::vector<Ref<GameObject>> g_Rows;
    // The player's own rows under a divider: its children "Above", "Row" (the player's) and "Below",
    // each with the texts of a row.
    Ref<GameObject> g_PlayerRow;
    Ref<Button> Btn_Close;

    void Start() override;
    void Update() override;
    // Closes the service's screen and the window.
    void Close();

    static void Describe(Fields<LeaderboardWin>& f);

private:
    void Fill();
    std::string BoardName(const std::string& id) const;
    int filledRevision_ = 0;
};

}  // namespace hf
