// IQVTimer as the game modules reach it: through the registry, on the side
// bound to it, with null arguments refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/timers/timer_interface.h"
#include "core/timers/timer_side.h"
#include "qv_timer.h"

namespace {

QV_HOLDER(IQVTimer, g_clientTimers, kTimerClientName, kTimerVersion);
QV_HOLDER(IQVTimer, g_serverTimers, kTimerServerName, kTimerVersion);

// Stands in for an engine object: only its timer field matters here.
struct FakeObject {
    CTimerNode* timer = nullptr;
};
// The pointer is cast to CQVObject only to pass through the interface, and FakeTimerSlot casts it
// back before touching it. Nothing may read it as a real CQVObject in between.
CQVObject* AsObject(FakeObject* object) { return reinterpret_cast<CQVObject*>(object); }
CTimerNode** FakeTimerSlot(CQVObject* object) { return &reinterpret_cast<FakeObject*>(object)->timer; }

// Binds a fresh client and server side for each test and hooks object timers up to FakeObject. The
// interfaces behind the two holders are shared by the tests, while the sides belong to the
// fixture.
class TimerInterface : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_clientTimers, nullptr);
        ASSERT_NE(g_serverTimers, nullptr);
        // Both sides start their clocks at 0, so a later AdvanceTo(30) is a step of 30 ms.
        ASSERT_TRUE(client.Init(0));
        ASSERT_TRUE(server.Init(0));
        timer_SetClientSide(&client);
        timer_SetServerSide(&server);
        timer_SetObjectTimerSlot(&FakeTimerSlot);
    }
    void TearDown() override {
        timer_SetObjectTimerSlot(nullptr);
        client.Term();
        server.Term();
        // No timer may survive a test. Each test has to give back the references it got from
        // CreateTimer, GetGameTimer and GetObjectTimer, or this count fails.
        EXPECT_EQ(timer_CountLive(), 0u);
    }

    CTimerSide client;
    CTimerSide server;
};

TEST_F(TimerInterface, RegisteredUnderBothNames) {
    EXPECT_STREQ(g_clientTimers->GetName(), "CQVTimerClient");
    EXPECT_STREQ(g_serverTimers->GetName(), "CQVTimerServer");
    EXPECT_EQ(g_clientTimers, &timer_GetClientInterface());
    EXPECT_EQ(g_serverTimers, &timer_GetServerInterface());
}

TEST_F(TimerInterface, EachSideWorksOnItsOwnTimers) {
    CTimerNode* clientTimer = g_clientTimers->CreateTimer();
    CTimerNode* serverTimer = g_serverTimers->CreateTimer();
    ASSERT_TRUE(clientTimer && serverTimer);
    // Two timers: the game timer the side made in Init and the one just created. The other side's
    // list does not see it.
    EXPECT_EQ(client.List().Count(), 2u);
    EXPECT_EQ(server.List().Count(), 2u);
    EXPECT_FALSE(clientTimer->IsAttached());  // until the game attaches it

    EXPECT_EQ(g_clientTimers->AddRootTimer(clientTimer), QV_OK);
    EXPECT_EQ(client.Roots().First(), clientTimer);
    EXPECT_EQ(g_serverTimers->AttachTimer(server.GetGameTimer(), serverTimer), QV_OK);
    EXPECT_EQ(serverTimer->GetParent(), server.GetGameTimer());

    CTimerNode* game = g_serverTimers->GetGameTimer();
    EXPECT_EQ(game, server.GetGameTimer());
    // The interface's GetGameTimer adds a reference for its caller: one is the side's, one is
    // ours, and the release below returns ours. The side's own GetGameTimer adds none.
    EXPECT_EQ(game->GetRefCount(), 2);
    EXPECT_EQ(g_serverTimers->ReleaseTimer(game), QV_OK);

    EXPECT_EQ(g_clientTimers->DetachTimer(clientTimer), QV_OK);
    EXPECT_FALSE(clientTimer->IsAttached());
    EXPECT_EQ(g_clientTimers->ReleaseTimer(clientTimer), QV_OK);
    EXPECT_EQ(g_serverTimers->ReleaseTimer(serverTimer), QV_OK);
    // Back to the game timer alone, since releasing the last reference takes a timer out of its
    // side's list.
    EXPECT_EQ(client.List().Count(), 1u);
}

