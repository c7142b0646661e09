// Power loss: every write and sync of the store passes through a file layer that records them
// (SQLite's own crash tests use such a layer). For each sync point of a seeded run of saves, the
// files are rebuilt as a machine that lost power there could leave them: what each file had
// synced survives, what it had not is dropped, kept, or garbled, write by write. The store opened
// on that image must never be moved aside, and must hold exactly the values of the last save
// reported done, or of the save then under way.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Log.h"
#include "engine/store/SqlitePreferences.h"

namespace hf {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- the recording file layer

struct Op {
    enum Kind { Write, Truncate, Sync, Delete } kind;
    std::string file;
    int64_t offset = 0;  // write offset, or truncated size
    std::string bytes;
};

struct Recorder {
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs shim{};
    std::vector<Op> ops;
} g;

struct ShimFile {
    sqlite3_file base;
    std::string name;                   // empty: a temporary file, not recorded
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* Shim(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f); }

// The name string lives in the ShimFile and goes with the handle.
int Close(sqlite3_file* f) {
    int rc = Shim(f)->real()->pMethods->xClose(Shim(f)->real());
    Shim(f)->name.~basic_string();
    return rc;
}
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
    return Shim(f)->real()->pMethods->xRead(Shim(f)->real(), p, n, off);
}
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    ShimFile* s = Shim(f);
    int rc = s->real()->pMethods->xWrite(s->real(), p, n, off);
    if (rc == SQLITE_OK && !s->name.empty())
        g.ops.push_back({Op::Write, s->name, off, std::string(static_cast<const char*>(p), static_cast<size_t>(n))});
    return rc;
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    ShimFile* s = Shim(f);
    int rc = s->real()->pMethods->xTruncate(s->real(), size);
    if (rc == SQLITE_OK && !s->name.empty()) g.ops.push_back({Op::Truncate, s->name, size, {}});
    return rc;
}
int Sync(sqlite3_file* f, int flags) {
    ShimFile* s = Shim(f);
    int rc = s->real()->pMethods->xSync(s->real(), flags);
    if (rc == SQLITE_OK && !s->name.empty()) g.ops.push_back({Op::Sync, s->name, 0, {}});
    return rc;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Shim(f)->real()->pMethods->xFileSize(Shim(f)->real(), size); }
