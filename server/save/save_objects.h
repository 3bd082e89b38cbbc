// Saving the server's objects to a stream and rebuilding them from one.
// Main thread, between server frames, with a server running.
#pragma once

#include <cstdint>

#include "qv_result.h"
#include "qv_stream.h"

class CQVObject;
struct ObjectList;

// Writes a save of the listed objects (objects whose class or an ancestor
// is never saved, and objects on their way out, are left out, with the
// attachments and links that name them). Engine flag bit 0 adds the
// console variables, bit 1 the global state and collision filter. QV_OK;
// QV_ERROR when a write or seek fails, the stream cannot seek, a field
// does not fit its count, or there is no server.
QVResult sm_SaveObjects(IOutStream& stream, const ObjectList* list, std::uint32_t gameFlags, std::uint32_t engineFlags);

// Rebuilds the objects of a save, adding them to those the server holds.
// The whole stream is checked before anything changes: QV_INVALIDVERSION,
// QV_INVALIDFILE (a cut or damaged block or record), QV_CANTRESTOREOBJECT
// (an unknown class, named in the error text) and QV_ERROR (an index out
// of range) leave the server as it was. A fault that only applying can
// meet undoes what the restore made and put back. QV_OK otherwise.
QVResult sm_RestoreObjects(IInStream& stream, std::uint32_t gameFlags, std::uint32_t engineFlags);

// The server interface's four entries: each releases the stream it is
// given. A save to a user file goes to "<name>.tmp", is flushed to the disk
// and renamed over the old save; on any failure the temporary file is
// deleted and the old save stays.
QVResult sm_SaveObjectsToFile(const char* fileName, const ObjectList* list, std::uint32_t gameFlags,
                              std::uint32_t engineFlags);
QVResult sm_SaveObjectsToStream(IOutStream* stream, const ObjectList* list, std::uint32_t gameFlags,
                                std::uint32_t engineFlags);
QVResult sm_RestoreObjectsFromFile(const char* fileName, std::uint32_t gameFlags, std::uint32_t engineFlags);
QVResult sm_RestoreObjectsFromStream(IInStream* stream, std::uint32_t gameFlags, std::uint32_t engineFlags);
