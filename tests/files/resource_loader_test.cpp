// The background loader: loads on the loader thread, finalisation on the
// main thread, pausing, cancellation at every stage, reloading, failures,
// deferred frees and shutdown with loads in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "resource_test_types.h"

namespace {

using resource_test::CountLoaderThreads;
using resource_test::FakeType;
using resource_test::ResourceFixture;
using resource_test::WaitUntil;

using Tags = std::vector<std::string>;

class ResourceLoaderThreads : public ResourceFixture {
protected:
    // The base fixture has to be ready first, since Init(true) starts the loader thread.
    void SetUp() override {
        ResourceFixture::SetUp();
        ASSERT_TRUE(Mgr().Init(true));
    }

    // Loads the named resources (one reference each, kept by the test).
    std::vector<CResource*> LoadAll(const Tags& names) {
        std::vector<CResource*> resources;
        for (const std::string& name : names) {
            // The file is added before the load is asked for, because an unpaused loader may open
            // it at once. Given only a name, AddFile fills the file with the bare stem, so "b.fak"
            // holds "b"; the tests recognise each load by that text.
            AddFile(name);
            resources.push_back(Get(name));
            EXPECT_TRUE(Mgr().LoadResource(resources.back())) << name;
        }
        return resources;
    }
    // Gives back the references from Get and nothing else: load counts are left as they are.
    static void ReleaseAll(const std::vector<CResource*>& resources) {
        for (CResource* resource : resources) resource->Release();
    }
    // A short stretch in which the loader, if it were free to, would act.
    static void Linger() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }
};

TEST_F(ResourceLoaderThreads, LoadsRunInQueueOrderAndFinaliseNewestFirstOnTheMainThread) {
    // Pausing before anything is queued keeps all three loads pending, so their flags and their
    // number can be checked without racing the loader.
    Mgr().PauseLoader(true);
    const std::vector<CResource*> resources = LoadAll({"a.fak", "b.fak", "c.fak"});
    for (CResource* resource : resources) {
        EXPECT_TRUE(resource->IsQueued());
        EXPECT_FALSE(resource->HasData());
    }
    // That nothing happens can only be seen by giving it time to happen.
    Linger();
    EXPECT_EQ(type->Count("Load"), 0);
    EXPECT_EQ(Mgr().GetPendingCount(), 3u);
    Mgr().PauseLoader(false);
    ASSERT_TRUE(WaitForLoader());
    EXPECT_EQ(type->Tags("Load"), (Tags{"a", "b", "c"}));
    EXPECT_EQ(type->Count("Finalize"), 0);  // only FinalizeLoads finalises
    Mgr().FinalizeLoads();
    // Loaded a, b, c and finalised c, b, a: the load that finished last is taken first.
    EXPECT_EQ(type->Tags("Finalize"), (Tags{"c", "b", "a"}));
    // FinalizeLoads was called from this thread, so its id is the one the Finalize calls must
    // carry, and the one the Load calls must not.
    const std::thread::id main = std::this_thread::get_id();
    for (const resource_test::Call& call : type->Calls()) {
        if (call.what == "Load") {
            EXPECT_NE(call.thread, main);
        } else if (call.what == "Finalize") {
            EXPECT_EQ(call.thread, main);
        }
    }
    for (CResource* resource : resources) {
        EXPECT_FALSE(resource->IsQueued());
        EXPECT_TRUE(resource->HasData());
    }
    EXPECT_EQ(DataText(resources[1]), "b");
    ReleaseAll(resources);
}

TEST_F(ResourceLoaderThreads, PausingLetsTheLoadInHandFinishAndStartsNoOther) {
    // A closed gate holds the loader inside the type's load, which gives the test a load in hand
    // for as long as it needs one.
    type->gate.Close();
    const std::vector<CResource*> resources = LoadAll({"a.fak", "b.fak"});
    // The loader must have taken up a before the pause. If the pause came first, neither load
    // would start and the pending count would stay at two.
    ASSERT_TRUE(type->gate.WaitForArrivals(1));
    Mgr().PauseLoader(true);
    type->gate.Open();
    // Pending falls from two to one when a finishes. It cannot reach zero here, as b stays queued
    // under the pause.
    ASSERT_TRUE(WaitUntil([] { return GetResourceMgr().GetPendingCount() == 1; }));
    Linger();
    EXPECT_EQ(type->Tags("Load"), (Tags{"a"}));
    Mgr().FinalizeLoads();  // what finished is finalised while paused
    EXPECT_TRUE(resources[0]->HasData());
    EXPECT_TRUE(resources[1]->IsQueued());
    Mgr().PauseLoader(false);
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    EXPECT_EQ(type->Tags("Load"), (Tags{"a", "b"}));
    EXPECT_TRUE(resources[1]->HasData());
    ReleaseAll(resources);
}

