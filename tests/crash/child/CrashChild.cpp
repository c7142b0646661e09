// The child of the crash test: plays the real game headless on a data folder, replay after replay,
// and appends to a side file what each save of the preference store holds:
//   pending <key>\t<value> ...   the sets and deletes a save is about to commit (written before it)
//   saved                        that save returned true
// Each line is one write(2) to a file opened for appending, so a kill leaves whole lines only
// (the parent ignores a last line without its newline).
//
//   crash_child DATA_DIR SIDE_FILE REPLAY...
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <iostream>

#include "app/Boot.h"
#include "app/Services.h"
#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/InputScript.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/store/SqlitePreferences.h"
#include "tests/crash/SideFile.h"

namespace hf {
namespace {

class JournalingPreferences : public Preferences {
public:
    JournalingPreferences(std::unique_ptr<SqlitePreferences> inner, int fd) : inner_(std::move(inner)), fd_(fd) {}

    int GetInt(const std::string& k, int d) const override { return inner_->GetInt(k, d); }
    float GetFloat(const std::string& k, float d) const override { return inner_->GetFloat(k, d); }
    std::string GetString(const std::string& k, const std::string& d) const override { return inner_->GetString(k, d); }
    void SetInt(const std::string& k, int v) override {
        inner_->SetInt(k, v);
        pending_[k] = crash::IntText(v);
    }
    void SetFloat(const std::string& k, float v) override {
        inner_->SetFloat(k, v);
        pending_[k] = crash::FloatText(v);
    }
    void SetString(const std::string& k, const std::string& v) override {
        inner_->SetString(k, v);
        pending_[k] = crash::StringText(v);
    }
    bool HasKey(const std::string& k) const override { return inner_->HasKey(k); }
    void DeleteKey(const std::string& k) override {
        inner_->DeleteKey(k);
        pending_[k] = std::nullopt;
    }
    void DeleteAll() override {
        // Not used by the game; a save after it would need the whole table in the journal.
        inner_->DeleteAll();
        std::fprintf(stderr, "crash_child: DeleteAll is not journaled\n");
        std::abort();
    }
    bool Save() override {
        if (pending_.empty()) return inner_->Save();
        Line(crash::PendingLine(pending_));
        if (!inner_->Save()) return false;
        Line("saved\n");
        pending_.clear();
        return true;
    }

private:
    void Line(const std::string& s) {
        if (::write(fd_, s.data(), s.size()) != static_cast<ssize_t>(s.size())) std::abort();
    }
    std::unique_ptr<SqlitePreferences> inner_;
    int fd_;
    std::map<std::string, std::optional<std::string>> pending_;
};

int Run(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: crash_child DATA_DIR SIDE_FILE REPLAY...\n");
        return 1;
    }
    log::SetEcho(false);
    int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        std::string error;
        std::optional<InputScript> script = ReadInputScript(argv[i], error);
        if (!script) {
            std::fprintf(stderr, "crash_child: %s\n", error.c_str());
            return 1;
        }
        std::unique_ptr<SqlitePreferences> store = SqlitePreferences::Open(argv[1]);
        if (!store->IsPersistent()) {
            std::fprintf(stderr, "crash_child: the store is not on disk\n");
            return 1;
        }
        World world(script->seed.value_or(1));
        HeadlessRunner runner(world);
        BootOptions boot;
        boot.dpi = 160;
        boot.settings = {"devKeys=true"};
        boot.afterSettings = [&](World&) {
            runner.Load(*script);
            return std::optional<int>();
        };
        boot.store = [&](World& w) {
            UseDataDirectory(w, argv[1], true);  // as the program does (the store saves: checked above)
            return std::make_unique<JournalingPreferences>(std::move(store), fd);
        };
        if (Boot(world, boot, std::cerr) != boot_status::kOk) return 1;
        // A tap whose button is not there (the armory before the gold for it) ends this run only.
        if (!runner.Run(script->endFrame.value_or(script->LastEventFrame())))
            std::fprintf(stderr, "crash_child: %s\n", runner.error().c_str());
        if (!world.prefs().Save()) return 1;
    }
    ::close(fd);
    return 0;
}

}  // namespace
}  // namespace hf

int main(int argc, char** argv) {
    try {
        return hf::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crash_child: %s\n", e.what());
        return 1;
    }
}
