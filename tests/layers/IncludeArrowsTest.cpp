// The layers' arrows, read from every #include of the tree: the game includes no SDL, OpenGL or
// SQLite and nothing of sdk/, backend/ or app/; the engine nothing of the game, sdk/, backend/ or
// app/; the stand-ins (sdk/) only the engine and themselves; the backends only the engine and
// themselves; the score server only the app, the headless backend, the engine and itself (its
// benchmark aside); nothing includes server/ (its tests aside), and no layer includes tests/. A broken arrow fails naming
// the file and line. A table of small trees checks the reader itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace hf::testing {
namespace {

namespace fs = std::filesystem;

struct Rule {
    std::string layer;                  // a folder of the tree, with its slash
    std::vector<std::string> forbidden; // include paths that start with one of these break an arrow
    std::vector<std::string> onlyLocal; // when not empty: a quoted include must start with one of these
    std::vector<std::string> exempt = {}; // folders below the layer that are no part of it
};

const std::vector<std::string> kWindowAndStore = {"SDL", "GL/", "GLES", "epoxy/", "sqlite3", "backend/gl/"};

std::vector<Rule> Rules() {
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    return {
        {"game/", with({"sdk/", "backend/", "app/", "tools/", "server/", "tests/"}, kWindowAndStore), {}},
        {"engine/", {"game/", "sdk/", "backend/", "app/", "tools/", "server/", "tests/", "SDL", "GL/", "GLES", "epoxy/"}, {}},
        {"sdk/", kWindowAndStore, {"sdk/", "engine/"}},
        {"backend/", {"game/", "sdk/", "app/", "tools/", "server/", "tests/"}, {"backend/", "engine/"}},
        {"app/", {"tools/", "server/", "tests/"}, {}},
        {"tools/", {"server/", "tests/"}, {}},
        // Its benchmark (server/bench/) is a program beside the service, as bench/ is, and shares
        // the tests' load generator.
        {"server/", with({"game/", "sdk/", "tools/", "tests/"}, kWindowAndStore), {"server/", "app/", "backend/headless/", "engine/"},
         {"server/bench/"}},
    };
}

// Every broken arrow below `root`, as "file:line: includes X (layer must not ...)".
std::vector<std::string> BrokenArrows(const fs::path& root) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<std::string> broken;
    for (const Rule& rule : Rules()) {
        const fs::path dir = root / rule.layer;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".hpp" && ext != ".inl")) continue;
            const std::string rel = fs::relative(entry.path(), root).generic_string();
            if (std::any_of(rule.exempt.begin(), rule.exempt.end(), [&](const std::string& e) { return rel.rfind(e, 0) == 0; }))
                continue;
            std::ifstream in(entry.path());
            std::string line;
            int n = 0;
            while (std::getline(in, line)) {
                ++n;
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const std::string path = m[2];
                const bool quoted = m[1] == "\"";
                std::string why;
                for (const std::string& f : rule.forbidden)
                    if (path.rfind(f, 0) == 0) why = rule.layer + " must not include " + f;
                if (why.empty() && quoted && !rule.onlyLocal.empty() && path.find('/') != std::string::npos) {
                    bool ok = false;
                    for (const std::string& l : rule.onlyLocal) ok = ok || path.rfind(l, 0) == 0;
                    if (!ok) {
                        why = rule.layer + " includes only";
                        for (const std::string& l : rule.onlyLocal) why += " " + l;
                    }
                }
                if (!why.empty())
                    broken.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(n) + ": includes " +
                                     path + " (" + why + ")");
            }
        }
    }
    return broken;
}

TEST(IncludeArrows, EveryIncludeOfTheTreeKeepsTheLayers) {
    const std::vector<std::string> broken = BrokenArrows(HF_SOURCE_DIR);
    std::string all;
    for (const std::string& b : broken) all += b + "\n";
    EXPECT_TRUE(broken.empty()) << all;
}