TEST_F(ResourceLoaderThreads, AResourceDroppedWhileQueuedIsCancelledAndFreedOnce) {
    Mgr().PauseLoader(true);
    // The baseline for the check at the end: a's cancelled job must have given its context
    // reference back, while b's job still holds one after finalising.
    const int contextRefs = context.refs.load();
    std::vector<CResource*> resources = LoadAll({"a.fak", "b.fak"});
    EXPECT_TRUE(Mgr().UnloadResource(resources[0]));
    EXPECT_FALSE(resources[0]->IsQueued());
    EXPECT_EQ(Mgr().GetPendingCount(), 1u);
    // With its load cancelled and its queued flag clear, nothing but this reference kept a in the
    // manager, so it goes at once.
    resources[0]->Release();
    EXPECT_EQ(Mgr().FindResource("a.fak"), nullptr);
    Mgr().PauseLoader(false);
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    EXPECT_EQ(type->Tags("Load"), (Tags{"b"}));
    // Discard disposes of data that was loaded but not finalised. The loader never reached a, so
    // there is nothing to dispose of.
    EXPECT_EQ(type->Count("Discard"), 0);
    EXPECT_EQ(Mgr().GetResourceCount(), 1u);
    EXPECT_EQ(context.refs.load(), contextRefs + 1);  // b's job only
    resources[1]->Release();
}

TEST_F(ResourceLoaderThreads, AResourceDroppedWhileLoadingIsDiscardedOnceWhenItFinishes) {
    type->gate.Close();
    std::vector<CResource*> resources = LoadAll({"a.fak"});
    CResource* a = resources[0];
    ASSERT_TRUE(type->gate.WaitForArrivals(1));
    // The loader holds it: it cannot be taken back now.
    EXPECT_FALSE(Mgr().CancelLoad(a));
    // The answer is false because the loader holds the job, yet the load is dropped all the same:
    // when it finishes, the data is discarded and not finalised.
    EXPECT_FALSE(Mgr().UnloadResource(a));
    EXPECT_TRUE(a->IsQueued());
    a->Release();
    EXPECT_EQ(Mgr().GetResourceCount(), 1u);  // its queued flag keeps it
    type->gate.Open();
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    EXPECT_EQ(type->Count("Discard", "a"), 1);
    EXPECT_EQ(type->Count("Finalize"), 0);
    // Free is for data that was finalised. This data did not get that far, so Discard alone
    // disposes of it, and the resource goes with it.
    EXPECT_EQ(type->Count("Free"), 0);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
    // A second pass must find no trace of the job, or the data would be discarded twice.
    Mgr().FinalizeLoads();
    EXPECT_EQ(type->Count("Discard"), 1);
}

TEST_F(ResourceLoaderThreads, AResourceDroppedAfterLoadingIsDiscardedBeforeFinalising) {
    std::vector<CResource*> resources = LoadAll({"a.fak"});
    ASSERT_TRUE(WaitForLoader());
    // Here the loader is done and FinalizeLoads has not run. The job can be taken back at this
    // stage: the unload succeeds and discards the data on the spot, leaving nothing for
    // FinalizeLoads.
    EXPECT_TRUE(Mgr().UnloadResource(resources[0]));
    EXPECT_EQ(type->Count("Discard", "a"), 1);
    EXPECT_FALSE(resources[0]->IsQueued());
    resources[0]->Release();
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
    Mgr().FinalizeLoads();
    EXPECT_EQ(type->Count("Finalize"), 0);
    EXPECT_EQ(type->Count("Discard"), 1);
}

TEST_F(ResourceLoaderThreads, ALoadAskedForAgainWhileQueuedIsQueuedOnce) {
    Mgr().PauseLoader(true);
    std::vector<CResource*> resources = LoadAll({"a.fak"});
    EXPECT_TRUE(Mgr().LoadResource(resources[0]));
    // QueueLoad finds the job already queued and adds no load of its own. The count of two further
    // down comes from the two calls to LoadResource.
    EXPECT_TRUE(Mgr().QueueLoad(resources[0], &context));
    EXPECT_EQ(Mgr().GetPendingCount(), 1u);
    Mgr().PauseLoader(false);
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    EXPECT_EQ(resources[0]->GetLoadCount(), 2u);
    EXPECT_EQ(type->Count("Load"), 1);
    ReleaseAll(resources);
}

