/*
 * Checks how parameters notify and derive values. Controls attached to a MediaParamT are told of
 * each set in the order they were attached, and the control passed as the source is skipped.
 * SetIfChanged stays silent when the value is equal, and Remove drops every attachment of a
 * control. Copies carry the value but not the attachments. BindValue runs at once, while
 * BindHandler waits for a change, and either side of a binding may be destroyed first.
 * UINTSclaleTo derives its scaled value from a scale and an offset, and the random helpers repeat
 * after reseeding and stay within their range.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/MediaParam.h"
#include "params/Random.h"

namespace corvanne {
namespace {

// Records every notification it receives, with its name, into a shared log.
class LoggingControl : public MediaControl {
public:
    // The log is held by reference, so it must outlive the control. Several controls share one
    // log, so the order of its entries is the order of the notifications.
    LoggingControl(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    // The source pointer is ignored; only the fact and the order of the call are recorded.
    void OnParamChanged(MediaControl*) override { log_.push_back(name_); }
    void OnParamDestroyed() override { log_.push_back(name_ + " destroyed"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST(MediaParam, NotifiesInAttachmentOrderSkippingTheSource) {
    std::vector<std::string> log;
    LoggingControl a("a", log), b("b", log), c("c", log);
    MediaParamT<int> param;
    param.Attach(&a);
    param.Attach(&b);
    param.Attach(&c);

    // b is passed as the source of this change, so only a and c are logged, in the order they were
    // attached.
    param.Set(1, &b);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));

    log.clear();
    // The value is already 1 after the Set above, so no control is told.
    param.SetIfChanged(1);
    EXPECT_TRUE(log.empty()) << "same value: nobody is told";
    // SetIfChanged passes no source, so all three controls are told, b included.
    param.SetIfChanged(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));

    log.clear();
    // a is now attached twice. The single Remove below must take out both entries, or a would
    // still appear in the log.
    param.Attach(&a);
    param.Remove(&a);
    param.SetIfChanged(3);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "c"})) << "Remove drops every occurrence";
}

TEST(MediaParam, CopiesTakeTheValueButNotTheControls) {
    std::vector<std::string> log;
    LoggingControl a("a", log);
    MediaParamT<float> original(2.5f);
    original.Attach(&a);
    // The copy starts from 2.5 but has none of original's controls, so a's log stays empty when
    // the copy changes.
    MediaParamT<float> copy(original);
    EXPECT_EQ(copy.Get(), 2.5f);
    copy.SetIfChanged(3.0f);
    EXPECT_TRUE(log.empty());
    // The one control a copy holds is its own undo control. a, which is attached to original, is
    // not counted.
    EXPECT_EQ(copy.ControlCount(), 1u) << "only its own undo control";
    // Detaches a so that original has no control of this test left attached when it is destroyed.
    original.Remove(&a);
}

// Receives bound calls. setSpeed records each value together with the scaled value of watched at
// that moment, which shows whether the scale was recomputed before the binding ran.
struct Target {
    void setSpeed(std::uint32_t v) {
        speeds.push_back(v);
        // -1 marks a call made while no parameter was being watched.
        scaledSeen.push_back(watched ? watched->Scaled() : -1.0f);
    }
    void changed() { ++changes; }
    std::vector<std::uint32_t> speeds;
    std::vector<float> scaledSeen;
    const UINTSclaleTo<float>* watched = nullptr;
    int changes = 0;
};

TEST(Binding, ValueBindingRunsAtOnceHandlerBindingWaitsForAChange) {
    // Scale 0.02, offset 0 and stored value 50 give a scaled value of 50 * 0.02 = 1.0 here, and
    // 100 * 0.02 = 2.0 after the change below.
    UINTSclaleTo<float> speed(0.02f, 0.0f, 50);
    Target target;
    target.watched = &speed;
    ParamBindingList bindings;
    // BindValue calls setSpeed with the current value straight away, which is why speeds already
    // holds 50. BindHandler only reacts to later changes.
    BindValue<std::uint32_t>(speed, bindings, &target, &Target::setSpeed);
    BindHandler(speed, bindings, &target, &Target::changed);
    EXPECT_EQ(target.speeds, std::vector<std::uint32_t>{50});
    EXPECT_EQ(target.changes, 0);

    // One change runs each binding once.
    speed.SetIfChanged(100);
    EXPECT_EQ(target.speeds, (std::vector<std::uint32_t>{50, 100}));
    EXPECT_EQ(target.changes, 1);
    // The scaled value is recomputed before later bindings run.
    EXPECT_FLOAT_EQ(target.scaledSeen.back(), 2.0f);
}

TEST(Binding, EitherSideMayGoFirst) {
    Target target;
    {
        // The parameter dies first; the bindings then die without touching it (ASan checks).
        ParamBindingList bindings;
        {
            // Declared inside the bindings' scope, so the parameter is destroyed before them.
            MediaParamT<std::uint32_t> param(1u);
            BindValue<std::uint32_t>(param, bindings, &target, &Target::setSpeed);
            BindHandler(param, bindings, &target, &Target::changed);
        }
    }
    {
        // The bindings die first and detach themselves.
        MediaParamT<std::uint32_t> param(1u);
        {
            ParamBindingList bindings;
            BindValue<std::uint32_t>(param, bindings, &target, &Target::setSpeed);
            BindHandler(param, bindings, &target, &Target::changed);
            // Three controls: the two bindings plus the one the parameter keeps for itself, which
            // is the one left after the bindings go.
            EXPECT_EQ(param.ControlCount(), 3u);
        }
        EXPECT_EQ(param.ControlCount(), 1u);
        // With the bindings gone, this change reaches no target method.
        param.SetIfChanged(2u);
    }
    // Each block's BindValue produced one immediate 1. Nothing later reached the target, and the
    // handler never fired.
    EXPECT_EQ(target.speeds, (std::vector<std::uint32_t>{1, 1}));
    EXPECT_EQ(target.changes, 0);
}

TEST(ScaledInteger, FloatAndByteScaling) {
    struct Case {
        const char* name;
        float scale, offset;
        std::uint32_t stored;
        float expected;
    };
    // Scaled is stored * scale + offset. 120 * 0.01 gives 1.2, and 3 * 2 - 1 gives 5. 0xFFFFFFFF
    // is read as unsigned, so it gives about 4.29e7 rather than a negative value.
    const Case floats[] = {
        {"hundredths", 0.01f, 0.0f, 120, 1.2f},
        {"unsigned conversion stays positive", 0.01f, 0.0f, 0xFFFFFFFFu, 4.2949673e7f},
        {"offset", 2.0f, -1.0f, 3, 5.0f},
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.name);
        UINTSclaleTo<float> value(c.scale, c.offset, c.stored);
        EXPECT_FLOAT_EQ(value.Scaled(), c.expected);
    }
    struct ByteCase {
        std::uint32_t stored;
        std::uint8_t expected;
    };
    for (const auto& c : {ByteCase{0, 255}, ByteCase{100, 0}, ByteCase{50, 127}, ByteCase{25, 191}}) {
        // Scale -2.55 with offset 255 maps 0..100 onto 255..0. 50 gives 127.5 and 25 gives 191.25,
        // and the expected 127 and 191 show that the fraction is dropped.
        UINTSclaleTo<std::uint8_t> alpha(-2.55f, 255.0f);
        alpha.SetIfChanged(c.stored);
        EXPECT_EQ(alpha.Scaled(), c.expected) << "transparency " << c.stored;
    }
}

TEST(ScaledInteger, CopyKeepsScaleAndRecomputes) {
    // 0.5 * 4 + 1 = 3, and the copy starts from the same value.
    UINTSclaleTo<float> original(0.5f, 1.0f, 4);
    UINTSclaleTo<float> copy(original);
    EXPECT_FLOAT_EQ(copy.Scaled(), 3.0f);
    // 0.5 * 10 + 1 = 6. The original stays at 3, because the copy holds its own value.
    copy.SetIfChanged(10);
    EXPECT_FLOAT_EQ(copy.Scaled(), 6.0f);
    EXPECT_FLOAT_EQ(original.Scaled(), 3.0f);
    // Changing the scale recomputes at once: 10 * 1 + 0 = 10.
    copy.SetScale(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(copy.Scaled(), 10.0f);
}

// RandomSeed(1) restarts the sequence, so the same first values come back every time it is called.
TEST(Random, MatchesTheClassicSequenceAndStaysInRange) {
    RandomSeed(1);
    EXPECT_EQ(RandomNext(), 41);
    EXPECT_EQ(RandomNext(), 18467);
    EXPECT_EQ(RandomNext(), 6334);
    RandomSeed(1);
    float lowest = 10, highest = 0;
    // 100000 draws in [5, 7] must come within 0.001 of both ends, which checks that the whole
    // range is covered and not only bounded.
    for (int i = 0; i < 100000; ++i) {
        const float v = RandomRange(5.0f, 7.0f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_GE(lowest, 5.0f);
    EXPECT_LE(highest, 7.0f);
    EXPECT_LT(lowest, 5.001f);
    EXPECT_GT(highest, 6.999f);
    // Reseeds at the end, so later tests start from the same state whatever this test drew.
    RandomSeed(1);
}

} // namespace
} // namespace corvanne
