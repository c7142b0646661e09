/*
 * Registers the UI component types by name, declares the font setting and adds a state dumper that
 * lists the buttons a click would reach. The dumper asks UISystem for them when it runs, which
 * lays out the canvases first, so taking a dump can update Transforms.
 */
#include "engine/ui/Types.h"

#include <nlohmann/json.hpp>

#include "engine/core/Registry.h"
#include "engine/core/Settings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ColumnLayout.h"
#include "engine/ui/Graphic.h"
#include "engine/core/StateDump.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace hf {
void RegisterUiTypes() {
    Registry& r = Registry::Get();
    r.Register<Canvas>("Canvas");
    r.Register<RectTransform>("RectTransform");
    r.Register<ColumnLayout>("ColumnLayout");
    r.Register<Image>("Image");
    r.Register<Text>("Text");
    r.Register<Button>("Button");
    // What a replay's "tap NAME" can press now, in replay coordinates.
    RegisterStateDumper("buttons", [](World& world, nlohmann::json& out) {
        // Created before the UISystem is looked up, so without one "buttons" is still written, as
        // an empty array instead of null or a missing key.
        nlohmann::json list = nlohmann::json::array();
        if (UISystem* ui = world.FindSystem<UISystem>())
            for (const ClickableButton& b : ui->ClickableButtons(world))
                list.push_back({{"name", b.name}, {"x", b.center.x}, {"y", b.center.y}});
        out["buttons"] = std::move(list);
    });
    DeclareSetting(SettingDecl::Text("font", "", "TrueType font file for texts; empty: DejaVu Sans of the system"));
}
}  // namespace hf