TEST_F(ResourceLoaderThreads, ReloadByExtensionReloadsExactlyThatExtension) {
    FakeType* other = FakeType::Make();
    ASSERT_TRUE(Mgr().RegisterType("oth", other));
    // The registration holds a reference of its own, so the type is still there for the counts
    // read further down.
    other->Release();
    // Y.FAK lies in a folder and is written in capitals, and z.oth has another extension: the
    // first must be reloaded, the second left alone.
    std::vector<CResource*> resources = LoadAll({"x.fak", "dir\\Y.FAK", "z.oth", "w.fak"});
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    // Paused so that the state between the request and the new loads can be looked at.
    Mgr().PauseLoader(true);
    Mgr().ReloadByExtension("fak");
    // The old data is freed when the reload is asked for, not when the new data arrives: three
    // frees while three loads are still pending.
    EXPECT_EQ(type->Count("Free"), 3);
    EXPECT_EQ(Mgr().GetPendingCount(), 3u);
    // resources[2] is z.oth, the one that must not be queued.
    for (CResource* resource : resources) EXPECT_EQ(resource->IsQueued(), resource != resources[2]);
    Mgr().PauseLoader(false);
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    // Each went through load, finalise, free, load and finalise, hence two, two and one.
    for (const char* tag : {"x", "Y", "w"}) {
        EXPECT_EQ(type->Count("Load", tag), 2) << tag;
        EXPECT_EQ(type->Count("Finalize", tag), 2) << tag;
        EXPECT_EQ(type->Count("Free", tag), 1) << tag;
    }
    EXPECT_EQ(other->Count("Load"), 1);
    EXPECT_EQ(other->Count("Free"), 0);
    for (CResource* resource : resources) EXPECT_TRUE(resource->HasData());
    ReleaseAll(resources);
}

TEST_F(ResourceLoaderThreads, AReloadOfALoadStillQueuedTakesItBackAndQueuesItAgain) {
    Mgr().PauseLoader(true);
    std::vector<CResource*> resources = LoadAll({"a.fak"});
    // The queued job is taken back and a new one put in its place, so one load stays pending and
    // the file is read once.
    EXPECT_TRUE(Mgr().ReloadResource(resources[0]));
    EXPECT_TRUE(resources[0]->IsQueued());
    EXPECT_EQ(Mgr().GetPendingCount(), 1u);
    Mgr().PauseLoader(false);
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    EXPECT_EQ(type->Count("Load"), 1);
    EXPECT_TRUE(resources[0]->HasData());
    ReleaseAll(resources);
}

TEST_F(ResourceLoaderThreads, FailedLoadsClearTheQueuedFlagAndSayWhy) {
    // Each of the three resources fails at a different stage: missing.fak has no file to open,
    // this one fails in the type's load, and the last loads but fails when it is finalised.
    AddFile("bad.fak", resource_test::kFailLoad);
    AddFile("unfinished.fak", resource_test::kFailFinalize);
    // Set up before the first load is asked for, since the loader may run into a failure at any
    // moment after that.
    PrintCapture log;
    std::vector<CResource*> resources = {Get("missing.fak"), Get("bad.fak"), Get("unfinished.fak")};
    for (CResource* resource : resources) EXPECT_TRUE(Mgr().LoadResource(resource));
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    EXPECT_TRUE(log.Contains("Error: Unable to open resource file 'missing.fak'"));
    EXPECT_TRUE(log.Contains("Error: Unable to load resource 'bad.fak'"));
    EXPECT_TRUE(log.Contains("Unable to finalize resource unfinished.fak"));
    for (CResource* resource : resources) {
        EXPECT_FALSE(resource->IsQueued()) << resource->GetName();
        EXPECT_FALSE(resource->HasData()) << resource->GetName();
        // The request stands although no data came, so whoever asked still has a load to give
        // back.
        EXPECT_EQ(resource->GetLoadCount(), 1u) << resource->GetName();
    }
    // The next load tries again.
    AddFile("missing.fak", "here");
    EXPECT_TRUE(Mgr().LoadResource(resources[0]));
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    EXPECT_EQ(DataText(resources[0]), "here");
    ReleaseAll(resources);
}