TEST(IncludeArrows, TheReaderNamesTheFileAndLineOfEachBrokenArrow) {
    const fs::path root = fs::path(::testing::TempDir()) / ("arrows_" + std::to_string(::getpid()));
    fs::remove_all(root);
    struct Case {
        const char* file;
        const char* text;
        const char* found;  // empty: nothing broken
    } cases[] = {
        {"game/ui/A.cpp", "#include \"engine/core/World.h\"\n#include <vector>\n", ""},
        {"game/ui/B.cpp", "// x\n#include \"sdk/StandIns.h\"\n", "game/ui/B.cpp:2: includes sdk/StandIns.h"},
        {"game/C.h", "#include <SDL2/SDL.h>\n", "game/C.h:1: includes SDL2/SDL.h"},
        {"game/D.cpp", "  #  include <sqlite3.h>\n", "game/D.cpp:1: includes sqlite3.h"},
        {"engine/core/E.cpp", "#include \"game/ingame/InGameManager.h\"\n", "engine/core/E.cpp:1: includes game/"},
        {"engine/platform/F.cpp", "#include \"backend/desktop/DesktopPaths.h\"\n", "engine/platform/F.cpp:1: includes backend/"},
        {"engine/store/G.cpp", "#include <sqlite3.h>\n", ""},
        {"sdk/H.h", "#include \"engine/platform/JavaBridge.h\"\n#include \"sdk/AdFill.h\"\n", ""},
        {"sdk/I.h", "#include \"app/Services.h\"\n", "sdk/I.h:1: includes app/Services.h"},
        {"sdk/J.cpp", "#include \"game/ui/Util.h\"\n", "sdk/J.cpp:1: includes game/"},
        {"backend/sdl/K.cpp", "#include <SDL2/SDL.h>\n#include \"game/GameTypes.h\"\n", "backend/sdl/K.cpp:2: includes game/"},
        {"backend/gl/L.cpp", "#include \"backend/gl/GlRenderer.h\"\n#include \"engine/render/Camera.h\"\n#include <GL/gl.h>\n", ""},
        {"backend/web/M.cpp", "#include \"sdk/StandIns.h\"\n", "backend/web/M.cpp:1: includes sdk/"},
        {"backend/headless/N.cpp", "#include \"app/Boot.h\"\n", "backend/headless/N.cpp:1: includes app/"},
        {"backend/O.h", "#include \"server/Redis.h\"\n", "backend/O.h:1: includes server/"},
        {"backend/P.h", "#include \"third/Lib.h\"\n", "backend/P.h:1: includes third/Lib.h (backend/ includes only backend/ engine/)"},
        {"app/Q.cpp", "#include \"game/ui/MainUI.h\"\n#include \"sdk/StandIns.h\"\n#include \"backend/Backends.h\"\n", ""},
        {"app/scores/R.cpp", "#include \"server/Scores.h\"\n", "app/scores/R.cpp:1: includes server/"},
        {"app/S.cpp", "#include \"tools/balance/Balance.h\"\n", "app/S.cpp:1: includes tools/"},
        {"tools/balance/T.cpp", "#include \"app/Boot.h\"\n#include \"game/data/UserData.h\"\n", ""},
        {"tools/U.cpp", "#include \"server/Verifier.h\"\n", "tools/U.cpp:1: includes server/"},
        {"server/V.cpp", "#include \"app/scores/Verify.h\"\n#include \"backend/headless/InputScript.h\"\n#include \"engine/core/Log.h\"\n#include \"server/Redis.h\"\n#include <hiredis/hiredis.h>\n", ""},
        {"server/W.cpp", "#include \"backend/desktop/DesktopPaths.h\"\n", "server/W.cpp:1: includes backend/desktop/DesktopPaths.h (server/ includes only"},
        {"server/X.cpp", "#include \"game/data/UserData.h\"\n", "server/X.cpp:1: includes game/"},
        {"server/Y.cpp", "#include \"sdk/LeaderboardStandIn.h\"\n", "server/Y.cpp:1: includes sdk/"},
        {"game/Z.cpp", "#include \"server/Scores.h\"\n", "game/Z.cpp:1: includes server/"},
        {"server/bench/B.cpp", "#include \"tests/server/Siege.h\"\n", ""},
    };
    for (const Case& c : cases) {
        fs::create_directories((root / c.file).parent_path());
        std::ofstream(root / c.file) << c.text;
    }
    const std::vector<std::string> broken = BrokenArrows(root);
    std::string all;
    for (const std::string& b : broken) all += b + "\n";
    size_t expected = 0;
    for (const Case& c : cases) {
        if (!*c.found) continue;
        ++expected;
        EXPECT_NE(all.find(c.found), std::string::npos) << c.file << "\n" << all;
    }
    EXPECT_EQ(broken.size(), expected) << all;
    fs::remove_all(root);
}

}  // namespace
}  // namespace hf::testing