TEST_F(TimerInterface, SettersAndGetters) {
    IQVTimer* timers = g_clientTimers;
    CTimerNode* timer = timers->CreateTimer();
    // Out-of-range scales are pulled into range rather than refused: 100000 becomes 65535, and a
    // denominator of 0 becomes 1, which rules out a division by zero.
    EXPECT_EQ(timers->SetTimeScale(timer, 100000, 0), QV_OK);
    std::uint32_t a = 9, b = 9;
    EXPECT_EQ(timers->GetTimeScale(timer, &a, &b), QV_OK);
    EXPECT_EQ(a, 65535u);
    EXPECT_EQ(b, 1u);
    // The limits are given in the wrong order, 40 then 4, and are stored sorted as minimum 4 and
    // maximum 40.
    EXPECT_EQ(timers->SetStepLimits(timer, 40, 4), QV_OK);
    EXPECT_EQ(timers->GetStepLimits(timer, &a, &b), QV_OK);
    EXPECT_EQ(a, 4u);
    EXPECT_EQ(b, 40u);
    EXPECT_EQ(timers->SetPaused(timer, true), QV_OK);
    bool paused = false;
    EXPECT_EQ(timers->IsPaused(timer, &paused), QV_OK);
    EXPECT_TRUE(paused);
    // The pause and the 65535/1 scale would spoil the next figures, so both are undone before the
    // timer runs.
    timers->SetPaused(timer, false);
    timers->SetTimeScale(timer, 1, 1);

    timers->AddRootTimer(timer);
    // From 0 to 30 is a 30 ms step. It lies within the limits 4 to 40 and the scale is 1/1, so
    // frame and total both read 30 ms, or 0.03 s.
    client.AdvanceTo(30);
    std::uint32_t ms = 0;
    float frameSeconds = 0;
    double totalSeconds = 0;
    EXPECT_EQ(timers->GetFrameMS(timer, &ms), QV_OK);
    EXPECT_EQ(ms, 30u);
    EXPECT_EQ(timers->GetFrameSeconds(timer, &frameSeconds), QV_OK);
    EXPECT_FLOAT_EQ(frameSeconds, 0.03f);
    EXPECT_EQ(timers->GetTotalMS(timer, &ms), QV_OK);
    EXPECT_EQ(ms, 30u);
    EXPECT_EQ(timers->GetTotalSeconds(timer, &totalSeconds), QV_OK);
    EXPECT_DOUBLE_EQ(totalSeconds, 0.03);
    timers->ReleaseTimer(timer);
}

