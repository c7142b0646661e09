/*
 * Makes the UI component types known to the registry by name, adds a dump of the buttons that can
 * be pressed, and declares the font setting. The dump does no hit testing of its own: it asks the
 * UISystem in the world, so it follows the same rules as a real press.
 */
#include "engine/ui/Types.h"

#include <nlohmann/json.hpp>

#include "engine/core/Registry.h"
#include "engine/core/Settings.h"
#include "engine/ui/Button.h"
#include "engine/ui/CameraFraming.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ColumnLayout.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/core/StateDump.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ShapeLayout.h"
#include "engine/ui/UISystem.h"

namespace hf {
void RegisterUiTypes() {
    Registry& r = Registry::Get();
    r.Register<Canvas>("Canvas");
    r.Register<RectTransform>("RectTransform");
    r.Register<ColumnLayout>("ColumnLayout");
    r.Register<ShapeLayout>("ShapeLayout");
    r.Register<CameraFraming>("CameraFraming");
    r.Register<Image>("Image");
    r.Register<Text>("Text");
    r.Register<Button>("Button");
    // What a replay's "tap NAME" can press now, in replay coordinates: its centre, and the rect it
    // covers on screen (pixels, origin bottom left), so that a tool can check a layout.
    RegisterStateDumper("buttons", [](World& world, nlohmann::json& out) {
        // Starts as an empty array, so the "buttons" key is written even when the world has no
        // UISystem or no button qualifies.
        nlohmann::json list = nlohmann::json::array();
        // ClickableButtons lays out the canvases, so taking a dump also updates the layout.
        if (UISystem* ui = world.FindSystem<UISystem>())
            for (const ClickableButton& b : ui->ClickableButtons(world)) {
                nlohmann::json entry{{"name", b.name}, {"x", b.center.x}, {"y", b.center.y}};
                // The four rect fields appear only when the object has a screen rect; a reader
                // must allow for entries with just name, x and y. A rect from (10, 20) to (110,
                // 60) gives left 10, bottom 20, width 100, height 40.
                if (std::optional<Rect> r = b.object ? ScreenRect(*b.object) : std::nullopt) {
                    entry["left"] = r->min.x;
                    entry["bottom"] = r->min.y;
                    entry["width"] = r->width();
                    entry["height"] = r->height();
                }
                list.push_back(std::move(entry));
            }
        out["buttons"] = std::move(list);
    });
    DeclareSetting(SettingDecl::Text("font", "", "TrueType font file for texts; empty: DejaVu Sans of the system"));
}
}  // namespace hf
