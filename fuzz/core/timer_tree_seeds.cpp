// Writes the seed corpus of the timer fuzzer into the folder given: blocks
// made by the saver (an empty list, one timer, a scaled and clamped three-
// level tree with paused timers), each also followed by its root reference
// list and a timer reference, as a saved game holds them.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "core/timers/timer_tree.h"
#include "timer_fuzz_streams.h"

namespace {

// Saves the list alone, and the list with the roots' reference list and a
// reference to its last timer.
bool SaveBoth(const std::string& folder, const std::string& name, CTimerTree& list, const CTimerTree& roots) {
    constexpr std::size_t kSeedCapacity = 64 * 1024;
    BytesOutStream block(kSeedCapacity);
    if (!list.SaveTimers(*block)) return false;
    BytesOutStream game(kSeedCapacity);
    CTimerNode* last = nullptr;
    for (CTimerNode* t = list.First(); t; t = list.Next(t)) last = t;
    if (!list.SaveTimers(*game) || !roots.SaveRefList(*game, list) || !list.WriteTimerRef(*game, last)) return false;
    return fuzz_WriteSeedFile(folder, (name + ".block").c_str(), block.Data()) &&
           fuzz_WriteSeedFile(folder, (name + ".game").c_str(), game.Data());
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    bool ok = true;
    {
        CTimerTree list;
        list.InitList();
        CTimerTree roots;
        roots.Init(0);
        ok = ok && SaveBoth(folder, "empty", list, roots);
    }
    {
        CTimerTree list;
        list.InitList();
        CTimerTree roots;
        roots.Init(0);
        CTimerNode* const timer = list.CreateTimer();
        roots.AddTimer(timer);
        roots.Advance(40);
        ok = ok && timer && SaveBoth(folder, "single", list, roots);
        roots.UnlinkAll();
        if (timer) timer->Release();
    }
    {
        CTimerTree list;
        list.InitList();
        CTimerTree roots;
        roots.Init(100);
        std::vector<CTimerNode*> t;
        for (int i = 0; i < 6; ++i) t.push_back(list.CreateTimer());
        roots.AddTimer(t[0]);
        roots.AddTimer(t[5]);
        t[0]->AttachChild(t[1]);
        t[0]->AttachChild(t[3]);
        t[1]->AttachChild(t[2]);
        t[3]->AttachChild(t[4]);
        t[0]->SetTimeScale(1, 2);
        t[1]->SetTimeScale(3, 1);
        t[1]->SetStepLimits(100, 5);
        t[3]->SetPaused(true);
        t[3]->SetStepLimits(2, 9);
        t[5]->SetTimeScale(65535, 7);
        roots.Advance(115);
        roots.Advance(131);
        ok = ok && SaveBoth(folder, "tree", list, roots);
        roots.UnlinkAll();
        for (CTimerNode* timer : t) timer->Release();
    }
    if (!ok) std::fprintf(stderr, "seed_timer_tree: could not write the seeds into %s\n", folder.c_str());
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
