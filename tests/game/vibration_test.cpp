// Vibration: a short pulse on a shot and a stronger one on a kill while the switch is on; nothing
// while it is off. The switch starts where the device says (on for a touch screen that vibrates)
// until the player sets it in the options window, which stores it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/platform/Haptics.h"
#include "ingame_fixture.h"

namespace hf::testing {
namespace {

class RecordingHaptics : public Haptics {
public:
    RecordingHaptics(std::vector<Pulse>& pulses, bool onByDefault) : pulses_(pulses), onByDefault_(onByDefault) {}
    void Vibrate(Pulse pulse) override { pulses_.push_back(pulse); }
    bool OnByDefault() const override { return onByDefault_; }

private:
    std::vector<Pulse>& pulses_;
    bool onByDefault_;
};

class Vibration : public IngameScene {
public:
    bool touchScreen = true;
    std::vector<Haptics::Pulse> pulses;
    void Configure() override {
        Platform(w).Register<Haptics>(std::make_unique<RecordingHaptics>(pulses, touchScreen));
    }
};

TEST_F(Vibration, AShotPulsesShortAndAKillStrong) {
    ASSERT_TRUE(ud->vibration()) << "on by default where the device says so";
    WaitForInput();
    igm->hp = 1e6f;
    Shoot();
    ASSERT_EQ(pulses, std::vector<Haptics::Pulse>{Haptics::Pulse::Shot});
    Steps(40);
    WaitForInput();
    igm->hp = 0.5f;
    Shoot();
    EXPECT_EQ(pulses, (std::vector<Haptics::Pulse>{Haptics::Pulse::Shot, Haptics::Pulse::Kill}));
}

TEST_F(Vibration, TheStoredSwitchOffSilencesShots) {
    ud->vibration(false);
    EXPECT_EQ(w.prefs().GetInt("vibration", 1), 0);
    WaitForInput();
    igm->hp = 1e6f;
    Shoot();
    EXPECT_TRUE(pulses.empty());
}

class VibrationSwitch : public IngameScene {
public:
    std::vector<Haptics::Pulse> pulses;
    bool StartsInPlay() const override { return false; }
};

TEST_F(VibrationSwitch, IsOffWithoutAMotorAndTheOptionsSwitchStoresIt) {
    EXPECT_FALSE(ud->vibration()) << "the fallback (a desktop) has no motor";
    EXPECT_FALSE(w.prefs().HasKey("vibration")) << "a default is not written";
    Tap("Btn_Option");
    Tap("btn_Vibration");
    EXPECT_TRUE(ud->vibration());
    EXPECT_EQ(w.prefs().GetInt("vibration", 0), 1);
    Tap("btn_Vibration");
    EXPECT_FALSE(ud->vibration());
    EXPECT_EQ(w.prefs().GetInt("vibration", 1), 0);
}

}  // namespace
}  // namespace hf::testing
