// The readers of the server's replicated items as the client applies them:
// objects, sound trackers and physics bodies. Each takes the reader
// positioned at its record and reads exactly that record; a record cut by
// the end of the message, or naming what the client cannot take, fails it.
// What comes from a remote server is untrusted. Main thread only.
#pragma once

#include <cstdint>

#include "qv_sound_info.h"

class CClientMgr;
class CClientShell;
class CPacketReader;
class CQVObject;
class RecordBits;
struct ObjectCreateInfo;

// --- objects -------------------------------------------------------------
// The creation record and the change record after it; the object, or null
// with nothing left behind.
CQVObject* cl_AddObjectFromMsg(CClientMgr& manager, CClientShell* session, std::uint32_t replicationId,
                               CPacketReader& reader);
bool cl_UpdateObjectFromMsg(CClientMgr& manager, CClientShell* session, CQVObject& object, CPacketReader& reader);
// The model file, child models and materials into the create info; false
// for a cut record or a model file id the file table does not name.
bool cl_ReadModelFiles(RecordBits& bits, ObjectCreateInfo& info);
// The animation section. model may be null (or not a Model): the section is
// read and dropped. force sets a playing tracker's animation and time again
// even when its animation is unchanged.
bool cl_ReadAnimTrackers(CQVObject* model, RecordBits& bits, bool allowInterpolation, bool force);
// One object of STC_UNGUARANTEED_UPDATE after its u16 object id; sendTime
// is the message's send time in seconds. False when the rest of the message
// must be dropped: a cut record, or animation data for an object that is
// not a Model.
bool cl_ReadUnguaranteedObject(CClientMgr& manager, CClientShell* session, std::uint16_t objectId,
                               CPacketReader& reader, double sendTime);

// --- sound trackers ---------------------------------------------------------
// The instance started (null when no sound started); ok is false only for a
// cut or unreadable record.
void* cl_AddSoundFromMsg(CClientShell* session, CPacketReader& reader, bool* ok);
bool cl_UpdateSoundFromMsg(void* instance, CPacketReader& reader);
bool cl_RemoveSoundFromMsg(void* instance, CPacketReader& reader);

// --- physics bodies -----------------------------------------------------------
// The body, holding one reference, or null (no owner, no body at the node,
// a refused state); ok is false only for a cut record.
void* cl_AddBodyFromMsg(CClientMgr& manager, CPacketReader& reader, bool* ok);
bool cl_UpdateBodyFromMsg(CClientMgr& manager, void* body, CPacketReader& reader);
// Releases the reference.
bool cl_RemoveBodyFromMsg(void* body);