TEST_F(ResourceLoaderThreads, DataItsTypeCannotFreeYetIsFreedAtALaterFinalize) {
    std::vector<CResource*> resources = LoadAll({"a.fak"});
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    // The unload below still succeeds, but the data has to wait. FinalizeLoads asks again on each
    // call and frees it once the type agrees.
    type->canFree = false;
    EXPECT_TRUE(Mgr().UnloadResource(resources[0]));
    Mgr().FinalizeLoads();
    EXPECT_EQ(type->Count("Free"), 0);
    type->canFree = true;
    Mgr().FinalizeLoads();
    EXPECT_EQ(type->Count("Free", "a"), 1);
    ReleaseAll(resources);
}

TEST_F(ResourceLoaderThreads, InitTwiceStartsOneThreadAndTermThenInitStartsANewOne) {
    // Init is refused while the manager is running, whatever the argument: Init(false) does not
    // switch background loading off.
    EXPECT_FALSE(Mgr().Init(true));
    EXPECT_FALSE(Mgr().Init(false));
    EXPECT_TRUE(Mgr().IsBackgroundLoading());
    // The thread names itself once it runs.
    EXPECT_TRUE(WaitUntil([] { return CountLoaderThreads() == 1; }));
    Linger();
    EXPECT_EQ(CountLoaderThreads(), 1);
    Mgr().Term();
    // A joined thread's entry can linger in /proc for a moment after the join.
    EXPECT_TRUE(WaitUntil([] { return CountLoaderThreads() == 0; }));
    EXPECT_FALSE(Mgr().IsInitialised());
    // Term let go of the load context, so it has to be set again before the manager can load. The
    // type is not registered anew: its registration outlasts Term.
    Mgr().SetLoadContext(&context);
    ASSERT_TRUE(Mgr().Init(true));
    EXPECT_TRUE(WaitUntil([] { return CountLoaderThreads() == 1; }));
    std::vector<CResource*> resources = LoadAll({"a.fak"});
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    EXPECT_EQ(DataText(resources[0]), "a");
    ReleaseAll(resources);
}