int Lock(sqlite3_file* f, int l) { return Shim(f)->real()->pMethods->xLock(Shim(f)->real(), l); }
int Unlock(sqlite3_file* f, int l) { return Shim(f)->real()->pMethods->xUnlock(Shim(f)->real(), l); }
int CheckReserved(sqlite3_file* f, int* out) { return Shim(f)->real()->pMethods->xCheckReservedLock(Shim(f)->real(), out); }
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Shim(f)->real()->pMethods->xFileControl(Shim(f)->real(), op, arg);
}
int SectorSize(sqlite3_file* f) { return Shim(f)->real()->pMethods->xSectorSize(Shim(f)->real()); }
int Characteristics(sqlite3_file* f) { return Shim(f)->real()->pMethods->xDeviceCharacteristics(Shim(f)->real()); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
    return Shim(f)->real()->pMethods->xShmMap(Shim(f)->real(), region, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Shim(f)->real()->pMethods->xShmLock(Shim(f)->real(), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Shim(f)->real()->pMethods->xShmBarrier(Shim(f)->real()); }
int ShmUnmap(sqlite3_file* f, int del) { return Shim(f)->real()->pMethods->xShmUnmap(Shim(f)->real(), del); }

// Version 2: no memory-mapped pages, so every byte the store writes goes through Write.
const sqlite3_io_methods kMethods = {2,        Close,     Read,        Write,           Truncate,     Sync,
                                     FileSize, Lock,      Unlock,      CheckReserved,   FileControl,  SectorSize,
                                     Characteristics,     ShmMap,      ShmLock,         ShmBarrier,   ShmUnmap,
                                     nullptr,  nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    ShimFile* s = Shim(f);
    new (&s->name) std::string();
    int rc = g.real->xOpen(g.real, name, s->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
        s->name.~basic_string();
        s->base.pMethods = nullptr;
        return rc;
    }
    if (name) s->name = fs::path(name).filename().string();
    s->base.pMethods = &kMethods;
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    int rc = g.real->xDelete(g.real, name, syncDir);
    if (rc == SQLITE_OK) g.ops.push_back({Op::Delete, fs::path(name).filename().string(), 0, {}});
    return rc;
}

void Install() {
    if (!g.real) {
        g.real = sqlite3_vfs_find(nullptr);
        g.shim = *g.real;
        g.shim.zName = "powerloss";
        g.shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + g.real->szOsFile;
        g.shim.xOpen = Open;
        g.shim.xDelete = Delete;
        g.shim.pNext = nullptr;
    }
    sqlite3_vfs_register(&g.shim, 1);
}
void Uninstall() { sqlite3_vfs_register(g.real, 1); }

// ---------------------------------------------------------------- the run of saves

using Value = std::variant<int, float, std::string>;
using State = std::map<std::string, Value>;

struct Save {
    State after;         // the values once this save is done
    size_t started = 0;  // ops recorded when Save() was called
    size_t done = 0;     // ops recorded when it returned true
};

const std::vector<std::string> kKeys = {"text_gold", "best_stage", "best_score", "controlSpeed", "armBuy1",
                                        "arm0 0",    "arm1 2",     "selArm",     "note"};

// Opens the store three times over, each time saving a few changes of random keys; the last
// opening also deletes keys. Every save is reported true.
std::vector<Save> RunSaves(const fs::path& dir, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Save> saves;
    State state;
    for (int open = 0; open < 3; ++open) {
        auto prefs = SqlitePreferences::Open(dir.string());
        EXPECT_TRUE(prefs->IsPersistent());
        for (int s = 0; s < 6; ++s) {
            int changes = std::uniform_int_distribution<int>(1, 4)(rng);
            for (int c = 0; c < changes; ++c) {
                const std::string& key = kKeys[std::uniform_int_distribution<size_t>(0, kKeys.size() - 1)(rng)];
                int what = std::uniform_int_distribution<int>(0, open == 2 ? 4 : 3)(rng);
                if (what == 0) {
                    int v = std::uniform_int_distribution<int>(-1000, 1000000)(rng);
                    prefs->SetInt(key, v);
                    state[key] = v;
                } else if (what == 1) {
                    float v = std::uniform_real_distribution<float>(0, 5)(rng);
                    prefs->SetFloat(key, v);
                    state[key] = v;
                } else if (what == 2 || what == 3) {
                    // Some long texts, so that a save spans more than one page.
                    std::string v(std::uniform_int_distribution<size_t>(1, what == 3 ? 3000 : 20)(rng), 'a' + s);
                    prefs->SetString(key, v);
                    state[key] = v;
                } else {
                    prefs->DeleteKey(key);
                    state.erase(key);
                }
            }
            Save save;
            save.started = g.ops.size();
            EXPECT_TRUE(prefs->Save());
            save.done = g.ops.size();
            save.after = state;
            saves.push_back(save);
        }
    }
    return saves;
}

// ---------------------------------------------------------------- rebuilding after a power cut

enum class Fate { Drop, Keep, Garble };

// The files as they would be found after power went out just before op `cut`: writes that their
// file synced before the cut are there; each one not yet synced meets `fate` (drawn per write when
// `mixed`); a truncate not yet synced happens or not at random.
std::map<std::string, std::string> ImageAt(size_t cut, Fate fate, bool mixed, std::mt19937& rng) {
    std::map<std::string, size_t> lastSync;
    for (size_t i = 0; i < cut; ++i)
        if (g.ops[i].kind == Op::Sync) lastSync[g.ops[i].file] = i;
    std::map<std::string, std::string> files;
    for (size_t i = 0; i < cut; ++i) {
        const Op& op = g.ops[i];
        auto synced = lastSync.find(op.file);
        bool durable = synced != lastSync.end() && synced->second > i;
        if (op.kind == Op::Delete) {
            files.erase(op.file);
            continue;
        }
        if (op.kind == Op::Sync) continue;
        std::string& f = files[op.file];
        if (op.kind == Op::Truncate) {
            if (durable || rng() % 2) f.resize(static_cast<size_t>(op.offset));
            continue;
        }
        std::string bytes = op.bytes;
        if (!durable) {
            Fate f2 = mixed ? static_cast<Fate>(rng() % 3) : fate;
            if (f2 == Fate::Drop) continue;
            if (f2 == Fate::Garble) {
                // A torn write: from some 512-byte sector on, what reached the platter is noise.
                size_t from = (rng() % (bytes.size() / 512 + 1)) * 512;
                for (size_t b = from; b < bytes.size(); ++b) bytes[b] = static_cast<char>(rng());
            }
        }
        size_t end = static_cast<size_t>(op.offset) + bytes.size();
        if (f.size() < end) f.resize(end);
        std::memcpy(f.data() + op.offset, bytes.data(), bytes.size());
    }
    return files;
}

State ReadBack(Preferences& p) {
    State s;
    for (const std::string& k : kKeys) {
        if (!p.HasKey(k)) continue;
        // Each key holds one type; the sentinel defaults tell which.
        if (int i = p.GetInt(k, -7777777); i != -7777777) s[k] = i;
        else if (float f = p.GetFloat(k, -1.0f); f != -1.0f) s[k] = f;
        else s[k] = p.GetString(k, "");
    }
    return s;
}

std::string Show(const State& s) {
    std::string out;
    for (auto& [k, v] : s) {
        out += k + "=";
        if (auto i = std::get_if<int>(&v)) out += std::to_string(*i);
        else if (auto f = std::get_if<float>(&v)) out += std::to_string(*f);
        else out += "\"" + std::get<std::string>(v).substr(0, 8) + "\"(" + std::to_string(std::get<std::string>(v).size()) + ")";
        out += " ";
    }
    return out;
}

class PowerLoss : public ::testing::TestWithParam<unsigned> {};

TEST_P(PowerLoss, EverySyncPointLeavesTheOldOrTheNewValuesNeverACorruptStore) {
    log::SetEcho(false);
    const fs::path root = fs::temp_directory_path() / ("holdfire-powerloss-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(GetParam()));
    fs::remove_all(root);
    fs::create_directories(root / "run");
    g.ops.clear();
    Install();
    std::vector<Save> saves = RunSaves(root / "run", GetParam());
    Uninstall();
    ASSERT_FALSE(HasFailure());

    std::vector<size_t> syncs;
    for (size_t i = 0; i < g.ops.size(); ++i)
        if (g.ops[i].kind == Op::Sync) syncs.push_back(i);
    ASSERT_GT(syncs.size(), 30u);

    std::mt19937 rng(GetParam() + 1);
    int points = 0, images = 0, inFlight = 0;
    for (size_t s = 0; s < syncs.size(); ++s) {
        // The cut falls after this sync and before the next one: every write in between is
        // unsynced, the most that can be lost there.
        const size_t cut = s + 1 < syncs.size() ? syncs[s + 1] : g.ops.size();
        ++points;
        for (int variant = 0; variant < 4; ++variant) {
            SCOPED_TRACE("sync point " + std::to_string(s) + ", variant " + std::to_string(variant));
            Fate fate = variant == 0 ? Fate::Drop : variant == 1 ? Fate::Keep : Fate::Garble;
            auto files = ImageAt(cut, fate, variant == 3, rng);
            const fs::path dir = root / ("image-" + std::to_string(images++));
            fs::create_directories(dir);
            for (auto& [name, bytes] : files) std::ofstream(dir / name, std::ios::binary) << bytes;

            // The last save reported done before the cut, and the one under way at the cut.
            const Save* done = nullptr;
            const Save* underWay = nullptr;
            for (const Save& sv : saves) {
                if (sv.done <= cut) done = &sv;
                else if (sv.started < cut && !underWay) underWay = &sv;
            }
            if (underWay) ++inFlight;
            State old = done ? done->after : State{};

            LogCapture log;
            {
                auto prefs = SqlitePreferences::Open(dir.string());
                ASSERT_TRUE(prefs->IsPersistent());
                ASSERT_FALSE(log.Contains("unusable")) << ::testing::PrintToString(log.Lines());
                State got = ReadBack(*prefs);
                if (underWay) {
                    ASSERT_TRUE(got == old || got == underWay->after)
                        << "store: " << Show(got) << "\nbefore the save under way: " << Show(old)
                        << "\nafter it: " << Show(underWay->after);
                } else {
                    ASSERT_EQ(Show(got), Show(old));
                }
            }
            for (auto& e : fs::directory_iterator(dir))
                ASSERT_EQ(e.path().filename().string().find(".corrupt"), std::string::npos);
            fs::remove_all(dir);
        }
    }
    std::printf("power loss, seed %u: %zu saves, %zu ops, %d sync points, %d images (%d with a save under way)\n", GetParam(), saves.size(),
                g.ops.size(), points, images, inFlight);
    RecordProperty("sync_points", points);
    fs::remove_all(root);
}

// Three seeded runs of saves, each cut at every one of its sync points in four ways.
INSTANTIATE_TEST_SUITE_P(Runs, PowerLoss, ::testing::Values(20261224u, 5u, 77u));

}  // namespace
}  // namespace hf
