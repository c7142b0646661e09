/*
 * Keeps the option window in step with the profile, the sound manager, the leaderboard and the
 * platform's offers. A toggle changes the setting first and then calls its view method, which
 * reads the value back, so the widgets hold no settings of their own. Start attaches the handlers
 * and draws everything once, and OnEnable refreshes part of it on later openings. Update polls the
 * two buttons that may come and go, and edits a typed name as a draft that reaches the leaderboard
 * only through KeepName.
 */
#include "game/ui/OptionWin.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/InstallOffer.h"
#include "engine/platform/Leaderboard.h"
#include "engine/platform/Services.h"
#include "engine/ui/Graphic.h"
#include "game/ads/AdControll.h"
#include "game/data/UserData.h"
#include "game/sound/SoundManager.h"
#include "game/ui/UIGamePanel.h"

namespace hf {

namespace {
constexpr int kGaugeSegments = 5;
constexpr int kMaxSensitivity = 5;
constexpr size_t kMaxNameChars = 24;  // as the board keeps names
const char* BoolText(bool on) { return on ? "True" : "False"; }
}  // namespace

// Segment i lights when the speed is above i: a speed of 3 lights segments 0, 1 and 2, 2.5 lights
// the same three, and 0 lights none. A gauge with fewer than five entries is filled as far as it
// goes.
void OptionWin::ShowGauge(World& world, const std::vector<Ref<GameObject>>& gauge) {
    const float speed = UserData::I(world)->controlSpeed();
    for (int i = 0; i < std::min(kGaugeSegments, static_cast<int>(gauge.size())); ++i)
        if (GameObject* g = gauge[static_cast<size_t>(i)].Get()) g->SetActive(speed > static_cast<float>(i));
}

bool OptionWin::StepSensitivity(World& world, int step) {
    UserData* user = UserData::I(world);
    const float now = user->controlSpeed();
    // Only the limit in the direction of the step counts: at 5 a step up is refused and a step
    // down is allowed. The negated comparisons also refuse a value that is not a number. On false
    // the profile is untouched, so callers skip the redraw.
    if (step < 0 ? !(now > 0) : !(now < kMaxSensitivity)) return false;
    user->controlSpeed(now + static_cast<float>(step));
    return true;
}

void OptionWin::Start() {
    if (Button* b = btn_Eff.Get()) b->onClick.AddListener([this] { ToggleSound(); });
    if (Button* b = btn_ADSet.Get()) b->onClick.AddListener([this] { AdSet(); });
    if (Button* b = btn_TapZoom.Get()) b->onClick.AddListener([this] { ToggleTapZoom(); });
    if (Button* b = btn_Vibration.Get()) b->onClick.AddListener([this] { ToggleVibration(); });
    if (Button* b = Btn_SensitivityDown.Get())
        b->onClick.AddListener([this] {
            if (StepSensitivity(world(), -1)) ViewSensitivity();
        });
    if (Button* b = Btn_SensitivityUp.Get())
        b->onClick.AddListener([this] {
            if (StepSensitivity(world(), +1)) ViewSensitivity();
        });
    if (Button* b = btn_Name.Get()) b->onClick.AddListener([this] { TapName(); });
    if (Button* b = btn_Install.Get())
        b->onClick.AddListener([this] {
            InstallOffer& offer = Platform(world()).Get<InstallOffer>();
            // Asked again at the press, because the offer may have gone since the button was last
            // drawn.
            if (offer.Offered()) offer.Prompt();
            ViewInstall();
        });
    // The effects button switches the music along with the effects, so the separate music button
    // is hidden.
    if (Button* b = btn_BGM.Get()) b->gameObject().SetActive(false);
    ViewADSet();
    ViewEff();
    ViewSensitivity();
    ViewTapZoom();
    ViewVibration();
    ViewName();
    ViewInstall();
    started_ = true;
}

void OptionWin::OnEnable() {
    // An enabling before Start has nothing to do, as Start draws everything itself. Later openings
    // refresh what may have changed while the window was closed.
    if (!started_) return;
    ViewSensitivity();
    ViewName();
    ViewADSet();
    ViewInstall();
}

// The advertisement button is offered while the house network has offers to show in its point
// window (the network may answer while the window is open).
void OptionWin::ViewADSet() {
    Button* b = btn_ADSet.Get();
    if (!b) return;
    AdControll* ads = world().FindObjectOfType<AdControll>(true);
    const bool offers = ads && ads->PointWindowReady();
    // This runs every frame from Update, so the object is touched only when its state has to
    // change.
    if (b->gameObject().activeSelf() != offers) b->gameObject().SetActive(offers);
}

// The offer may come (or go, the game installed from the browser's own menu) while the window is open.
void OptionWin::ViewInstall() {
    GameObject* button = btn_Install ? &btn_Install->gameObject() : nullptr;
    if (!button) return;
    const bool offered = Platform(world()).Get<InstallOffer>().Offered();
    if (button->activeSelf() != offered) button->SetActive(offered);
}

// Closing the window drops a name half typed.
void OptionWin::OnDisable() {
    typing_ = false;
    draft_.clear();
}

void OptionWin::ViewName() {
    const std::string name = Platform(world()).Get<Leaderboard>().DisplayName();
    // The row hides when the leaderboard gives no name, but stays up during typing, even with an
    // empty draft.
    if (GameObject* row = g_NameRow.Get()) row->SetActive(!name.empty() || typing_);
    // The underscore is a caret added for display and is not part of the draft.
    if (Text* t = text_Name.Get()) t->text = typing_ ? draft_ + "_" : name;
}

void OptionWin::TapName() {
    // A second tap while typing confirms the name, just as Enter does.
    if (typing_) return KeepName();
    Leaderboard& board = Platform(world()).Get<Leaderboard>();
    if (board.DisplayName().empty()) return;
    // Typing starts here only when the service does not ask for the name itself.
    if (!board.AskDisplayName()) {
        typing_ = true;
        // The old name stands as if selected: the first key typed replaces it, a backspace clears it.
        draft_ = board.DisplayName();
        fresh_ = true;
    }
    ViewName();
}

void OptionWin::KeepName() {
    // Cleared before the redraw, so ViewName shows the name the service now holds and not the
    // draft.
    typing_ = false;
    Platform(world()).Get<Leaderboard>().SetDisplayName(draft_);  // nothing printable: the old name stays
    draft_.clear();
    ViewName();
}

void OptionWin::Update() {
    ViewADSet();
    ViewInstall();
    if (!typing_) return;
    const Input& in = world().input();
    // Escape is tested before Enter, so pressing both in one frame drops the draft. Either one
    // returns before the letters are read, so keys pressed in that same frame are not added.
    if (in.KeyDown(Key::Escape)) {
        typing_ = false;
        draft_.clear();
        ViewName();
        return;
    }
    if (in.KeyDown(Key::Enter)) return KeepName();
    bool changed = false;
    // The first backspace removes the whole old name; after that, each press takes one character.
    if (fresh_ && in.KeyDown(Key::Backspace)) {
        fresh_ = false;
        draft_.clear();
        changed = true;
    } else if (in.KeyDown(Key::Backspace) && !draft_.empty()) {
        // One character off the end, whole (a name may hold letters of more than one byte).
        size_t end = draft_.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(draft_[end]) & 0xC0) == 0x80) --end;
        // Cuts from the character's first byte to the end. In a five-byte draft ending in a
        // two-byte letter, the loop moves from 4 back to 3 and both bytes go.
        draft_.erase(end);
        changed = true;
    }
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes, so a two-byte letter
    // uses one of the 24 places.
    auto chars = [](const std::string& s) {
        return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    };
    auto type = [&](char c) {
        // The old name is cleared before the length is checked, so a name that already fills all
        // 24 places can still be typed over.
        if (fresh_) {
            fresh_ = false;
            draft_.clear();
        }
        if (chars(draft_) >= kMaxNameChars) return;
        // Letters are capitalised at the start of each word: m, a, x, space, p gives "Max P".
        if (c >= 'a' && c <= 'z' && (draft_.empty() || draft_.back() == ' ')) c = static_cast<char>(c - 'a' + 'A');
        // Refuses a leading space and a second one in a row. A single trailing space can stay in
        // the draft, since the next word needs it.
        if (c == ' ' && (draft_.empty() || draft_.back() == ' ')) return;
        draft_ += c;
        changed = true;
    };
    // Key codes are used directly as characters, so the letter keys must run in the order of the
    // letters' codes. Keys pressed in the same frame are added in code order, letters first, then
    // digits, then the space.
    for (int k = static_cast<int>(Key::A); k <= static_cast<int>(Key::Z); ++k)
        if (in.KeyDown(static_cast<Key>(k))) type(static_cast<char>(k));
    for (int k = static_cast<int>(Key::Num0); k <= static_cast<int>(Key::Num9); ++k)
        if (in.KeyDown(static_cast<Key>(k))) type(static_cast<char>(k));
    if (in.KeyDown(Key::Space)) type(' ');
    if (changed) ViewName();
}