TEST_F(ResourceLoaderThreads, TermWithLoadsInFlightEndsCleanly) {
    const int contextRefs = context.refs.load();
    type->gate.Close();
    // The loader is held inside a's load by the gate while b, c and d wait in the queue, so Term
    // meets both kinds.
    std::vector<CResource*> resources = LoadAll({"a.fak", "b.fak", "c.fak", "d.fak"});
    ASSERT_TRUE(type->gate.WaitForArrivals(1));
    // The one in hand loses its load; the listener hears of it when Term
    // drops it, as of any touched resource without loads.
    resource_test::FakeListener listener;
    Mgr().SetListener(&listener);
    EXPECT_FALSE(Mgr().UnloadResource(resources[0]));
    // Term waits for the load in hand; the gate opens while it waits.
    std::thread opener([this] {
        // The pause lets Term begin first. If the gate opened earlier, the loader could go on to
        // b, and the check that only a was loaded would fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        type->gate.Open();
    });
    // With the gate still shut this call cannot return, which is why another thread has to open
    // it.
    Mgr().Term();
    opener.join();
    // A joined thread's entry can linger in /proc for a moment after the join.
    EXPECT_TRUE(WaitUntil([] { return CountLoaderThreads() == 0; }));
    EXPECT_FALSE(Mgr().IsInitialised());
    EXPECT_EQ(Mgr().GetPendingCount(), 0u);
    // b, c and d were taken out of the queue before the loader reached them. a had data by then,
    // but no load left, so that data is discarded and not finalised.
    EXPECT_EQ(type->Tags("Load"), (Tags{"a"}));
    EXPECT_EQ(type->Count("Discard", "a"), 1);
    EXPECT_EQ(type->Count("Finalize"), 0);
    EXPECT_EQ(listener.names, (Tags{"a.fak"}));
    // The listener is a local of this test and must not stay known to the manager after it.
    Mgr().SetListener(nullptr);
    // The test still holds its references, so the resources can be looked at after Term.
    for (CResource* resource : resources) {
        EXPECT_FALSE(resource->IsQueued());
        EXPECT_FALSE(resource->HasData());
    }
    // Every job gave its context back, and Term the manager's own.
    EXPECT_EQ(context.refs.load(), contextRefs - 1);
    // Term empties the queue but leaves the loads that b, c and d were asked for. These are given
    // back before the references, so that the resource count can reach zero.
    for (CResource* resource : resources) Mgr().UnloadResource(resource);
    ReleaseAll(resources);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

TEST_F(ResourceLoaderThreads, TermTakesBackPrefetchesOfRequestsItDrops) {
    AddFile("a.fak");
    Mgr().PauseLoader(true);
    Mgr().SetAutoPrefetch(true);
    // With prefetching on, touching a resource queues its load. The returned reference is given
    // back at once, yet the job stays pending.
    Mgr().TouchResource("a.fak")->Release();
    EXPECT_EQ(Mgr().GetPendingCount(), 1u);
    Mgr().SetAutoPrefetch(false);
    Mgr().Term();
    // The loader was paused throughout and did not read the file. Term takes the job back from the
    // queue and the resource goes with it.
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
    EXPECT_EQ(type->Count("Load"), 0);
}

TEST_F(ResourceLoaderThreads, ManyLoadsAndUnloadsRacingTheLoaderBalance) {
    constexpr int kNames = 40;
    constexpr int kRounds = 30;
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) {
        names.push_back("r" + std::to_string(i) + ".fak");
        AddFile(names.back());
    }
    const int contextRefs = context.refs.load();
    std::vector<CResource*> held;
    for (const std::string& name : names) held.push_back(Get(name));
    // A fixed seed gives the same sequence of calls in each run, so that only the timing between
    // the threads varies.
    std::uint32_t seed = 7;
    for (int round = 0; round < kRounds; ++round) {
        for (CResource* resource : held) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after a few steps, the lowest two after
            // four, so the choice is made from the upper half. Two of the four outcomes load, one
            // unloads and one looks at the data. An unload may meet a resource that has no load.
            switch ((seed >> 16) % 4) {
                case 0:
                case 1:
                    Mgr().LoadResource(resource);
                    break;
                case 2:
                    Mgr().UnloadResource(resource);
                    break;
                default:
                    if (void* data = resource->GetData()) {
                        // Data that the loader has read must not show through GetData before
                        // FinalizeLoads has run on it.
                        EXPECT_TRUE(static_cast<resource_test::FakeData*>(data)->finalised);
                        resource->UnloadIfUnused();
                    }
                    break;
            }
        }
        // Rounds 0, 3, 6 and so on up to 27 finalise; in between, jobs pile up queued, in hand or
        // loaded, so the calls above meet them at different stages.
        if (round % 3 == 0) Mgr().FinalizeLoads();
        // Acts on rounds 0, 7, 14, 21 and 28, pausing on the even ones and resuming on the odd.
        // The last of these is 28, so the loop ends with the loader paused.
        if (round % 7 == 0) Mgr().PauseLoader(round % 2 == 0);
    }
    // Without this the loads left in the queue would not run, and the wait below could not
    // succeed.
    Mgr().PauseLoader(false);
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    for (CResource* resource : held) {
        EXPECT_FALSE(resource->IsQueued());
        // Once all is settled, a resource has data exactly when somebody still asks for it,
        // whatever order the calls came in.
        EXPECT_EQ(resource->HasData(), resource->GetLoadCount() > 0) << resource->GetName();
        while (resource->GetLoadCount() > 0) Mgr().UnloadResource(resource);
    }
    ReleaseAll(held);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
    EXPECT_EQ(context.refs.load(), contextRefs);
    // Every load that made data was finalised and freed, or discarded.
    EXPECT_EQ(type->Count("Load"), type->Count("Finalize") + type->Count("Discard"));
    // The loads and references are all given back by now, so no finalised data may be left over.
    EXPECT_EQ(type->Count("Finalize"), type->Count("Free"));
}

