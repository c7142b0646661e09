#pragma once
// The platform's leaderboard service: configure and activate, sign-in state and sign-in, report a
// score, show the boards. Completion callbacks run on the frame thread, never inside the call that
// asked.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Services.h"

namespace hf {

class Leaderboard : public Service {
public:
    // The client configuration the game hands over; the default one asks for nothing extra.
    struct ClientConfig {
        bool savedGames = false;
        bool requestEmail = false;
        bool requestServerAuthCode = false;
    };

    virtual void Configure(const ClientConfig& config) = 0;
    virtual void SetDebugLog(bool on) = 0;
    // Makes this the leaderboard provider; sign-in and reports fail before it.
    virtual void Activate() = 0;

    virtual bool IsSignedIn() const = 0;
    // `done(success)` runs on the frame thread once the attempt ends.
    virtual void SignIn(std::function<void(bool)> done) = 0;
    virtual void ReportScore(int64_t score, const std::string& boardId, std::function<void(bool)> done) = 0;
    virtual void ShowLeaderboards() = 0;
    virtual void ShowLeaderboard(const std::string& boardId) = 0;

    // The service's own screen, for a platform where nothing draws it (the desktop): the game's UI
    // draws what this says. A phone's service draws its own and leaves `open` false.
    struct Entry {
        int rank = 0;  // from 1
        std::string player;
        int64_t score = 0;
        bool verified = false;  // proved by a server that replayed the run
    };
    struct BoardView {
        std::string id;
        std::vector<Entry> top;  // best first
        bool hasPlayer = false;  // the local player has a score here
        Entry player;            // the local player's row
        // Where the player ranks below the top rows: the rows around the player's, best first (the
        // one above, the player's, the one below, as far as there are any); empty otherwise, or
        // where the service gives only the player's row.
        std::vector<Entry> around;
    };
    struct ScreenView {
        bool open = false;
        bool allBoards = false;         // the list of every board; else the one board in boards[0]
        std::vector<BoardView> boards;
        int revision = 0;  // changes when rows that came later (from a server) replace the shown ones
    };
    virtual ScreenView ShownScreen() const { return {}; }
    // The player closed that screen.
    virtual void CloseScreen() {}

    // The name the player is shown by on a board shared with others; "" where the service has no
    // name to set (the options window then shows no name field).
    virtual std::string DisplayName() const { return {}; }
    // Sets and keeps it, cleaned as the board keeps names (no control characters, at most 24
    // characters, spaces at the ends trimmed); false when nothing printable is left (the old name stays).
    virtual bool SetDisplayName(const std::string& name) { (void)name; return false; }
    // Asks for a name through the platform's own text entry (the page's prompt); true when it did
    // (the name is then set or left as it was); false where the game's field takes the typing.
    virtual bool AskDisplayName() { return false; }

    // No service: never signed in; every attempt fails (its callback still comes, in the next frame).
    static std::unique_ptr<Leaderboard> Fallback(World& world);
};

}  // namespace hf
