// The check pass of a restore: reads a whole save before anything changes
// and refuses it whole on the first fault, with the restore's code.
#pragma once

#include <cstdint>

#include "qv_result.h"
#include "qv_stream.h"

// Whether a class of the name can be made (exact name).
using SaveClassLookup = bool (*)(void* context, const char* className);

struct SaveLayout {
    bool globalState = false;
    std::uint32_t objectCount = 0;
    // Records present before the end marker (at most objectCount).
    std::uint32_t recordCount = 0;
    // Where the object count lies, and where the attachment blocks start.
    std::uint64_t countPosition = 0;
    std::uint64_t blocksPosition = 0;
    // What was wrong, for a refused stream.
    const char* fault = "";
};

// QV_OK with the layout filled, or the code the restore gives for the
// stream (reported; the four "LOAD ERROR" lines for a record whose game
// data does not end in its marker). Reads from the stream's start.
QVResult sm_CheckSave(IInStream& stream, SaveClassLookup knownClass, void* context, SaveLayout* layout);
// The same for the running server's classes.
QVResult sm_CheckSaveForServer(IInStream& stream, SaveLayout* layout);
