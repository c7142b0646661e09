#include "app/App.h"
#include "backend/web/LocalStoragePreferences.h"

namespace hf {

// The browser keeps the player's data per site; there is no folder to choose.
std::unique_ptr<Preferences> OpenPlayerStore(const AppOptions&, World&) {
    return LocalStoragePreferences::Open(BrowserLocalStorage());
}

}  // namespace hf