// Every operation given a null timer (or output) gives QV_INVALIDPARAMS and
// writes its defaults to the outputs it has.
TEST_F(TimerInterface, NullArgumentsAreRefusedWithDefaults) {
    IQVTimer* t = g_clientTimers;
    CTimerNode* real = t->CreateTimer();
    std::uint32_t u1, u2;
    float f;
    double d;
    bool flag;
    // Refills the outputs before each case with values that differ from the defaults, so an output
    // the call failed to write is noticed.
    auto junk = [&] {
        u1 = u2 = 77;
        f = 7.0f;
        d = 7.0;
        flag = true;
    };
    struct Case {
        const char* slot;
        std::function<QVResult()> call;
        std::function<void()> expectDefaults;
    };
    // The "no output" cases pass a real timer and leave out a result pointer. GetTimeScale must
    // then still write the default 0 to the output it was given, not the timer's numerator.
    const Case cases[] = {
        {"AddRefTimer", [&] { return t->AddRefTimer(nullptr); }, [] {}},
        {"ReleaseTimer", [&] { return t->ReleaseTimer(nullptr); }, [] {}},
        {"AttachTimer parent", [&] { return t->AttachTimer(nullptr, real); }, [] {}},
        {"AttachTimer child", [&] { return t->AttachTimer(real, nullptr); }, [] {}},
        {"DetachTimer", [&] { return t->DetachTimer(nullptr); }, [] {}},
        {"AddRootTimer", [&] { return t->AddRootTimer(nullptr); }, [] {}},
        {"SetObjectTimer", [&] { return t->SetObjectTimer(nullptr, real); }, [] {}},
        {"SetTimeScale", [&] { return t->SetTimeScale(nullptr, 1, 1); }, [] {}},
        {"GetTimeScale", [&] { return t->GetTimeScale(nullptr, &u1, &u2); },
         [&] {
             EXPECT_EQ(u1, 0u);
             EXPECT_EQ(u2, 1u);
         }},
        {"GetTimeScale no output", [&] { return t->GetTimeScale(real, &u1, nullptr); },
         [&] { EXPECT_EQ(u1, 0u); }},
        {"SetStepLimits", [&] { return t->SetStepLimits(nullptr, 1, 2); }, [] {}},
        {"GetStepLimits", [&] { return t->GetStepLimits(nullptr, &u1, &u2); },
         [&] {
             EXPECT_EQ(u1, 0u);
             EXPECT_EQ(u2, 0u);
         }},
        {"GetFrameSeconds", [&] { return t->GetFrameSeconds(nullptr, &f); }, [&] { EXPECT_EQ(f, 0.0f); }},
        {"GetFrameMS", [&] { return t->GetFrameMS(nullptr, &u1); }, [&] { EXPECT_EQ(u1, 0u); }},
        {"GetTotalSeconds", [&] { return t->GetTotalSeconds(nullptr, &d); }, [&] { EXPECT_EQ(d, 0.0); }},
        {"GetTotalMS", [&] { return t->GetTotalMS(nullptr, &u1); }, [&] { EXPECT_EQ(u1, 0u); }},
        {"GetTotalMS no output", [&] { return t->GetTotalMS(real, nullptr); }, [] {}},
        {"SetPaused", [&] { return t->SetPaused(nullptr, true); }, [] {}},
        {"IsPaused", [&] { return t->IsPaused(nullptr, &flag); }, [&] { EXPECT_FALSE(flag); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        junk();
        EXPECT_EQ(c.call(), QV_INVALIDPARAMS);
        c.expectDefaults();
    }
    EXPECT_EQ(t->GetObjectTimer(nullptr), nullptr);
    // The count is still the creator's 1, so the refused attach and set calls took no reference on
    // the timer they were given.
    EXPECT_EQ(real->GetRefCount(), 1);
    t->ReleaseTimer(real);
}

TEST_F(TimerInterface, AttachThatWouldMakeACycleIsRefused) {
    IQVTimer* t = g_serverTimers;
    CTimerNode* parent = t->CreateTimer();
    CTimerNode* child = t->CreateTimer();
    ASSERT_EQ(t->AttachTimer(parent, child), QV_OK);
    // The child already hangs below the parent, so this link would close a loop and an update
    // walking down the tree would never end. Attaching a timer to itself is the shortest such
    // loop.
    EXPECT_EQ(t->AttachTimer(child, parent), QV_INVALIDPARAMS);
    EXPECT_EQ(t->AttachTimer(parent, parent), QV_INVALIDPARAMS);
    // The refusals must also leave the existing link as it was.
    EXPECT_EQ(parent->GetParent(), nullptr);
    EXPECT_EQ(child->GetParent(), parent);
    t->ReleaseTimer(child);
    t->ReleaseTimer(parent);
}

TEST_F(TimerInterface, ObjectTimersKeepOneReference) {
    IQVTimer* t = g_serverTimers;
    FakeObject object;
    CTimerNode* first = t->CreateTimer();
    CTimerNode* second = t->CreateTimer();

    // The object's slot holds a reference of its own: one for the creator and one for the object
    // make 2. Setting the same timer again must not add a third, and changing to another timer
    // gives the old one's reference back.
    EXPECT_EQ(t->SetObjectTimer(AsObject(&object), first), QV_OK);
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(t->SetObjectTimer(AsObject(&object), first), QV_OK);  // already on it
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(t->SetObjectTimer(AsObject(&object), second), QV_OK);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);

    // The caller gets a reference too, so the count is creator, object and got, which makes 3
    // until the release.
    CTimerNode* got = t->GetObjectTimer(AsObject(&object));
    EXPECT_EQ(got, second);
    EXPECT_EQ(second->GetRefCount(), 3);
    t->ReleaseTimer(got);

    // A null timer is a valid argument here and empties the slot, unlike a null object, which is
    // refused.
    EXPECT_EQ(t->SetObjectTimer(AsObject(&object), nullptr), QV_OK);  // clears it
    EXPECT_EQ(object.timer, nullptr);
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_EQ(t->GetObjectTimer(AsObject(&object)), nullptr);

    // Without the slot function there is no way to find an object's timer field, so the call fails
    // before it takes a reference.
    timer_SetObjectTimerSlot(nullptr);
    EXPECT_EQ(t->SetObjectTimer(AsObject(&object), first), QV_NOTINITIALIZED);
    t->ReleaseTimer(first);
    t->ReleaseTimer(second);
}

TEST_F(TimerInterface, WithoutASideNothingIsMade) {
    timer_SetClientSide(nullptr);
    EXPECT_EQ(g_clientTimers->CreateTimer(), nullptr);
    EXPECT_EQ(g_clientTimers->GetGameTimer(), nullptr);
    // The timer has to come from the server, as the unbound client cannot make one. It shows that
    // a valid timer does not help when the side is missing.
    CTimerNode* serverTimer = g_serverTimers->CreateTimer();
    EXPECT_EQ(g_clientTimers->AddRootTimer(serverTimer), QV_NOTINITIALIZED);
    g_serverTimers->ReleaseTimer(serverTimer);

    // A side that goes away unbinds itself.
    {
        CTimerSide shortLived;
        ASSERT_TRUE(shortLived.Init(0));
        timer_SetClientSide(&shortLived);
        EXPECT_NE(g_clientTimers->GetGameTimer(), nullptr);
        // Gives back the reference taken by the GetGameTimer call above, whose result was not
        // kept. It must happen before shortLived goes out of scope.
        g_clientTimers->ReleaseTimer(shortLived.GetGameTimer());
    }
    // The destructor has cleared the binding. A pointer left to the dead side would be used by
    // this call.
    EXPECT_EQ(g_clientTimers->CreateTimer(), nullptr);
}

}  // namespace
