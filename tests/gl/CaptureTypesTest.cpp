// The window draws UI Image components and captures the screen into an RgbaImage in one program;
// both types in one translation unit, made, copied and destroyed, keep their own members.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/render/Image.h"
#include "engine/ui/Graphic.h"

namespace hf {
namespace {

TEST(CaptureTypes, PictureAndUiImageStayApart) {
    RgbaImage picture(3, 2, Color{1, 0, 0, 1});
    RgbaImage copy = picture;
    copy.FlipRows();
    EXPECT_EQ(copy.At(2, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));

    World world;
    GameObject& go = world.CreateObject("Gauge");
    auto& img = go.AddComponent<hf::Image>();
    img.sprite = "scope";
    img.SetFillAmount(0.25f);
    GameObject& twin = world.Instantiate(go);
    auto* copied = twin.GetComponent<hf::Image>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->sprite, "scope");
    EXPECT_FLOAT_EQ(copied->fillAmount(), 0.25f);
    world.Destroy(&twin);
    world.Step(1.0f / 60);
    EXPECT_EQ(picture.pixels.size(), 3u * 2u * 4u);
}

}  // namespace
}  // namespace hf
