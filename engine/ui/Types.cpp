/*
 * Registers the UI component types under the names given here and declares the font setting, whose
 * default is the empty text, all in one call of RegisterUiTypes.
 */
#include "engine/ui/Types.h"

#include "engine/core/Registry.h"
#include "engine/core/Settings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace hf {
void RegisterUiTypes() {
    Registry& r = Registry::Get();
    r.Register<Canvas>("Canvas");
    r.Register<RectTransform>("RectTransform");
    r.Register<Image>("Image");
    r.Register<Text>("Text");
    r.Register<Button>("Button");
    DeclareSetting(SettingDecl::Text("font", "", "TrueType font file for texts; empty: DejaVu Sans of the system"));
}
}  // namespace hf
