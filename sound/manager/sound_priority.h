// The order in which playing sounds get voices: a total order, so that any
// sort of the playing list is well defined.
#pragma once

#include <cstdint>

class CSoundInstance;

// True when a comes before b: local sounds first, then the higher effective
// priority, then a sound whose voice has started, then sounds with a buffer
// before those without, the shorter played first with a negative play time
// after any other, and last the list index. A null entry comes last.
bool CompareSoundPriority(const CSoundInstance* a, const CSoundInstance* b);

// Sorts the list by CompareSoundPriority. From one pass to the next the
// order barely changes, so an insertion sort is close to linear; a list far
// out of order goes to a merge sort. The order is total: both give the same
// list.
void SortByPriority(CSoundInstance** list, std::uint32_t count);
