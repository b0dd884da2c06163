/*
 * Checks the player's application rules with table-driven cases: frame timing and render scale,
 * setting validation, pause and battery rules, the text control protocol, the fade between scenes,
 * the peer check and the tray menu model. Most helpers are free functions of their inputs, so each
 * case passes in values and compares the results. Three types keep state across calls, so their
 * tests depend on call order. RenderScalePolicy counts slow frames before changing scale,
 * PauseReasons tracks which reasons hold, and SceneChangeFade moves from fade-out to swap to
 * fade-in as time advances.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/ControlProtocol.h"
#include "app/FramePacing.h"
#include "app/PauseReasons.h"
#include "app/SceneChangeFade.h"
#include "app/SettingsSchema.h"
#include "app/TrayMenuModel.h"

namespace corvanne::app {
namespace {

// The setting maps to a frame interval in milliseconds: 0 gives 10, 1 gives 30 and 2 gives 60. Any
// other value, negative or large, falls back to 30.
TEST(FramePacing, IntervalFromPriority) {
    const std::vector<std::pair<int, int>> cases{{0, 10}, {1, 30}, {2, 60}, {-1, 30}, {3, 30}, {1000, 30}};
    for (const auto& [sleepTime, interval] : cases) EXPECT_EQ(FrameIntervalMs(sleepTime), interval) << sleepTime;
}

// Only the software rasterisers match. Hardware names that also contain LLVM do not, so the check
// is not a plain search for LLVM, and an empty name counts as hardware.
TEST(FramePacing, SoftwareRenderersAreRecognised) {
    const std::vector<std::pair<const char*, bool>> cases{
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
    };
    for (const auto& [name, software] : cases) EXPECT_EQ(IsSoftwareRenderer(name), software) << name;
}

// With a 30 ms interval, the delay is the interval minus the frame's work when both work and CPU
// cost fit in it, so 10 ms of work leaves 20. A frame of exactly 30 ms leaves 0. When either value
// goes over, the delay is a full interval: 45 ms of work rests 30, and so do 20 ms of work that
// cost 41 ms of CPU.
TEST(FramePacing, FramesNeverFollowEachOtherAtOnce) {
    struct Case {
        const char* name;
        int workMs;
        double costMs;
        int delayMs;
    };
    const Case cases[] = {
        {"a quick frame waits out the rest of the interval", 10, 12.0, 20},
        {"a frame of exactly the interval starts the next at once", 30, 30.0, 0},
        {"a frame over the interval rests a whole interval", 45, 45.0, 30},
        {"a frame whose threads cost more CPU than the interval rests too", 20, 41.0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextFrameDelayMs(c.workMs, c.costMs, 30), c.delayMs);
    }
}

// Full and Automatic start at twice the window size on a GPU and at window size on a software
// renderer. Balanced and Economy start at their fixed constants.
TEST(FramePacing, RenderScaleFollowsQualityAndRenderer) {
    struct Case {
        const char* name;
        RenderQuality quality;
        bool software;
        float scale;
    };
    const Case cases[] = {
        {"full on a GPU draws doubled", RenderQuality::Full, false, 2.0f},
        {"full on software draws every window pixel", RenderQuality::Full, true, 1.0f},
        {"balanced", RenderQuality::Balanced, false, RenderScalePolicy::kBalancedScale},
        {"economy", RenderQuality::Economy, true, RenderScalePolicy::kEconomyScale},
        {"automatic on a GPU starts doubled", RenderQuality::Automatic, false, 2.0f},
        {"automatic on software starts at window size", RenderQuality::Automatic, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenderScalePolicy(c.quality, c.software).Scale(), c.scale);
    }
}

// FrameRendered returns true only on the frame that changes the scale. A frame is slow only when
// it goes above the interval, so 30 ms at 30 is on time. Alternating slow and fast frames never
// add up to a drop. kSlowFramesToDrop slow frames in a row take Full from 2 to 1 and no lower.
TEST(FramePacing, FullDropsTheDoubledBufferOnlyOnSustainedMissedFrames) {
    RenderScalePolicy policy(RenderQuality::Full, false);
    // Isolated slow frames do not count.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(policy.FrameRendered(i % 2 ? 45.0 : 5.0, 30));
    // A frame exactly at the interval is on time.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(policy.FrameRendered(30.0, 30));
    EXPECT_EQ(policy.Scale(), 2.0f);
    // The first kSlowFramesToDrop minus one slow frames are only counted; the next one makes the
    // drop.
    for (int i = 1; i < RenderScalePolicy::kSlowFramesToDrop; ++i) EXPECT_FALSE(policy.FrameRendered(31.0, 30));
    EXPECT_TRUE(policy.FrameRendered(31.0, 30));
    EXPECT_EQ(policy.Scale(), 1.0f);
    for (int i = 0; i < 3 * RenderScalePolicy::kSlowFramesToDrop; ++i) EXPECT_FALSE(policy.FrameRendered(100.0, 30));
    EXPECT_EQ(policy.Scale(), 1.0f) << "full never draws below the window size";

    // Economy is fixed: however slow the frames are, its scale never changes.
    RenderScalePolicy fixed(RenderQuality::Economy, true);
    for (int i = 0; i < 3 * RenderScalePolicy::kSlowFramesToDrop; ++i) EXPECT_FALSE(fixed.FrameRendered(100.0, 30));
    EXPECT_EQ(fixed.Scale(), RenderScalePolicy::kEconomyScale);
}

// Automatic aims for frames of half the interval, 15 ms at 30: 15 keeps the scale and 16 is slow.
// Each run of kSlowFramesToDrop slow frames steps down one level, from window size to Balanced to
// Economy, returning true once per step. Economy is the lowest level.
TEST(FramePacing, AutomaticStepsDownUntilFramesTakeHalfTheInterval) {
    RenderScalePolicy policy(RenderQuality::Automatic, true);
    for (int i = 0; i < 3 * RenderScalePolicy::kSlowFramesToDrop; ++i) EXPECT_FALSE(policy.FrameRendered(15.0, 30));
    EXPECT_EQ(policy.Scale(), 1.0f) << "frames within half the interval keep the scale";
    const auto slowFrames = [&](double ms) {
        int drops = 0;
        // FrameRendered's bool adds 1 for each frame that changed the scale.
        for (int i = 0; i < RenderScalePolicy::kSlowFramesToDrop; ++i) drops += policy.FrameRendered(ms, 30);
        return drops;
    };
    EXPECT_EQ(slowFrames(16.0), 1);
    EXPECT_EQ(policy.Scale(), RenderScalePolicy::kBalancedScale);
    EXPECT_EQ(slowFrames(40.0), 1);
    EXPECT_EQ(policy.Scale(), RenderScalePolicy::kEconomyScale);
    EXPECT_EQ(slowFrames(40.0), 0) << "economy is the floor";

    RenderScalePolicy gpu(RenderQuality::Automatic, false);
    // ForceWindowSize moves a GPU automatic policy from its doubled start to window size at once,
    // without any slow frames.
    gpu.ForceWindowSize();
    EXPECT_EQ(gpu.Scale(), 1.0f);
}

// Stored names are compared literally: the first five include double quotes as part of the name
// and the rest have none. ValidatedValue with no stored text gives the default, for example sleep
// time 1, which is the 30 ms interval.
TEST(SettingsSchema, NamesAndDefaults) {
    const std::vector<std::tuple<Setting, std::string, int>> cases{
        {Setting::SleepTime, "\"Sleep time\"", 1},
        {Setting::PicPos, "\"PicPos\"", 2},
        {Setting::SoundVolume, "\"Sound Volume\"", 100},
        {Setting::Mute, "\"Mute\"", 1},
        {Setting::IconSmoothing, "\"Icon smoothing\"", 0},
        {Setting::ShowDialog, "Show dialog", 1},
        {Setting::PauseWhenCovered, "Pause when covered", 1},
        {Setting::PauseWhenLocked, "Pause when locked", 1},
        {Setting::OnBattery, "On battery", 1},
        {Setting::Quality, "Quality", 0},
    };
    for (const auto& [setting, name, value] : cases) {
        EXPECT_EQ(SpecOf(setting).name, name);
        EXPECT_EQ(ValidatedValue(setting, std::nullopt), value) << name;
    }
}

// Text is read as a whole integer; surrounding spaces and a leading plus are allowed. Fractions,
// trailing letters, empty text and numbers far beyond any range fall back to the default, as does
// any value outside the setting's accepted range. The ranges differ by setting: Mute and OnBattery
// accept 2, ShowDialog accepts -1, Quality accepts 3 but not 4, and SoundVolume stops at 100.
TEST(SettingsSchema, StoredTextFallsBackToTheDefaultWhenInvalid) {
    struct Case {
        Setting setting;
        const char* text;
        int expected;
    };
    const std::vector<Case> cases{
        {Setting::SleepTime, "0", 0},
        {Setting::SleepTime, "2", 2},
        {Setting::SleepTime, "3", 1},
        {Setting::SleepTime, "-1", 1},
        {Setting::SleepTime, "high", 1},
        {Setting::SleepTime, "", 1},
        {Setting::SleepTime, "1.5", 1},
        {Setting::SleepTime, " 2 ", 2},
        {Setting::SleepTime, "+2", 2},
        {Setting::PicPos, "0", 0},
        {Setting::PicPos, "9", 2},
        {Setting::PicPos, "1x", 2},
        {Setting::SoundVolume, "0", 0},
        {Setting::SoundVolume, "100", 100},
        {Setting::SoundVolume, "101", 100},
        {Setting::SoundVolume, "55", 55},
        {Setting::SoundVolume, "-5", 100},
        {Setting::SoundVolume, "99999999999999999999", 100},
        {Setting::Mute, "0", 0},
        {Setting::Mute, "2", 2},
        {Setting::Mute, "yes", 1},
        {Setting::IconSmoothing, "1", 1},
        {Setting::IconSmoothing, "junk", 0},
        {Setting::ShowDialog, "0", 0},
        {Setting::ShowDialog, "-1", -1},
        {Setting::PauseWhenCovered, "0", 0},
        {Setting::PauseWhenCovered, "2", 1},
        {Setting::PauseWhenLocked, "0", 0},
        {Setting::PauseWhenLocked, "off", 1},
        {Setting::OnBattery, "0", 0},
        {Setting::OnBattery, "2", 2},
        {Setting::OnBattery, "3", 1},
        {Setting::Quality, "3", 3},
        {Setting::Quality, "4", 0},
        {Setting::Quality, "-1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidatedValue(c.setting, std::string_view(c.text)), c.expected)
            << SpecOf(c.setting).name << " = '" << c.text << "'";
}

// The player runs only while no reason holds. Set returns true only when running changes. Adding a
// second reason, or clearing one of two, changes nothing. Setting a held reason again, or clearing
// one that does not hold, does nothing. Clearing the last held reason starts the player again.
TEST(PauseReasons, RunsOnlyWhileNoReasonHolds) {
    struct Step {
        const char* name;
        PauseReason reason;
        bool holds;
        bool runningChanged;
        bool running;
    };
    const std::vector<Step> steps{
        {"the user suspends", PauseReason::UserSuspend, true, true, false},
        {"a window covers the scene as well", PauseReason::Covered, true, false, false},
        {"the user resumes while it is still covered", PauseReason::UserSuspend, false, false, false},
        {"the same reason again", PauseReason::Covered, true, false, false},
        {"the window goes", PauseReason::Covered, false, true, true},
        {"a reason that did not hold ends", PauseReason::Locked, false, false, true},
        {"the screen locks", PauseReason::Locked, true, true, false},
        {"on battery too", PauseReason::Battery, true, false, false},
        {"unlocked", PauseReason::Locked, false, false, false},
        {"on mains", PauseReason::Battery, false, true, true},
    };
    PauseReasons reasons;
    EXPECT_TRUE(reasons.Running());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(reasons.Set(step.reason, step.holds), step.runningChanged);
        EXPECT_EQ(reasons.Running(), step.running);
        EXPECT_EQ(reasons.Holds(step.reason), step.holds);
    }
}

// Only on battery does Economy lower the chosen quality, and only on battery does Pause ask to
// pause. On mains the chosen quality stays and nothing pauses, and Nothing keeps the quality on
// battery too.
TEST(PauseReasons, BatteryLowersTheQualityOrPausesAsSet) {
    struct Case {
        const char* name;
        RenderQuality chosen;
        bool onBattery;
        BatteryAction action;
        RenderQuality quality;
        bool pauses;
    };
    const std::vector<Case> cases{
        {"mains keeps the chosen quality", RenderQuality::Full, false, BatteryAction::Economy, RenderQuality::Full,
         false},
        {"battery with Economy", RenderQuality::Full, true, BatteryAction::Economy, RenderQuality::Economy, false},
        {"battery with nothing", RenderQuality::Balanced, true, BatteryAction::Nothing, RenderQuality::Balanced, false},
        {"battery with pause", RenderQuality::Automatic, true, BatteryAction::Pause, RenderQuality::Automatic, true},
        {"mains with pause", RenderQuality::Automatic, false, BatteryAction::Pause, RenderQuality::Automatic, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EffectiveQuality(c.chosen, c.onBattery, c.action), c.quality);
        EXPECT_EQ(BatteryPauses(c.onBattery, c.action), c.pauses);
    }
}

// Names match exactly and in lower case: capitals, prefixes, trailing spaces, empty text and
// numbers are all refused.
TEST(PauseReasons, QualityNames) {
    const std::vector<std::pair<std::string, std::optional<RenderQuality>>> cases{
        {"automatic", RenderQuality::Automatic},
        {"full", RenderQuality::Full},
        {"balanced", RenderQuality::Balanced},
        {"economy", RenderQuality::Economy},
        {"Full", std::nullopt},
        {"", std::nullopt},
        {"ful", std::nullopt},
        {"economy ", std::nullopt},
        {"2", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ParseQualityName(name), expected);
    }
}

// ParseRequest takes one whole line for the three commands without an argument. The line must end
// in a newline (CRLF is accepted) and be exactly the lower-case command, with no spaces, extra
// words or NUL. An empty line or one longer than kMaxRequestBytes is refused. Whatever
// FormatRequest produces parses back to the same command.
TEST(ControlProtocol, RequestsParseExactly) {
    const std::vector<std::pair<std::string, std::optional<ControlCommand>>> cases{
        {"quit\n", ControlCommand::Quit},
        {"suspend\n", ControlCommand::Suspend},
        {"resume\n", ControlCommand::Resume},
        {"resume\r\n", ControlCommand::Resume},
        {"quit", std::nullopt},
        {"QUIT\n", std::nullopt},
        {" quit\n", std::nullopt},
        {"quit now\n", std::nullopt},
        {"\n", std::nullopt},
        {"", std::nullopt},
        {std::string("qu\0it\n", 6), std::nullopt},
        {std::string(kMaxRequestBytes + 1, 'a') + "\n", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(ParseRequest(line), expected) << line;
    for (ControlCommand c : {ControlCommand::Quit, ControlCommand::Suspend, ControlCommand::Resume})
        EXPECT_EQ(ParseRequest(FormatRequest(c)), c);
}

TEST(ControlProtocol, RequestsWithAnArgument) {
    // longPath is a slash plus kMaxRequestPathBytes characters, one byte more than that limit.
    const std::string longPath = "/" + std::string(kMaxRequestPathBytes, 'p');
    struct Case {
        const char* name;
        std::string line;
        std::optional<ControlRequest> expected;
    };
    // ParseControlRequest also takes status, scene and trigger. A scene path must start with a
    // slash and is kept whole after the single space, inner spaces included; empty, NUL-bearing
    // and over-long paths are refused. trigger takes only unsigned digits, and commands without an
    // argument refuse one. Each accepted request formats back to the same request.
    const std::vector<Case> cases{
        {"status", "status\n", ControlRequest{ControlCommand::Status, {}}},
        {"scene", "scene /home/u/a b.scene\n", ControlRequest{ControlCommand::Scene, "/home/u/a b.scene"}},
        {"scene with CRLF", "scene /x.scene\r\n", ControlRequest{ControlCommand::Scene, "/x.scene"}},
        {"relative scene path", "scene x.scene\n", std::nullopt},
        {"scene without a path", "scene\n", std::nullopt},
        {"scene with an empty path", "scene \n", std::nullopt},
        {"scene path with NUL", std::string("scene /a\0b\n", 11), std::nullopt},
        {"scene path too long", "scene " + longPath + "\n", std::nullopt},
        {"status with an argument", "status now\n", std::nullopt},
        {"trigger", "trigger 41002\n", ControlRequest{ControlCommand::Trigger, "41002"}},
        {"trigger not a number", "trigger 4x\n", std::nullopt},
        {"trigger negative", "trigger -1\n", std::nullopt},
        {"quit with an argument", "quit now\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseControlRequest(c.line), c.expected);
        if (c.expected) {
            EXPECT_EQ(ParseControlRequest(FormatRequest(*c.expected)), c.expected);
        }
    }
    // The simple parser keeps refusing anything that needs the player's answer.
    EXPECT_EQ(ParseRequest("status\n"), std::nullopt);
    EXPECT_EQ(ParseRequest("scene /x.scene\n"), std::nullopt);
}

TEST(ControlProtocol, RepliesStayOneLine) {
    // A reply is always a single line: ok, or error followed by the message with each newline and
    // carriage return turned into a space.
    EXPECT_EQ(FormatReply(true, {}), "ok\n");
    EXPECT_EQ(FormatReply(false, "bad\nfile\r"), "error: bad file \n");
    PlayerStatus status;
    status.suspended = true;
    status.scene = "Lake";
    status.path = "/s/Lake.scene";
    status.framesPerSecond = 29.96;
    status.renderScale = 0.5;
    // FormatStatus packs the status into one line, and StatusReplyLines spreads it into labelled
    // lines. Frames per second show to one decimal (29.96 becomes 30.0) and the render scale to
    // two (0.50).
    const std::string text = FormatStatus(status);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(StatusReplyLines(text), "state: suspended\nscene: Lake\nfile: /s/Lake.scene\n"
                                      "frames per second: 30.0\nrender scale: 0.50\n");
}

TEST(SceneChangeFade, OldSceneFadesOutThenTheNewOneFadesIn) {
    SceneChangeFade fade;
    EXPECT_FALSE(fade.Active());
    // Start takes the current time, the fade-out and the fade-in: here 1 s and 0.5 s from time 10.
    // Black reaches 0.5 at 10.5 and is full at 11.0, where swapNow is set once. It then falls: at
    // 11.25, a quarter second into a half-second fade-in gives 0.5. Past 11.5 the picture is clear
    // and the fade is no longer active.
    fade.Start(10.0, 1.0, 0.5);
    ASSERT_TRUE(fade.Active());
    auto step = fade.Advance(10.5);
    EXPECT_FALSE(step.swapNow);
    EXPECT_NEAR(step.blackAlpha, 0.5f, 1e-4f);
    step = fade.Advance(11.0);
    EXPECT_TRUE(step.swapNow) << "the swap happens in black";
    EXPECT_FLOAT_EQ(step.blackAlpha, 1.0f);
    step = fade.Advance(11.25);
    EXPECT_FALSE(step.swapNow) << "only once";
    EXPECT_NEAR(step.blackAlpha, 0.5f, 1e-4f);
    step = fade.Advance(11.6);
    EXPECT_FLOAT_EQ(step.blackAlpha, 0.0f);
    EXPECT_FALSE(fade.Active());
}

TEST(SceneChangeFade, StoppedItLeavesTheSceneClear) {
    SceneChangeFade fade;
    fade.Start(5.0, 1.0, 1.0);
    // Stop ends the fade at once, so later Advance calls report no swap and no black.
    fade.Stop();
    EXPECT_FALSE(fade.Active());
    const auto step = fade.Advance(5.5);
    EXPECT_FALSE(step.swapNow);
    EXPECT_FLOAT_EQ(step.blackAlpha, 0.0f);
}

// Fade durations are clamped: zero, negative and NaN become kMinSeconds, and huge ones become
// kMaxSeconds. The swap comes exactly when the clamped fade-out ends, not at 99 percent of it.
TEST(SceneChangeFade, OddDurationsAreClamped) {
    struct Case {
        const char* name;
        double out;
        double expectedOut;
    };
    const std::vector<Case> cases{{"zero", 0.0, SceneChangeFade::kMinSeconds},
                                  {"negative", -3.0, SceneChangeFade::kMinSeconds},
                                  {"NaN", std::nan(""), SceneChangeFade::kMinSeconds},
                                  {"huge", 1e9, SceneChangeFade::kMaxSeconds}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneChangeFade fade;
        fade.Start(0.0, c.out, c.out);
        EXPECT_FALSE(fade.Advance(c.expectedOut * 0.99).swapNow);
        EXPECT_TRUE(fade.Advance(c.expectedOut).swapNow);
    }
}

TEST(SceneChangeFade, AChangeDuringTheFadeInStartsFromTheDarknessReached) {
    SceneChangeFade fade;
    fade.Start(0.0, 1.0, 1.0);
    ASSERT_TRUE(fade.Advance(1.0).swapNow);
    // After the swap at 1.0, 0.75 s into a 1 s fade-in leaves black at 0.25.
    EXPECT_NEAR(fade.Advance(1.75).blackAlpha, 0.25f, 1e-4f);
    // A new Start in the middle of a fade-in continues from the black already reached (0.25)
    // rather than from clear.
    fade.Start(1.75, 1.0, 1.0);
    EXPECT_NEAR(fade.Advance(1.75).blackAlpha, 0.25f, 1e-4f) << "no jump back to clear";
}

// Only a peer with the same user id as the player is allowed; id 0 is refused like any other
// different id.
TEST(ControlProtocol, OnlyTheSameUserIsAllowed) {
    EXPECT_TRUE(PeerAllowed(1000, 1000));
    EXPECT_FALSE(PeerAllowed(0, 1000));
    EXPECT_FALSE(PeerAllowed(1001, 1000));
}

// Texts, commands and check marks of the tray menu for each state.
TEST(TrayMenuModel, ItemsAndCheckMarks) {
    // MenuState holds the picture position (0 stretch, 1 fit, 2 fill), whether icons are shown and
    // whether icon smoothing is on, in that order, as the expected check marks show.
    struct Case {
        const char* name;
        MenuState state;
        bool stretch, fit, fill, icons, smoothing;
    };
    const std::vector<Case> cases{
        {"stretched, icons shown", {0, true, false}, true, false, false, true, false},
        {"fit, icons hidden and smoothed", {1, false, true}, false, true, false, false, true},
        {"fill, icons shown and smoothed", {2, true, true}, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto menu = BuildTrayMenu(c.state);
        // Without a scene library the menu has six entries in a fixed order, with the separator
        // between Exit and the wallpaper link.
        ASSERT_EQ(menu.size(), 6u);
        EXPECT_EQ(menu[0].text, "Settings...");
        EXPECT_EQ(menu[0].command, kCommandSettings);
        EXPECT_EQ(menu[1].text, "Icons");
        ASSERT_EQ(menu[1].submenu.size(), 2u);
        EXPECT_EQ(menu[1].submenu[0].text, "Show desktop icons");
        EXPECT_EQ(menu[1].submenu[0].command, kCommandToggleIcons);
        EXPECT_EQ(menu[1].submenu[0].checked, c.icons);
        EXPECT_EQ(menu[1].submenu[1].text, "Icon smoothing");
        EXPECT_EQ(menu[1].submenu[1].command, kCommandIconSmoothing);
        EXPECT_EQ(menu[1].submenu[1].checked, c.smoothing);
        EXPECT_EQ(menu[2].text, "Picture position");
        ASSERT_EQ(menu[2].submenu.size(), 3u);
        // Exactly one position is checked: the one named by the state's first field.
        const std::vector<std::tuple<std::string, int, bool>> positions{
            {"Stretch", kCommandStretch, c.stretch}, {"Fit", kCommandFit, c.fit}, {"Fill", kCommandFill, c.fill}};
        for (std::size_t i = 0; i < positions.size(); ++i) {
            EXPECT_EQ(menu[2].submenu[i].text, std::get<0>(positions[i]));
            EXPECT_EQ(menu[2].submenu[i].command, std::get<1>(positions[i]));
            EXPECT_EQ(menu[2].submenu[i].checked, std::get<2>(positions[i])) << i;
        }
        EXPECT_EQ(menu[3].text, "Exit");
        EXPECT_EQ(menu[3].command, kCommandExit);
        EXPECT_TRUE(menu[4].IsSeparator());
        EXPECT_EQ(menu[5].text, "Get more wallpapers");
        EXPECT_EQ(menu[5].command, kCommandMoreWallpapers);
    }
}

// The Scene submenu appears only when scenes are passed, and it goes in at index 1, ahead of
// Icons. It lists each name with command kCommandFirstScene plus its index and checks the current
// one (index 2, Snow). A separator and the add-scene entry follow.
TEST(TrayMenuModel, SceneSubmenuListsTheLibrary) {
    const MenuState state;
    const auto bare = BuildTrayMenu(state);
    EXPECT_TRUE(std::none_of(bare.begin(), bare.end(), [](const MenuEntry& e) { return e.text == "Scene"; }))
        << "no library, no submenu";
    SceneMenuState scenes;
    scenes.names = {"Built-in scene", "Lake", "Snow"};
    scenes.current = 2;
    const auto menu = BuildTrayMenu(state, scenes);
    ASSERT_EQ(menu[1].text, "Scene");
    const auto& items = menu[1].submenu;
    ASSERT_EQ(items.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[static_cast<std::size_t>(i)].text, scenes.names[static_cast<std::size_t>(i)]);
        EXPECT_EQ(items[static_cast<std::size_t>(i)].command, kCommandFirstScene + i);
        EXPECT_EQ(items[static_cast<std::size_t>(i)].checked, i == 2);
        EXPECT_TRUE(IsSceneCommand(items[static_cast<std::size_t>(i)].command));
    }
    EXPECT_TRUE(items[3].IsSeparator());
    EXPECT_EQ(items[4].command, kCommandAddScene);
    // IsSceneCommand covers only the scene range; a picture-position command lies outside it.
    EXPECT_FALSE(IsSceneCommand(kCommandFill));
}

} // namespace
} // namespace corvanne::app
