/*
 * Tests DS_TimeLineControl, which turns scene time into a visibility phase, an alpha and a local
 * time. It has three modes: always-visible mode 0, free fade-cycle mode 1 and keyed-interval mode
 * 2. Phases seen here are 0 visible, 1 hidden, 2 fading in and 3 fading out. Advance is called
 * once per frame with the scene time. The last tests cover its record and the versioned
 * description record that contains it.
 */
#include <gtest/gtest.h>

#include "document/JsonArchive.h"
#include "objects/DS_ABObj.h"
#include "params/Random.h"

namespace corvanne {
namespace {

TEST(TimeLine, ModeZeroIsAlwaysVisibleAndRunsWithSceneTime) {
    DS_TimeLineControl tl;
    // Advance adds the time since the previous call to the local time and returns it: 3.0 from 0,
    // then 0.5 more gives 3.5.
    EXPECT_DOUBLE_EQ(tl.Advance(3.0), 3.0);
    EXPECT_DOUBLE_EQ(tl.Advance(3.5), 3.5);
    EXPECT_EQ(tl.CurrentAlpha(), 1.0f);
    EXPECT_EQ(tl.CurrentPhase(), 0);
    tl.Reset();
    EXPECT_DOUBLE_EQ(tl.Advance(4.0), 4.0) << "after a reset the whole scene time is added";
}

TEST(TimeLine, FadeCycleStepsOnceAFrame) {
    DS_TimeLineControl tl;
    tl.mode.SetIfChanged(1);
    // fade-in 0.5 s, visible 1 s, fade-out 0.5 s, hidden 1 s
    struct Frame {
        double t;
        int phase;
        float alpha;
    };
    // Each state ends at a time; the change comes on the first frame past it.
    const Frame frames[] = {
        {0.1, 2, 0.0f},
        {0.35, 2, 0.5f},
        {0.7, 0, 1.0f},
        {1.6, 0, 1.0f},
        {1.75, 3, 1.0f},
        {2.0, 3, 0.5f},
        {2.3, 1, 0.0f},
        {3.2, 1, 0.0f},
        {3.35, 2, 0.0f},
        // A long gap makes one transition only.
        {10.0, 0, 1.0f},
        {10.01, 0, 1.0f},
        {11.5, 3, 1.0f},
        {11.6, 3, 0.8f},
    };
    // Trace: fade-in starts at 0.1, is half done at 0.35 and ends at 0.6. Visible ends at 1.6, so
    // fade-out shows at 1.75, is half done at 2.0 and ends at 2.25. At 10.0 only the pending
    // fade-in ends; visible then ends at 11.0, so at 11.6 alpha is 1 − 0.1 / 0.5 = 0.8.
    for (const auto& f : frames) {
        tl.Advance(f.t);
        EXPECT_EQ(tl.CurrentPhase(), f.phase) << "t = " << f.t;
        EXPECT_NEAR(tl.CurrentAlpha(), f.alpha, 1e-5) << "t = " << f.t;
    }
}

TEST(TimeLine, SpeedCouplingFollowsTheCycleAlpha) {
    DS_TimeLineControl tl;
    tl.mode.SetIfChanged(1);
    tl.speedCoupling.SetIfChanged(2);
    tl.Advance(0.1); // enters fading in at 0.1; alpha there is 0
    EXPECT_DOUBLE_EQ(tl.LocalTime(), 0.0);
    // With coupling, local time advances by alpha times the elapsed time: 0.5 × 0.25 = 0.125.
    tl.Advance(0.35); // alpha 0.5 over 0.25 s
    EXPECT_NEAR(tl.LocalTime(), 0.125, 1e-6);

    DS_TimeLineControl keyed;
    keyed.mode.SetIfChanged(2);
    keyed.speedCoupling.SetIfChanged(2);
    keyed.Advance(5.0);
    EXPECT_DOUBLE_EQ(keyed.LocalTime(), 0.0) << "keyed objects with coupling stand still";
}

TEST(TimeLine, KeyedIntervals) {
    DS_TimeLineControl tl;
    tl.mode.SetIfChanged(2);
    // The probes show the key's fields as start 2, end 6, fade-in end 3 and fade-out start 5; 2.5
    // and 5.5 are halfway through the fades, and 12.5 gives the same result as 2.5.
    ASSERT_TRUE(tl.InsertKey({2, 6, 3, 5}));
    struct Probe {
        double t;
        float alpha;
        int phase;
    };
    for (const auto& p : {Probe{1, 0, 1}, Probe{2.5, 0.5f, 2}, Probe{4, 1, 0}, Probe{5.5, 0.5f, 3}, Probe{7, 0, 1},
                          Probe{12.5, 0.5f, 2}}) {
        tl.SetCycleTime(p.t);
        EXPECT_NEAR(tl.CurrentAlpha(), p.alpha, 1e-6) << "t = " << p.t;
        EXPECT_EQ(tl.CurrentPhase(), p.phase) << "t = " << p.t;
    }
    tl.SetCycleTime(3);
    // At 3 the duration is the key's span from start 2 to end 6.
    EXPECT_FLOAT_EQ(tl.CurrentDuration(), 4.0f);
}

TEST(TimeLine, OverlappingKeysAreNotInsertedAndDegenerateKeysGiveNoNaN) {
    DS_TimeLineControl tl;
    // {3, 5, …} overlaps the stored 1-to-4 key and is refused. The zero-length {5, 5, 5, 5} is
    // accepted, and the key inserted last, starting at 0, comes first, so keys are kept ordered by
    // start.
    EXPECT_TRUE(tl.InsertKey({1, 4, 2, 3}));
    EXPECT_FALSE(tl.InsertKey({3, 5, 3.5f, 4.5f}));
    EXPECT_TRUE(tl.InsertKey({5, 5, 5, 5}));
    EXPECT_TRUE(tl.InsertKey({0, 0.5f, 0.25f, 0.25f}));
    ASSERT_EQ(tl.Keys().size(), 3u);
    EXPECT_EQ(tl.Keys()[0].start, 0.0f);
    tl.mode.SetIfChanged(2);
    tl.SetCycleTime(5);
    // At 5 the zero-length key must give alpha 0, with its zero fade lengths producing no NaN.
    EXPECT_EQ(tl.CurrentAlpha(), 0.0f);
}

TEST(TimeLine, DurationsAndZeroLengthFades) {
    DS_TimeLineControl tl;
    tl.mode.SetIfChanged(1);
    tl.visible.maximum.SetIfChanged(300u);
    EXPECT_FLOAT_EQ(tl.CurrentDuration(), 2.0f) << "the visible minimum, not a drawn value";

    RandomSeed(1);
    DurationRange range;
    range.minimum.SetIfChanged(100u);
    range.maximum.SetIfChanged(300u);
    // Durations are in hundredths of a second: the range 100 to 300 spans 201 values, so a draw is
    // a random value mod 201, plus 100, times 0.01 s.
    EXPECT_DOUBLE_EQ(range.Draw(), (41 % 201 + 100) * 0.01);
    range.maximum.SetIfChanged(50u);
    EXPECT_DOUBLE_EQ(range.Draw(), 1.0) << "a maximum below the minimum gives the minimum";
    // Reseeds so that code run later sees the generator as it was right after the first seeding.
    RandomSeed(1);

    DS_TimeLineControl instant;
    instant.mode.SetIfChanged(1);
    instant.fadeIn.SetIfChanged(0u);
    instant.Advance(0.5);
    EXPECT_EQ(instant.CurrentPhase(), 2);
    EXPECT_EQ(instant.CurrentAlpha(), 1.0f) << "a zero-length fade-in is complete at once";
}

TEST(TimeLine, RecordRoundTripAndCopiesStartAfresh) {
    DS_TimeLineControl tl;
    tl.mode.SetIfChanged(2);
    tl.fadeIn.SetIfChanged(25u);
    tl.InsertKey({1, 4, 2, 3});
    std::vector<std::uint8_t> bytes;
    {
        DS_IOF_W stream(bytes);
        BinaryArchive ar(stream);
        transferMember(ar, "timeLine", tl);
    }
    // Header (4 + 36 + 4), eight words and the key count, one key.
    EXPECT_EQ(bytes.size(), 44u + 36 + 16);
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    DS_TimeLineControl back;
    transferMember(ar, "timeLine", back);
    EXPECT_EQ(back.mode.Get(), 2);
    // The fade-in of 25 hundredths reads back as 0.25 s.
    EXPECT_FLOAT_EQ(back.fadeIn.Seconds(), 0.25f);
    EXPECT_EQ(back.Keys(), tl.Keys());

    tl.Advance(3.0);
    // A copy keeps the settings and keys but starts with local time 0, not the 3 s the source has
    // run.
    DS_TimeLineControl copy(tl);
    EXPECT_DOUBLE_EQ(copy.LocalTime(), 0.0);
    EXPECT_EQ(copy.Keys(), tl.Keys());
}

} // namespace
} // namespace corvanne

