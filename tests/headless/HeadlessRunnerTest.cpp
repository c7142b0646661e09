/*
 * Feeds scripted input to a world through a HeadlessRunner, without a window, and checks what the
 * world saw in each frame. Script turns text into events, Load queues them, and Run or Step
 * applies those that are due before the world updates; PointerLog then writes down the input and
 * one random draw per frame. The recording test sends the same input out to a file and back, and
 * expects both logs to agree. The tap tests add a UI, where a button's name has to be resolved to
 * a screen position when its frame comes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../ui/UiFixture.h"
#include "backend/headless/HeadlessRunner.h"

namespace hf {
namespace {

// Notes what the primary pointer does in each frame, with the frame number.
class PointerLog : public Component {
public:
    // The order of these checks is the order of the entries within a frame (down, up, key,
    // touches), and the expected lists rely on it.
    void Update() override {
        const Input& in = world().input();
        std::string f = std::to_string(world().time().frameCount);
        if (in.PointerDown()) seen.push_back(f + " down " + Pos());
        if (in.PointerUp()) seen.push_back(f + " up " + Pos());
        if (in.KeyDown(Key::B)) seen.push_back(f + " key b");
        if (in.TouchCount() > 0) seen.push_back(f + " touches " + std::to_string(in.TouchCount()));
        // One draw is made in each frame whatever the input, so two runs give equal lists only
        // with the same seed and the same number of frames.
        draws.push_back(world().random().Range(0, 1000));
    }
    std::string Pos() const {
        Vec2 p = world().input().PointerPosition();
        // The casts drop fractions: a press at 10.25 20 is logged as 10,20.
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    std::vector<std::string> seen;
    std::vector<int> draws;
};

// A parse failure is reported with its message and yields an empty script, so the test goes on
// without reading an empty result. The name "test" is what error texts such as "test:2: ..." begin
// with.
InputScript Script(const char* text) {
    std::string error;
    auto s = ParseInputScript(text, "test", error);
    EXPECT_TRUE(s) << error;
    return s ? *s : InputScript{};
}

TEST(HeadlessRunner, StepsAtTheFixedFrameTimeAndAppliesEventsInTheirFrame) {
    World world;
    PointerLog& log = world.CreateObject("L").AddComponent<PointerLog>();
    HeadlessRunner runner(world);
    runner.Load(Script("frame 3 press 960 100\nframe 5 release 970 110\nframe 7 key B\n"
                       "frame 8 touch-down 1 5 5\nframe 9 touch-up 1 5 5\n"));
    // Frames count from 1: an event for frame 3 is seen by the third update, while frameCount is
    // 3.
    runner.Run(10);
    EXPECT_EQ(world.time().frameCount, 10);
    EXPECT_NEAR(world.time().time, 10.0 / 60.0, 1e-6);
    // The mouse counts as one touch from its press to the frame of its release.
    EXPECT_EQ(log.seen, (std::vector<std::string>{"3 down 960,100", "3 touches 1", "4 touches 1", "5 up 970,110",
                                                  "5 touches 1", "7 key b", "8 down 5,5", "8 touches 1", "9 up 5,5",
                                                  "9 touches 1"}));
    EXPECT_EQ(runner.PendingEvents(), 0u);
}

TEST(HeadlessRunner, ResizeAtFrameZeroIsThereBeforeTheFirstFrame) {
    World world;
    HeadlessRunner runner(world);
    // Load applies the frame 0 resize at once, so the size is already there with no step taken,
    // while the press of the same frame stays queued.
    runner.Load(Script("frame 0 resize 800 600 200\nframe 0 press 1 2\n"));
    EXPECT_EQ(world.input().ScreenWidth(), 800);
    EXPECT_EQ(world.input().Dpi(), 200);
    EXPECT_FALSE(world.input().PointerHeld());
    runner.Step();
    EXPECT_TRUE(world.input().PointerDown());  // other frame-0 events join the first frame
}

TEST(HeadlessRunner, EventsForAPassedFrameGoIntoTheNextOne) {
    World world;
    HeadlessRunner runner(world, 0.5f);
    runner.Run(5);
    // Frame 2 is long past after five steps, so the event arrives in frame 6 instead of being
    // dropped; six frames of 0.5 s make the 3.0 s checked below.
    runner.Schedule(2, InputEvent{InputEvent::Type::PointerDown});
    runner.Step();
    EXPECT_TRUE(world.input().PointerDown());
    EXPECT_NEAR(world.time().time, 3.0, 1e-9);
}

TEST(HeadlessRunner, RecordingReplaysToTheSameFrames) {
    namespace fs = std::filesystem;
    fs::path file = fs::temp_directory_path() / ("hf_record_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
    std::vector<std::string> first;
    std::vector<int> firstDraws;
    {
        World world(99);
        PointerLog& log = world.CreateObject("L").AddComponent<PointerLog>();
        HeadlessRunner runner(world);
        InputRecorder rec;
        std::string error;
        // The seed is handed to the world and to the recorder separately, and the two must agree,
        // because the replay builds its world from the one in the file.
        ASSERT_TRUE(rec.Open(file.string(), 99, world, error)) << error;
        // The recorder is attached before the script is loaded, since Load can already feed input
        // to the world, as it does with a frame 0 resize.
        rec.Attach(world);
        runner.Load(Script("frame 2 press 10.25 20\nframe 4 move 30 40\nframe 6 release 30 40\nframe 7 key B\n"
                           "frame 8 touch-down 4 1 1\nframe 8 touch-up 4 1 1\n"));
        runner.Run(12);
        // The recorder is destroyed before the world, so the world must let go of it first;
        // nothing more reaches it once the file is finished.
        world.SetInputObserver(nullptr);
        // The last event is in frame 8, so the end frame has to be stored for the replay to run
        // the quiet frames up to 12 and make their draws too.
        ASSERT_TRUE(rec.Finish(world.time().frameCount));
        first = log.seen;
        firstDraws = log.draws;
    }
    std::string error;
    auto replay = ReadInputScript(file.string(), error);
    ASSERT_TRUE(replay) << error;
    EXPECT_EQ(replay->seed, 99u);
    EXPECT_EQ(replay->endFrame, 12);
    World world(*replay->seed);
    PointerLog& log = world.CreateObject("L").AddComponent<PointerLog>();
    HeadlessRunner runner(world);
    runner.Load(*replay);
    runner.Run(*replay->endFrame);
    EXPECT_EQ(log.seen, first);
    EXPECT_EQ(log.draws, firstDraws);
    // Two empty logs would also be equal, so this makes sure that something was compared.
    EXPECT_FALSE(first.empty());
    fs::remove(file);
}

TEST(HeadlessRunner, RecorderReportsAFileItCannotWrite) {
    World world;
    InputRecorder rec;
    std::string error;
    EXPECT_FALSE(rec.Open("/nonexistent-dir/rec.txt", 1, world, error));
    EXPECT_EQ(error, "/nonexistent-dir/rec.txt: cannot be written");
    // Finish fails as well when Open did, so a caller that checks only the end still learns that
    // there is no recording.
    EXPECT_FALSE(rec.Finish(0));
}

// A tap presses the centre of the one button of its name that takes a click when its frame comes.
// The canvas is scaled (1280 x 720 against the 1920 x 1080 reference), so the centre is in pixels.
TEST(HeadlessRunner, ATapPressesTheButtonCentreAndReleasesItNextFrame) {
    test::UiWorld ui(1280, 720);
    // The scale is 1280 / 1920 = 2/3, so the offset (300, -150) becomes (200, -100) pixels from
    // the screen centre (640, 360), which gives the 840,260 expected below.
    auto& go = ui.MakeButton("Btn_Go", {300, -150}, {200, 100});
    int clicks = 0;
    go.onClick.AddListener([&] { ++clicks; });
    PointerLog& log = ui.world.CreateObject("L").AddComponent<PointerLog>();
    HeadlessRunner runner(ui.world);
    runner.Load(Script("frame 2 tap Btn_Go\n"));
    EXPECT_TRUE(runner.Run(4));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(log.seen, (std::vector<std::string>{"2 down 840,260", "2 touches 1", "3 up 840,260", "3 touches 1"}));
}

TEST(HeadlessRunner, ATapWithoutExactlyOneButtonToTakeItStopsTheRun) {
    struct Case {
        const char* name;
        std::function<void(test::UiWorld&)> build;
        const char* error;
    };
    const Case cases[] = {
        {"no such name", [](test::UiWorld& ui) { ui.MakeButton("Other", {0, 0}, {100, 100}); },
         "test:2: no button Btn_Go to tap"},
        {"hidden", [](test::UiWorld& ui) { ui.MakeButton("Btn_Go", {0, 0}, {100, 100}).gameObject().SetActive(false); },
         "test:2: no button Btn_Go to tap"},
        {"not interactable", [](test::UiWorld& ui) { ui.MakeButton("Btn_Go", {0, 0}, {100, 100}).interactable = false; },
         "test:2: no button Btn_Go to tap"},
        {"covered by a window",
         [](test::UiWorld& ui) {
             ui.MakeButton("Btn_Go", {0, 0}, {100, 100});
             // The window is larger, has the same centre and is made after the button, so it takes
             // the click there; finding the button by name is not enough.
             ui.Element("Window", nullptr, {0, 0}, {400, 400}).AddComponent<Image>();
         },
         "test:2: no button Btn_Go to tap"},
        {"two of them",
         [](test::UiWorld& ui) {
             // The two buttons stand well apart, so neither covers the other and the shared name
             // alone stops the tap.
             ui.MakeButton("Btn_Go", {-300, 0}, {100, 100});
             ui.MakeButton("Btn_Go", {300, 0}, {100, 100});
         },
         "test:2: two buttons Btn_Go"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::UiWorld ui;
        c.build(ui);
        HeadlessRunner runner(ui.world);
        // The key event puts the tap on the second line of the script, hence "test:2" in the
        // errors: the number is the line, not the frame. Frames 1 and 2 still run before the stop.
        runner.Load(Script("frame 1 key B\nframe 3 tap Btn_Go\n"));
        EXPECT_FALSE(runner.Run(10));
        EXPECT_EQ(ui.world.time().frameCount, 2) << "the frame of the tap is not stepped";
        EXPECT_EQ(runner.error(), c.error);
        EXPECT_FALSE(runner.Step()) << "a stopped run stays stopped";
    }
}

}  // namespace
}  // namespace hf