// A bundle stand-in: reads "name\n" lines and hands each member over while
// holding its own lock, as the real reader does.
class FakeBundle final : public IResourceBundle {
public:
    explicit FakeBundle(FakeType* type) : type_(type) {}
    // The count starts at one for the test itself. Release only counts down and deletes nothing,
    // as the bundles live on the test's stack; the tests read the count to see whether the manager
    // has let go.
    void AddRef() override { refs.fetch_add(1); }
    void Release() override { refs.fetch_sub(1); }
    bool Load(IInStream* stream) override {
        std::string text(static_cast<std::size_t>(stream->GetLen()), '\0');
        stream->Read(text.data(), static_cast<std::uint32_t>(text.size()));
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            // The last name needs no line feed. In "m1.fak\nm2.fak" the second search starts at 7
            // and finds none, so the end becomes 13, the name has six characters, and start moves
            // to 14, past the text.
            if (end == std::string::npos) end = text.size();
            names_.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        for (const std::string& name : names_) {
            // The main thread takes this same lock in MarkLoaded. If the manager held a lock of
            // its own during that call, and the hand-over below needed it, the two threads would
            // wait for each other for good.
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            CResourceLoadJob* job = GetResourceMgr().MakeJob(type_, &resource_test::FakeContext::Shared());
            // The prefix tells a member's data from that of a file loaded under the same name.
            job->data = new resource_test::FakeData{"member:" + name};
            GetResourceMgr().HandOverBundleMember(job, this, name.c_str());
        }
        return true;
    }
    void MarkLoaded(const char* name, std::uint32_t memory) override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        marked.push_back(std::string(name) + "=" + std::to_string(memory));
    }

    std::atomic<int> refs{1};
    std::vector<std::string> marked;

private:
    FakeType* type_;
    std::recursive_mutex mutex_;
    std::vector<std::string> names_;  // stable: filled before any hand-over
};

TEST_F(ResourceLoaderThreads, BundleMembersAreFinalisedAndAttachedOnTheMainThread) {
    AddFile("level.bndl", "m1.fak\nm2.fak");
    AddFile("m2.fak");
    // m2 is loaded from its own file first, so the bundle brings data for a resource that already
    // has some, while m1 is new to the manager.
    CResource* m2 = Get("m2.fak");
    ASSERT_TRUE(Mgr().LoadResource(m2));
    ASSERT_TRUE(WaitForLoader());
    Mgr().FinalizeLoads();
    FakeBundle bundle(type);
    ASSERT_TRUE(Mgr().QueueBundleLoad(&bundle, "level.bndl"));
    ASSERT_TRUE(WaitForLoader());
    EXPECT_EQ(bundle.refs.load(), 1);  // the loader let go once it had read it
    Mgr().FinalizeLoads();
    // The first entry is m2's own earlier load. The members were handed over as m1, m2 and are
    // finalised newest first.
    EXPECT_EQ(type->Tags("Finalize"), (Tags{"m2", "member:m2.fak", "member:m1.fak"}));
    // The size is the length of the text: "member:" has seven characters and "m1.fak" six, which
    // makes 13.
    EXPECT_EQ(bundle.marked, (Tags{"m2.fak=13", "m1.fak=13"}));
    EXPECT_TRUE(Mgr().IsLoaded("m1.fak"));
    // The member counts as one more load although its data is not used: one from LoadResource and
    // one from the bundle. The spare data is freed once.
    EXPECT_EQ(m2->GetLoadCount(), 2u);
    EXPECT_EQ(DataText(m2), "m2");  // the older data stays
    EXPECT_EQ(type->Count("Free", "member:m2.fak"), 1);
    m2->Release();
}

TEST_F(ResourceLoaderThreads, ACancelledBundleLeavesNothingBehind) {
    AddFile("level.bndl", "m1.fak\nm2.fak");
    FakeBundle queued(type);
    FakeBundle loaded(type);
    Mgr().PauseLoader(true);
    ASSERT_TRUE(Mgr().QueueBundleLoad(&queued, "level.bndl"));
    Mgr().CancelBundle(&queued);
    // The queue held a reference of its own and gives it back on cancelling, which leaves the
    // test's one. The bundle is not read at all.
    EXPECT_EQ(queued.refs.load(), 1);
    EXPECT_EQ(Mgr().GetPendingCount(), 0u);
    Mgr().PauseLoader(false);
    ASSERT_TRUE(Mgr().QueueBundleLoad(&loaded, "level.bndl"));
    ASSERT_TRUE(WaitForLoader());
    // This bundle has been read, and its two members wait to be finalised. Cancelling discards
    // both at once, so FinalizeLoads finds nothing to attach and no resource is left.
    Mgr().CancelBundle(&loaded);
    EXPECT_EQ(type->Count("Discard"), 2);
    Mgr().FinalizeLoads();
    EXPECT_EQ(type->Count("Finalize"), 0);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
    EXPECT_TRUE(queued.marked.empty());
}

}  // namespace
