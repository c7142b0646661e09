/*
 * Draws the simulated ads: each frame Update asks the AdScreen service what is showing and copies
 * it into the banner strip and the full-screen panel, keeping no ad state of its own. It also
 * tells the UI system how much room to leave at the bottom for the banner. Closing goes the other
 * way, from the button or the back key to the service, and the panel follows from what the service
 * then reports. DumpState reads the finished widgets back into JSON.
 */
#include "game/ads/AdOverlay.h"

#include <cmath>

#include "engine/core/Json.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UISystem.h"
#include "engine/platform/AdScreen.h"
#include "engine/platform/Services.h"
#include "game/ads/AdControll.h"
#include "game/ui/UIGamePanel.h"

namespace hf {

namespace {
// Runs every frame, so SetActive is called only on a real change. An unset reference is skipped.
void Show(const Ref<GameObject>& r, bool on) {
    if (GameObject* g = r.Get(); g && g->activeSelf() != on) g->SetActive(on);
}
void Say(const Ref<Text>& r, const std::string& text) {
    if (Text* t = r.Get()) t->text = text;
}
// A row without this child, or a child without a Text, is left as it is.
void SayChild(GameObject& row, const char* child, const std::string& text) {
    if (Transform* t = row.transform().Find(child))
        if (Text* tx = t->GetComponent<Text>()) tx->text = text;
}
}  // namespace

void AdOverlay::Start() {
    if (Button* b = Btn_VideoClose.Get()) b->onClick.AddListener([this] { Platform(world()).Get<AdScreen>().Close(); });
}

void AdOverlay::Update() {
    AdScreen& screen = Platform(world()).Get<AdScreen>();
    const std::string banner = screen.Banner();
    Show(g_Banner, !banner.empty());
    if (!banner.empty()) Say(text_Banner, "AD  ·  " + banner + " banner");
    // While a banner shows, or is on its way, every other window lays itself out above its strip:
    // reserved from the request on, so that no button moves under a finger when the banner arrives.
    float strip = 0;
    const AdControll* ads = world().FindObjectOfType<AdControll>(true);
    const bool wanted = !banner.empty() || (ads && ads->b_BannerShow);
    // The strip is as high as the banner's top edge: a banner from y 0 to y 120 reserves 120.
    if (GameObject* g = g_Banner.Get(); g && wanted)
        if (std::optional<Rect> r = ScreenRect(*g)) strip = r->max().y;
    // Written every frame, so the reserve falls back to 0 as soon as no banner is wanted.
    world().GetSystem<UISystem>().reservedBottom = strip;

    AdScreen::FullScreen ad = screen.Showing();
    // The game's screen switcher takes the back key where there is one; a scene without it (the
    // house-ad test screen) still lets the back key close the ad.
    if (ad.kind != AdScreen::Kind::None && world().input().KeyDown(Key::Escape) && !world().FindObjectOfType<UIGamePanel>(true)) {
        screen.Back();
        // ad is a copy taken before the key was handled; reading it again lets the panel close in
        // this same frame.
        ad = screen.Showing();
    }
    const bool up = ad.kind != AdScreen::Kind::None;
    Show(g_FullScreen, up);
    if (!up) return;
    const bool offers = ad.kind == AdScreen::Kind::Offers;
    const char* what = ad.kind == AdScreen::Kind::Video ? "VIDEO" : offers ? "OFFERS" : "INTERSTITIAL";
    // The network, then what it shows: on a narrow screen the line breaks after the colon.
    Say(text_Network, ad.network + ":  " + what);
    Say(text_Notice, offers ? "Simulated sample offers" : "Simulated advertisement");
    Show(g_Offers, offers);
    for (size_t i = 0; i < g_OfferRows.size(); ++i) {
        GameObject* row = g_OfferRows[i].Get();
        if (!row) continue;
        // With 5 rows and 2 offers, rows 0 and 1 are filled and the other three hidden. Offers
        // beyond the number of rows are not shown.
        const bool has = offers && i < ad.offers.size();
        Show(g_OfferRows[i], has);
        if (!has) continue;
        SayChild(*row, "Title", ad.offers[i].title);
        SayChild(*row, "Task", ad.offers[i].task);
        SayChild(*row, "Reward", ad.offers[i].reward);
    }
    Show(g_OffersEmpty, offers && ad.offers.empty());
    const bool counting = ad.secondsLeft > 0;
    // Rounded up, so 4.2 seconds reads 5 and 0.3 reads 1; the count does not show 0 while time is
    // left.
    Say(text_Countdown, counting ? std::to_string(static_cast<int>(std::ceil(ad.secondsLeft))) : "");
    // After the countdown the panel says what the wait was for.
    if (Text* t = text_Countdown.Get()) t->fontSize = counting ? 200 : 48;
    if (!counting) Say(text_Countdown, ad.kind == AdScreen::Kind::Video ? "REWARD EARNED\nCLOSE TO COLLECT IT" : "");
    // The close button appears only when the countdown is over.
    if (Button* b = Btn_VideoClose.Get()) Show(Ref<GameObject>(&b->gameObject()), !counting);
}

namespace {
// Lists what is visible, not what the service offers. A hidden list adds no "offers" key, while a
// visible list without rows gives an empty array.
void DumpOffers(const AdOverlay* overlay, Json& out) {
    GameObject* list = overlay ? overlay->g_Offers.Get() : nullptr;
    if (!list || !list->activeInHierarchy()) return;
    Json rows = Json::array();
    for (const Ref<GameObject>& r : overlay->g_OfferRows) {
        GameObject* row = r.Get();
        if (!row || !row->activeInHierarchy()) continue;
        Json entry = Json::object();
        for (const char* child : {"Title", "Task", "Reward"}) {
            Transform* t = row->transform().Find(child);
            const Text* tx = t ? t->GetComponent<Text>() : nullptr;
            std::string key = child;
            // Lowers the first letter by its distance from 'A', so "Title" gives "title". This
            // needs a child name that starts with a capital ASCII letter.
            key[0] = static_cast<char>(key[0] - 'A' + 'a');  // "title", "task", "reward"
            entry[key] = tx ? tx->text : std::string();
        }
        rows.push_back(std::move(entry));
    }
    out["offers"] = std::move(rows);
}
}  // namespace

void AdOverlay::DumpState(World& world, Json& out) {
    // The null stays if there is no overlay, if the strip is hidden or if it has no screen
    // rectangle, so the key is present either way.
    out["banner"] = nullptr;
    const AdOverlay* overlay = world.FindObjectOfType<AdOverlay>(true);
    // Comes before the early return below, so offers are reported even when no banner is up.
    DumpOffers(overlay, out);
    GameObject* strip = overlay ? overlay->g_Banner.Get() : nullptr;
    if (!strip || !strip->activeInHierarchy()) return;
    const Text* label = overlay->text_Banner.Get();
    if (std::optional<Rect> r = ScreenRect(*strip))
        out["banner"] = {{"network", label ? label->text : std::string()},
                         {"x", r->min.x}, {"y", r->min.y}, {"width", r->width()}, {"height", r->height()}};
}

void AdOverlay::Describe(Fields<AdOverlay>& f) {
    f.Field("g_Banner", &AdOverlay::g_Banner)
        .Field("text_Banner", &AdOverlay::text_Banner)
        .Field("g_FullScreen", &AdOverlay::g_FullScreen)
        .Field("text_Network", &AdOverlay::text_Network)
        .Field("text_Countdown", &AdOverlay::text_Countdown)
        .Field("Btn_VideoClose", &AdOverlay::Btn_VideoClose)
        .Field("text_Notice", &AdOverlay::text_Notice)
        .Field("g_Offers", &AdOverlay::g_Offers)
        .Field("g_OfferRows", &AdOverlay::g_OfferRows)
        .Field("g_OffersEmpty", &AdOverlay::g_OffersEmpty);
}

}  // namespace hf
