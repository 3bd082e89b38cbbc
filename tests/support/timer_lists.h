// The timers of a list and the children of a timer, in their order, for
// tests that check how a timer tree is linked.
#pragma once

#include <vector>

#include "core/timers/timer_tree.h"

inline std::vector<CTimerNode*> Listed(const CTimerTree& list) {
    std::vector<CTimerNode*> out;
    for (CTimerNode* t = list.First(); t; t = list.Next(t)) out.push_back(t);
    return out;
}

inline std::vector<CTimerNode*> Children(const CTimerNode* parent) {
    std::vector<CTimerNode*> out;
    for (CTimerNode* t = parent->FirstChild(); t; t = t->NextSibling()) out.push_back(t);
    return out;
}
