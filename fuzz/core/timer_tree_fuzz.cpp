// Reads arbitrary bytes as a saved timer block into a list that already
// holds timers, then the rest as a root reference list and a timer
// reference. Whatever the bytes say: a refused block leaves the list as it
// was; an accepted one forms a tree that advances without endless
// recursion, saves to a block that loads back and saves again to the same
// bytes, and gives back every timer it made.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "core/timers/timer_tree.h"
#include "timer_fuzz_streams.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::vector<CTimerNode*> Listed(const CTimerTree& list) {
    std::vector<CTimerNode*> timers;
    for (CTimerNode* t = list.First(); t; t = list.Next(t)) timers.push_back(t);
    return timers;
}

// Room for any block a list loaded from `inputSize` bytes saves: every
// loaded timer took at least 53 of them and saves to at most 57.
std::vector<std::uint8_t> Save(CTimerTree& list, std::size_t inputSize) {
    BytesOutStream out(2 * inputSize + 4096);
    Check(list.SaveTimers(*out));
    return out.Data();
}

// The loaded timers advance as one side's timers do: the parentless ones as
// roots, each subtree through its parent.
void Advance(CTimerTree& list) {
    CTimerTree roots;
    roots.Init(0);
    for (CTimerNode* t : Listed(list)) {
        if (!t->GetParent()) roots.AddTimer(t);
    }
    for (const std::uint32_t now : {16u, 33u, 1000000u, 5u}) {
        list.ClearFrameTimes();
        roots.Advance(now);
    }
    roots.UnlinkAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CTimerTree list;
    list.InitList();
    CTimerNode* const before[] = {list.CreateTimer(), list.CreateTimer()};
    Check(before[0] && before[1] && before[0]->AttachChild(before[1]));
    const std::vector<CTimerNode*> listedBefore = Listed(list);

    BytesInStream in(data, size);
    if (!list.LoadTimers(*in)) {
        Check(Listed(list) == listedBefore);
        Check(before[1]->GetParent() == before[0]);
        list.UnlinkAll();
        for (CTimerNode* t : before) t->Release();
        return 0;
    }
    // The timers listed before were taken out, and nothing is listed twice.
    const std::vector<CTimerNode*> loaded = Listed(list);
    for (CTimerNode* t : before) Check(std::find(loaded.begin(), loaded.end(), t) == loaded.end());
    Check(std::set<CTimerNode*>(loaded.begin(), loaded.end()).size() == loaded.size());

    // What follows a block in a saved game: the root list and a reference.
    CTimerTree roots;
    roots.Init(0);
    if (roots.LoadRefList(*in, list)) {
        for (CTimerNode* t = roots.First(); t; t = roots.Next(t)) Check(!t->GetParent());
    }
    bool valid = false;
    list.ReadTimerRef(*in, &valid);
    roots.UnlinkAll();

    Advance(list);
    const std::vector<std::uint8_t> first = Save(list, size);
    CTimerTree again;
    again.InitList();
    BytesInStream back(first.data(), first.size());
    Check(again.LoadTimers(*back));
    Check(Listed(again).size() == Listed(list).size());
    Check(Save(again, size) == first);
    again.ReleaseList();

    list.ReleaseList();
    for (CTimerNode* t : before) t->Release();
    return 0;
}
