// A font file given by the "font" setting: loaded, then text laid out at two sizes (the glyphs
// rasterised into an atlas) and at a moving size drawn from one of them, with textures that stay
// in memory.
#include <filesystem>
#include <fstream>

#include "backend/gl/Font.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
class NoTextures : public hf::GlyphTextures {
public:
    GLuint Create(int, int, const unsigned char*) override { return ++last_; }
    void Update(GLuint, int, int, int, int, const unsigned char*) override {}
    void Destroy(GLuint) override {}

private:
    GLuint last_ = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hf::fuzz::Init();
    const std::filesystem::path file = hf::fuzz::ScratchDir("font") / "fuzz.ttf";
    hf::fuzz::WriteFile(file, hf::fuzz::Text(data, size));
    hf::Fonts fonts(std::make_unique<NoTextures>());
    std::string error;
    if (!fonts.Load(file.string(), "", error)) return 0;
    fonts.BeginFrame();
    (void)fonts.LayoutText("Gold 1,234 \xE2\x98\x85 AZaz", 12, false, 200);
    (void)fonts.LayoutText("STAGE.01", 40, true, 0);
    fonts.BeginFrame();
    (void)fonts.LayoutText("STAGE.01", 43.5f, true, 0, true);  // growing in: drawn from size 40
    return 0;
}
