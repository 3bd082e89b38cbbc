// The animation section of the object records, and the unguaranteed object
// record that carries it with positions between the guaranteed ones.
#include <bitset>
#include <limits>

#include "client/manager/client_mgr.h"
#include "client/objects/object_type_hooks.h"
#include "client/objects/record_bits.h"
#include "client/objects/update_readers.h"
#include "client/prediction/object_prediction.h"
#include "client/session/client_shell.h"
#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"

namespace {

// A two-bit selector picks one of these widths for a time in 8 ms units: 1 bit reaches 8 ms, 6
// bits 504 ms and 10 bits 8184 ms.
constexpr std::uint32_t kTimeBits[4] = {1, 6, 10, 32};
constexpr std::uint32_t kMsPerTimeUnit = 8;
// Compared with a squared length, so it stands for a distance of 0.001.
constexpr float kSamePositionSqr = 0.000001f;

// The bits say which sections follow, not their order: position comes first, then yaw or rotation,
// trackers and data.
enum UnguaranteedSection : std::uint32_t {
    kSectionTrackers = 0x01,
    kSectionRotation = 0x02,
    kSectionPosition = 0x04,
    kSectionYaw = 0x08,
    kSectionData = 0x10,
};

// The defaults stand for whatever an entry leaves out. The first entry carries no id and no weight
// set, so it addresses the main tracker with weight set -1.
struct TrackerEntry {
    bool interpolate = false;
    std::uint32_t animIndex = 0;
    bool playing = true;
    bool looping = false;
    std::uint32_t timeMs = 0;
    TrackerId id = kMainTrackerId;
    std::int32_t weightSet = -1;
    float rate = 1.0f;
    float blendWeight = 1.0f;
};

bool ReadEntry(RecordBits& bits, bool first, TrackerEntry& out) {
    out.interpolate = bits.Flag();
    // The long form has a 14-bit index and its own playing flag; the short form has 8 bits, for
    // indices up to 255, and implies a playing animation.
    if (bits.Flag()) {
        out.animIndex = bits.Take(14);
        out.playing = bits.Flag();
    } else {
        out.animIndex = bits.Take(8);
        out.playing = true;
    }
    out.looping = bits.Flag();
    // The selector is read before the value it sizes: selector 1 and a six-bit 50 give 400 ms. The
    // 64-bit type keeps the multiplication from wrapping before the limit is applied.
    const std::uint64_t units = bits.Take(kTimeBits[bits.Take(2)]);
    // 32 bits of 8 ms units overflow the tracker's ms: held at its limit.
    const std::uint64_t ms = units * kMsPerTimeUnit;
    out.timeMs = ms > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                   : static_cast<std::uint32_t>(ms);
    if (!first) {
        out.id = static_cast<TrackerId>(bits.Take(8));
        // The flag is read first and chooses between 8 bits and 3 bits for the weight set.
        out.weightSet = static_cast<std::int32_t>(bits.Take(bits.Flag() ? 8 : 3));
    }
    if (bits.Flag()) out.rate = bits.Float();
    if (bits.Flag()) out.blendWeight = bits.Float();
    return bits.Ok();
}

void ApplyEntry(CModelInstance& model, const TrackerEntry& entry, bool allowInterpolation, bool force) {
    CAnimTracker* tracker = model.FindTracker(entry.id);
    // A seventeenth tracker has no place: its entry was read and is dropped.
    if (!tracker) tracker = model.AddTracker(entry.id);
    if (!tracker) return;
    tracker->SetLooping(entry.looping);
    tracker->SetPlaying(entry.playing);
    tracker->rate = entry.rate;
    tracker->blendWeight = entry.blendWeight;
    // A tracker already on this animation runs on undisturbed and the entry's time is ignored, so
    // repeated records do not keep setting it back. A stopped entry is applied each time, because
    // its time is the pose to show; force restarts in every case.
    const bool unchanged = entry.playing && !force && tracker->keys.toAnim == entry.animIndex;
    if (!unchanged) {
        const bool interpolate = entry.interpolate && allowInterpolation;
        tracker->SetCurAnim(entry.animIndex, interpolate);
        // Must follow SetCurAnim, because the box is taken from the animation the main tracker is
        // now heading to.
        cl_FollowModelBox(model);
        if (entry.playing) {
            tracker->RestartAt(entry.timeMs, interpolate);
        } else {
            tracker->SetCurTime(entry.timeMs);
        }
    }
    tracker->weightSet = entry.weightSet;
}

// Added trackers the record did not name go, unless the game keeps them
// out of replication.
void RemoveUnnamedTrackers(CModelInstance& model, const std::bitset<256>& named) {
    // Ids are gathered first and removed afterwards, since removing a tracker during the walk
    // would pull the link from under it. The list is a ring that ends back at the main tracker.
    TrackerId doomed[kMaxModelTrackers];
    std::uint32_t count = 0;
    CAnimTracker* tracker = model.mainTracker.link.next;
    while (tracker && tracker != &model.mainTracker && count < kMaxModelTrackers) {
        if (tracker->id != kMainTrackerId && !(tracker->flags & kTrackerNotReplicated) && !named.test(tracker->id)) {
            doomed[count++] = tracker->id;
        }
        tracker = tracker->link.next;
    }
    for (std::uint32_t i = 0; i < count; ++i) model.RemoveTracker(doomed[i]);
}

}  // namespace