namespace corvanne {
namespace {

class PlainDescription : public DS_ABObj_ConstructorT<PlainDescription, DS_ABObj_Constructor> {
public:
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext&) const override { return nullptr; }
};

TEST(Description, EveryVersionReadsItsLayout) {
    struct Case {
        int version;
        bool hasDepth, hasTimeLine;
    };
    // Version 1 holds only the name, version 2 adds the time line, and version 3 puts the depth
    // between them; without a depth field it defaults to 100, and without a time line the mode
    // stays 0.
    for (const auto& c : {Case{1, false, false}, Case{2, false, true}, Case{3, true, true}}) {
        SCOPED_TRACE(c.version);
        std::vector<std::uint8_t> bytes;
        DS_IOF_W w(bytes);
        w.Write(ds_string(u"Twinkling stars"));
        if (c.hasDepth) w.Write(std::uint32_t{50});
        if (c.hasTimeLine) {
            DS_TimeLineControl keyed;
            keyed.mode.SetIfChanged(2);
            BinaryArchive ar(w);
            transferMember(ar, "timeLine", keyed);
        }
        ResourceBuffer buffer(bytes);
        DS_IOF_R stream(buffer);
        BinaryArchive ar(stream);
        PlainDescription description;
        description.transfer(ar, c.version);
        EXPECT_EQ(buffer.remaining(), 0u);
        EXPECT_EQ(description.name, u"Twinkling stars");
        EXPECT_EQ(description.depth.Get(), c.hasDepth ? 50u : 100u);
        EXPECT_EQ(description.timeLine.mode.Get(), c.hasTimeLine ? 2 : 0);

        // A clone is deep: its time line runs on its own.
        auto clone = description.Clone();
        description.timeLine.Advance(5.0);
        EXPECT_EQ(clone->timeLine.LocalTime(), 0.0);
        EXPECT_EQ(clone->name, description.name);
    }
}

} // namespace
} // namespace corvanne
