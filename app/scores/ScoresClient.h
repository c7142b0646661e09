#pragma once
// The game's side of the score server: the session journal's submissions, kept until sent, and a
// leaderboard service that shows the server's board. The desktop sends from a thread of its own
// through libcurl and keeps its queue in the data folder; the page sends through fetch and keeps its
// queue in local storage. Both speak the same wire and read answers the same way (ScoresWire.h).
//
// With the setting `leaderboardServer`, every session is recorded from the start (the recorder of
// --record, with the stand-ins' latency counted in frames so that it replays exactly). When a run
// ends and when the session ends, the journal so far is queued and sent in order; what cannot reach
// the server waits for the next start. Nothing is lost and nothing counts twice: the server counts a
// journal once, and a queued cut of a session is replaced by its longer cut.
//
// A session that never reaches its end (killed, a tab closed) leaves the journal as it stood at the
// store's last save ("kept"): the kept journal is written in the same commit as the store (a table
// of the store's own file on the desktop, the store's all-or-none save on the page), so whatever
// instant the game is killed at, the kept journal ends exactly where the store ends. The next start
// queues it like any other cut. Only a game whose store saves has sessions.
//
// Nothing unverified is dropped: a queued journal goes only once the server accepted it or refused it
// for what it is; when the server says the chain stands at another profile, the queued session that
// starts there goes first.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/scores/ScoresWire.h"
#include "engine/core/World.h"

namespace hf {

// The player as the score server knows them: the key (scores_wire::SecretOk), the id derived from it
// and the display name, kept together on the platform ("<data>/scores-player.txt" on the desktop,
// written whole with mode 0600; a local-storage item on the page).
struct PlayerKey {
    std::string secret, id, name;
    bool stored = false;  // read back as kept; else made now, and kept only once a session saves
};

class ScoresClient {
public:
    virtual ~ScoresClient() = default;

    const std::string& PlayerId() const { return player_; }
    const std::string& Name() const { return name_; }

    // Queues the session's journal so far (a whole replay) with the score it claims; a kept journal
    // of that session is done with.
    virtual void Submit(const std::string& session, const std::string& journal, int64_t measure) = 0;
    // The session's journal so far, kept for the next start in case this session never reaches its
    // end: once attached to the store, written with the store's next save (the one the game holds to
    // the frame's end); otherwise at once.
    virtual void Keep(const std::string& session, const std::string& journal, int64_t measure) = 0;
    // Holds the store's saves to the frame's end and writes the kept journal in each of them; false
    // when this store cannot carry it (then no session is journaled). Detach() lets the store go.
    virtual bool Attach(Preferences& store) = 0;
    virtual void Detach() = 0;
    // The session's kept journal is done with (its whole journal is queued).
    virtual void Forget(const std::string& session) = 0;
    // Waits up to `ms` for the queue to empty; true when it did. The page cannot wait: it says
    // whether the queue is empty.
    virtual bool Flush(int ms) = 0;
    // Fetches the board's top rows and the player's row; `done` runs on the frame thread.
    virtual void FetchBoard(std::function<void(Leaderboard::BoardView)> done) = 0;
    // Submissions waiting to be sent.
    virtual size_t Queued() const = 0;
    // A new display name (cleaned; false and the old one kept when nothing is left), kept beside the
    // player's id; the submissions queued from now on carry it.
    virtual bool SetName(const std::string& name) = 0;
    // Asks the player for a name with the platform's own entry; false where there is none.
    virtual bool AskName() { return false; }

protected:
    std::string player_, name_;
};

// The player's key as kept in `dataDir` (the page ignores it), or a fresh one (a file of an id without a
// key, as kept before players had keys, gets a fresh key and so a new id). Reads only: nothing is written.
PlayerKey LoadPlayerKey(const std::string& dataDir);

// The platform's client for `server` (http://HOST:PORT), for the player of `key` (LoadPlayerKey), which it
// keeps when it was not; `name` empty keeps the stored name (or a made-up one). A journal kept by a session that did
// not end is queued first.
std::unique_ptr<ScoresClient> OpenScoresClient(World& world, std::string server, std::string board, std::string dataDir,
                                               std::string name, PlayerKey key);
#ifndef __EMSCRIPTEN__
// The desktop's, with the HTTP exchange given (tests give their own).
std::unique_ptr<ScoresClient> OpenThreadScoresClient(World& world, std::string server, std::string board, std::string dataDir,
                                                     std::string name, PlayerKey key, HttpCall http);
// The desktop's exchange: libcurl, http and https only, no redirects, a few seconds at most.
HttpAnswer CurlCall(const std::string& method, const std::string& url, const std::string& body, const std::string& bearer);
#endif

}  // namespace hf