// Reads flag-prefixed entries until a clear flag. For a null object or one that is not a model the
// entries are still read but not applied, which keeps the reader in step with the record. An empty
// list on a model names nobody, so its added trackers go unless they are marked as not replicated.
bool cl_ReadAnimTrackers(CQVObject* object, RecordBits& bits, bool allowInterpolation, bool force) {
    CModelInstance* const model =
        object && object->type == OBJTYPE_MODEL ? static_cast<CModelInstance*>(object) : nullptr;
    std::bitset<256> named;
    bool more = bits.Flag();
    for (bool first = true; more; first = false) {
        TrackerEntry entry;
        if (!ReadEntry(bits, first, entry)) return false;
        if (model) {
            ApplyEntry(*model, entry, allowInterpolation, force);
            named.set(entry.id);
        }
        more = bits.Flag();
    }
    if (!bits.Ok()) return false;
    if (model) {
        RemoveUnnamedTrackers(*model, named);
        model->OnAnimChanged();
    }
    return true;
}

// An unknown object id is no error: each section is still read in full and only its effect is
// skipped. False means the record could not be read to its end.
bool cl_ReadUnguaranteedObject(CClientMgr& manager, CClientShell* session, std::uint16_t objectId,
                               CPacketReader& reader, double sendTime) {
    RecordBits bits(reader);
    const bool local = session && session->IsLocal();
    const std::uint32_t sections = bits.Take(5);
    if (!bits.Ok()) return false;
    CQVObject* const object = manager.FindObject(objectId);

    if (sections & kSectionPosition) {
        const QVVector position = local ? bits.Vector() : bits.PackedWorldPos();
        if (!bits.Ok()) return false;
        if (object) {
            // Compared with what the packing makes of the current position,
            // so an object at rest is not moved by its own rounding.
            QVVector current = object->pos;
            const MessageWorldHooks& world = msg_GetWorldHooks(MessageFamily::Client);
            if (!local && world.pack && world.unpack) {
                QVCompressedPosition packed;
                world.pack(world.context, object->pos, packed);
                world.unpack(world.context, packed, current);
            }
            if ((position - current).MagSqr() > kSamePositionSqr) {
                AddPositionSample(session, *object, position, false, false, sendTime);
            }
        }
    }
    // Yaw takes precedence: with both bits set only the yaw byte is read, so a full rotation must
    // not be sent along with it.
    if (sections & kSectionYaw) {
        const QVRotation rotation = bits.YawByte();
        if (!bits.Ok()) return false;
        if (object) AddRotationSample(session, *object, rotation, sendTime, false);
    } else if (sections & kSectionRotation) {
        const QVRotation rotation = local ? bits.Rotation() : bits.CompressedRotation();
        if (!bits.Ok()) return false;
        if (object) AddRotationSample(session, *object, rotation, sendTime, false);
    }
    if (sections & kSectionTrackers) {
        // Kept as the protocol has it: the record cannot be read on.
        if (object && object->type != OBJTYPE_MODEL) return false;
        // Interpolation is allowed and nothing is forced, so an animation that is already playing
        // is not restarted by this record.
        if (!cl_ReadAnimTrackers(object, bits, true, false)) return false;
    }
    if (sections & kSectionData) {
        std::uint32_t word = 0;
        // A set flag precedes each byte, lowest byte first: 0x34 then 0x12 gives 0x1234. The word
        // starts at zero and replaces the old one, so bytes that were not sent become zero.
        for (std::uint32_t byte = 0; bits.Flag(); ++byte) {
            const std::uint32_t value = bits.Take(8);
            // Bytes past the word's four are read and dropped.
            if (byte < 4) word |= value << (8 * byte);
        }
        if (!bits.Ok()) return false;
        if (object) object->unguaranteedData = word;
    }
    return true;
}
