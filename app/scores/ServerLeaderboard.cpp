#include "app/scores/ServerLeaderboard.h"

namespace hf {

void ServerLeaderboard::ShowLeaderboards() {
    local_.ShowLeaderboards();
    Fetch();
}

void ServerLeaderboard::ShowLeaderboard(const std::string& boardId) {
    local_.ShowLeaderboard(boardId);
    Fetch();
}

void ServerLeaderboard::Fetch() {
    client_.FetchBoard([this](Leaderboard::BoardView view) {
        fetched_ = std::move(view);
        haveFetched_ = true;
        ++revision_;
    });
}

Leaderboard::ScreenView ServerLeaderboard::ShownScreen() const {
    ScreenView view = local_.ShownScreen();
    if (!view.open) return view;
    view.allBoards = false;
    view.boards.clear();
    BoardView board;
    board.id = board_;
    view.boards.push_back(haveFetched_ ? fetched_ : board);  // no rival is made up while the rows come
    view.revision = revision_;
    return view;
}

}  // namespace hf
