/*
 * Opens the SQLite preference store in the folder given in the options, or else the platform's
 * data directory, and returns null when neither gives a folder.
 */
#include "app/App.h"
#include "app/Services.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/store/SqlitePreferences.h"

namespace hf {

std::unique_ptr<Preferences> OpenPlayerStore(const AppOptions& o, World& world) {
    std::string dataDir = o.dataDir.empty() ? Platform(world).Get<Paths>().DataDirectory() : o.dataDir;
    if (dataDir.empty()) {
        log::Write(
            "holdfire: no data directory is known (no home directory); use --data-dir. "
            "Preferences are kept in memory for this run");
        return nullptr;
    }
    // Opened first, because UseDataDirectory needs the mode the store ended up in.
    std::unique_ptr<SqlitePreferences> store = SqlitePreferences::Open(dataDir);
    // The tables beside the profile are written only while the profile is.
    UseDataDirectory(world, dataDir, store->Mode() == StoreMode::Saves);
    return store;
}

}  // namespace hf
