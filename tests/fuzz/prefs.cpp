// A damaged preference store. The input is a database file and its write-ahead log: the first byte
// says where the one ends and the other begins (as a share of the rest). Opening must never fail
// the program, and whatever it opened must then save and read back.
#include <cstdlib>
#include <filesystem>

#include "engine/store/SqlitePreferences.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    hf::fuzz::Init();
    if (size == 0) return 0;
    fs::path dir = hf::fuzz::ScratchDir("prefs") / "data";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string_view rest = hf::fuzz::Text(data + 1, size - 1);
    size_t split = rest.size() * data[0] / 255;
    hf::fuzz::WriteFile(dir / hf::SqlitePreferences::kFileName, rest.substr(0, split));
    if (split < rest.size()) hf::fuzz::WriteFile(dir / (std::string(hf::SqlitePreferences::kFileName) + "-wal"), rest.substr(split));
    {
        auto prefs = hf::SqlitePreferences::Open(dir.string());
        (void)prefs->GetInt("text_gold", 1000);
        (void)prefs->GetString("armBuy0", "False");
        (void)prefs->GetFloat("controlSpeed", 3);
        if (!prefs->IsPersistent()) return 0;
        prefs->SetInt("text_gold", 1234);
        if (!prefs->Save()) std::abort();
    }
    auto again = hf::SqlitePreferences::Open(dir.string());
    if (!again->IsPersistent() || again->GetInt("text_gold", 0) != 1234) std::abort();
    return 0;
}