void OptionWin::ViewSwitch(Animator* indicator, bool on) {
    if (!indicator) return;
    indicator->SetEnabled(on);
    // Made transparent for both states; once the animator is off, nothing here gives the image a
    // colour again.
    if (Image* image = indicator->GetComponent<Image>()) image->color = Color{0, 0, 0, 0};
    // The switched-on look (its label and knob) hangs below the indicator; with the animator off
    // nothing else would hide it, and an "ON" label would stand over a switch that is off.
    for (Transform* child : indicator->transform().Children()) child->gameObject().SetActive(on);
}

void OptionWin::ViewEff() {
    SoundManager* sound = SoundManager::soundManager(world());
    // Without a sound manager the switch is drawn as off.
    ViewSwitch(ani_Eff.Get(), sound && sound->sound_eff);
}

void OptionWin::ViewBGM() {
    SoundManager* sound = SoundManager::soundManager(world());
    ViewSwitch(ani_BGM.Get(), sound && sound->sound_bgm);
}

void OptionWin::ViewSensitivity() { ShowGauge(world(), SensitivityGauge); }

void OptionWin::ViewTapZoom() {
    const UserData* user = UserData::I(world());
    ViewSwitch(ani_TapZoom.Get(), user && user->tapZoom());
}

void OptionWin::ToggleTapZoom() {
    UserData* user = UserData::I(world());
    if (!user) return;
    user->tapZoom(!user->tapZoom());
    ViewTapZoom();
}

