#include "app/App.h"
#include "backend/web/LocalStoragePreferences.h"
#include "engine/core/Log.h"

namespace hf {

// The browser keeps the player's data per site; there is no folder to choose. The page that owns the
// profile saves; another page of the game on the same site shows it and saves nothing.
std::unique_ptr<Preferences> OpenPlayerStore(const AppOptions&, World&) {
    using Access = LocalStoragePreferences::Access;
    Access access = Access::Writes;
    switch (BrowserProfileLock()) {
        case ProfileLock::Owned:
            break;
        case ProfileLock::InUse:
            log::Write("prefs: another page of the game owns the profile; this one shows it read-only and saves nothing");
            access = Access::ReadOnly;
            break;
        case ProfileLock::Unguarded:
            log::Write("prefs: this browser cannot tell the game's pages apart (no Web Locks); a second page would save over this one");
            break;
    }
    return LocalStoragePreferences::Open(BrowserLocalStorage(), LocalStoragePreferences::kPrefix, access);
}

}  // namespace hf
