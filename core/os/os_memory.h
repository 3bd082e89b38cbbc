// Hints to the system about how the engine uses large blocks of memory.
#pragma once

#include <cstddef>

// Asks the system to back the pages of [block, block + size) with large
// pages where it can, before they are first touched: a block written once
// from start to end then costs a few faults instead of one per small page.
// Only a hint: nothing changes for the block's owner when it is not taken.
void os_AdviseLargePages(void* block, std::size_t size);