void OptionWin::ViewVibration() {
    const UserData* user = UserData::I(world());
    ViewSwitch(ani_Vibration.Get(), user && user->vibration());
}

void OptionWin::ToggleVibration() {
    UserData* user = UserData::I(world());
    if (!user) return;
    user->vibration(!user->vibration());
    ViewVibration();
}

void OptionWin::ToggleSound() {
    SoundManager* sound = SoundManager::soundManager(world());
    if (!sound) return;
    Preferences& prefs = world().prefs();
    sound->sound_eff = !sound->sound_eff;
    prefs.SetString("sound_eff", BoolText(sound->sound_eff));
    // The music takes the effects' new value and is not flipped by itself. If effects were on and
    // music off, one tap turns both off, and from then on they agree.
    sound->sound_bgm = sound->sound_eff;
    prefs.SetString("sound_bgm", BoolText(sound->sound_bgm));
    prefs.Save();
    if (sound->sound_bgm) sound->LobbyBGSoundOn();
    else sound->LobbyBGSoundOff();
    ViewEff();
}

void OptionWin::AdSet() {
    Preferences& prefs = world().prefs();
    // Only the value 1 hides the two alarms and moves on to 2, so later presses skip this step. An
    // unset preference reads as 0 and is left alone. The ad settings open in each case.
    if (prefs.GetInt("viewLumat", 0) == 1) {
        if (UIGamePanel* panel = UIGamePanel::instance(world())) {
            if (GameObject* g = panel->g_AD_Alarm01.Get()) g->SetActive(false);
            if (GameObject* g = panel->g_AD_Alarm02.Get()) g->SetActive(false);
        }
        prefs.SetInt("viewLumat", 2);
        prefs.Save();
    }
    if (AdControll* ads = AdControll::I(world())) ads->ADSetting();
}

// The view methods are described by name, while the toggles are not; Start attaches those to their
// buttons.
void OptionWin::Describe(Fields<OptionWin>& f) {
    f.Field("btn_Eff", &OptionWin::btn_Eff)
        .Field("btn_BGM", &OptionWin::btn_BGM)
        .Field("ani_Eff", &OptionWin::ani_Eff)
        .Field("ani_BGM", &OptionWin::ani_BGM)
        .Field("btn_ADSet", &OptionWin::btn_ADSet)
        .Field("Btn_SensitivityDown", &OptionWin::Btn_SensitivityDown)
        .Field("Btn_SensitivityUp", &OptionWin::Btn_SensitivityUp)
        .Field("btn_TapZoom", &OptionWin::btn_TapZoom)
        .Field("ani_TapZoom", &OptionWin::ani_TapZoom)
        .Field("btn_Vibration", &OptionWin::btn_Vibration)
        .Field("ani_Vibration", &OptionWin::ani_Vibration)
        .Field("SensitivityGauge", &OptionWin::SensitivityGauge)
        .Field("g_NameRow", &OptionWin::g_NameRow)
        .Field("btn_Name", &OptionWin::btn_Name)
        .Field("text_Name", &OptionWin::text_Name)
        .Field("btn_Install", &OptionWin::btn_Install)
        .Method("ViewEff", &OptionWin::ViewEff)
        .Method("ViewBGM", &OptionWin::ViewBGM)
        .Method("ViewSensitivity", &OptionWin::ViewSensitivity)
        .Method("ViewTapZoom", &OptionWin::ViewTapZoom)
        .Method("ViewVibration", &OptionWin::ViewVibration)
        .Method("ViewName", &OptionWin::ViewName)
        .Method("ViewInstall", &OptionWin::ViewInstall);
}

}  // namespace hf
