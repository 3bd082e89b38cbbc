// The rigid body's network record (bit stream) and saved-game record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/le_fields.h"
#include "world/physics/body_owner.h"
#include "world/physics/physics_bits.h"
#include "world/physics/physics_replication.h"
#include "world/physics/physics_units.h"
#include "world/physics/rigid_body.h"

namespace {

// The same limit as IsUsableTransform in rigid_body.cpp. Were it lower, a record could be accepted
// here and its transform then ignored by SetTransform.
constexpr float kMinRotationLengthSqr = 1e-12f;
// A saved rotation's columns may be this far from orthonormal.
constexpr float kRotationTolerance = 1e-3f;

// One parsed network record, filled before a body is touched. The has flags tell an absent field
// from one that holds zero; fields says whether the group of six optional fields was sent at all.
struct NetRecord {
    bool hasLayer = false;
    std::uint32_t layer = 0;
    bool hasGroup = false;
    std::uint32_t group = 0;
    bool hasCollisions = false;
    bool collisions = false;
    bool hasInWorld = false;
    bool inWorld = false;
    bool hasFriction = false;
    float friction = 0.0f;
    bool hasRestitution = false;
    std::uint32_t restitution = 0;
    bool fields = false;
    bool hasTransform = false;
    // Position x, y, z in engine units, then the quaternion x, y, z, w.
    float transform[7] = {};
};

// kCut means that the stream ended inside the record. kBadValue means that the record was read to
// its end but holds a value that cannot be applied.
enum class ParseResult { kOk, kCut, kBadValue };

// Checks each read against the bits left. The first short read sets cut_, and from then on Take
// and Floats fail even for a size that would still fit, so no later field is read from the wrong
// place.
class BitTaker {
public:
    explicit BitTaker(IPhysicsBitReader& reader) : reader_(reader) {}
    bool Take(std::uint32_t n, std::uint32_t& out) {
        if (cut_ || reader_.GetBitsLeft() < n) {
            cut_ = true;
            out = 0;
            return false;
        }
        out = reader_.ReadBits(n);
        return true;
    }
    bool Flag(bool& out) {
        std::uint32_t bit = 0;
        const bool ok = Take(1, bit);
        out = bit != 0;
        return ok;
    }
    // The count may be at most 7, the room in the byte buffer.
    bool Floats(float* out, std::uint32_t count) {
        if (cut_ || reader_.GetBitsLeft() < count * 32) {
            cut_ = true;
            return false;
        }
        unsigned char bytes[7 * 4];
        reader_.ReadData(bytes, count * 32);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Joins the bytes lowest first, whatever the machine's own order: 00 00 80 3F gives
            // 0x3F800000, which is 1.0.
            const std::uint32_t bits = static_cast<std::uint32_t>(bytes[i * 4]) | (bytes[i * 4 + 1] << 8) |
                                       (bytes[i * 4 + 2] << 16) | (static_cast<std::uint32_t>(bytes[i * 4 + 3]) << 24);
            std::memcpy(&out[i], &bits, sizeof(float));
        }
        return true;
    }
    bool Cut() const { return cut_; }

private:
    IPhysicsBitReader& reader_;
    bool cut_ = false;
};

// A presence bit, then the value when present.
bool Optional(BitTaker& taker, bool& present, std::uint32_t bits, std::uint32_t& value) {
    // False means a cut stream, not an absent field. An absent one leaves the value as it was.
    if (!taker.Flag(present)) return false;
    return !present || taker.Take(bits, value);
}

// Reads in the order in which WriteNetState writes, so the two must change together. An empty
// record takes 2 bits; a full one takes 70 for the fields and 225 for the transform, 295 in all.
ParseResult ParseNetRecord(IPhysicsBitReader& reader, NetRecord& record) {
    BitTaker taker(reader);
    if (!taker.Flag(record.fields)) return ParseResult::kCut;
    if (record.fields) {
        std::uint32_t collisions = 0;
        std::uint32_t inWorld = 0;
        std::uint32_t friction = 0;
        const bool read = Optional(taker, record.hasLayer, 5, record.layer) &&
                          Optional(taker, record.hasGroup, 16, record.group) &&
                          Optional(taker, record.hasCollisions, 1, collisions) &&
                          Optional(taker, record.hasInWorld, 1, inWorld) &&
                          Optional(taker, record.hasFriction, 32, friction) &&
                          Optional(taker, record.hasRestitution, 8, record.restitution);
        if (!read) return ParseResult::kCut;
        record.collisions = collisions != 0;
        record.inWorld = inWorld != 0;
        std::memcpy(&record.friction, &friction, sizeof(float));
    }
    if (!taker.Flag(record.hasTransform)) return ParseResult::kCut;
    if (record.hasTransform && !taker.Floats(record.transform, 7)) return ParseResult::kCut;
    // Values are judged after the last bit is read, so a record refused for a bad value still
    // leaves the reader at the start of what follows.
    if (record.hasFriction && !std::isfinite(record.friction)) return ParseResult::kBadValue;
    if (record.hasTransform) {
        float lengthSqr = 0.0f;
        for (int i = 0; i < 7; ++i) {
            if (!std::isfinite(record.transform[i])) return ParseResult::kBadValue;
            // Elements 3 to 6 are the quaternion; the position does not count towards the length.
            if (i >= 3) lengthSqr += record.transform[i] * record.transform[i];
        }
        if (!(lengthSqr >= kMinRotationLengthSqr)) return ParseResult::kBadValue;
    }
    return ParseResult::kOk;
}

// The reverse of BitTaker::Floats: lowest byte first, and at most 7 values because of the fixed
// buffer.
void WriteFloats(IPhysicsBitWriter& writer, const float* values, std::uint32_t count) {
    unsigned char bytes[7 * 4];
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof(bits));
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    writer.WriteData(bytes, count * 32);
}

// The rotation whose matrix has these columns; false when they are not
// orthonormal and right-handed.
bool RotationFromColumns(const QVVector columns[3], QVRotation& out) {
    // The squared length is compared with 1, so lengths from about 0.9995 to 1.0005 pass, and the
    // dot product of each column with the next covers the three pairs. A NaN compares false here,
    // so the columns must be finite on entry; ParseSavedRecord sees to that.
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(columns[i].MagSqr() - 1.0f) > kRotationTolerance) return false;
        if (std::fabs(columns[i].Dot(columns[(i + 1) % 3])) > kRotationTolerance) return false;
    }
    const QVVector& x = columns[0];
    const QVVector& y = columns[1];
    const QVVector& z = columns[2];
    const QVVector cross(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x);
    // In a right-handed set, x cross y points along z. A negative product means a mirrored matrix,
    // which a quaternion cannot express.
    if (cross.Dot(z) < 0.0f) return false;
    // m(row, col) = columns[col].row
    const float m00 = x.x, m11 = y.y, m22 = z.z;
    const float trace = m00 + m11 + m22;
    // Each branch works from a quaternion part large enough to divide by. The identity has trace
    // 3, so s is 4 and w is 1. A half turn about x has the diagonal 1, -1, -1 and trace -1, which
    // would make s zero here; the next branch gets s = 4 and x = 1.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        out = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        out = {0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        out = {(y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s, (z.x - x.z) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        out = {(z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s, (x.y - y.x) / s};
    }
    // Takes out the small length error that the tolerance lets in.
    out.Normalize();
    return true;
}

void WriteVector4(CLEFieldWriter& writer, const QVVector& v) {
    writer.F32(v.x);
    writer.F32(v.y);
    writer.F32(v.z);
    writer.F32(0.0f);
}

// Three floats and the reserved fourth; false when one is not finite.
bool ReadVector4(CLEFieldReader& reader, QVVector& v) {
    v.x = reader.F32();
    v.y = reader.F32();
    v.z = reader.F32();
    // Read to keep the stream in step; its value is not looked at.
    reader.F32();
    return IsFinite(v);
}

}  // namespace

// Writes the fields named in the change mask in the order ParseNetRecord expects. When none is
// named, a single zero bit stands for the whole group.
void CPhysicsRigidBody::WriteNetState(std::uint32_t changes, IPhysicsBitWriter& writer) const {
    const bool fields = (changes & 0x7E) != 0;
    writer.WriteBits(fields ? 1 : 0, 1);
    if (fields) {
        // An absent field still costs its presence bit, because the reader finds fields by
        // position alone.
        const auto optional = [&](std::uint32_t bit, std::uint32_t value, std::uint32_t width) {
            const bool present = (changes & bit) != 0;
            writer.WriteBits(present ? 1 : 0, 1);
            if (present) writer.WriteBits(value, width);
        };
        // Friction travels as its raw 32 bits, so it arrives exactly.
        std::uint32_t friction;
        const float frictionValue = GetFriction();
        std::memcpy(&friction, &frictionValue, sizeof(friction));
        optional(kBodyChangeLayer, layer_, 5);
        optional(kBodyChangeGroup, GetSystemGroup(), 16);
        optional(kBodyChangeCollisions, (flags_ & kBodyFlagCollisions) ? 1 : 0, 1);
        optional(kBodyChangeInWorld, IsInWorld() ? 1 : 0, 1);
        optional(kBodyChangeFriction, friction, 32);
        // The fraction is cut off: 0.4 becomes 102 and comes back as 0.4, while 0.5 becomes 127
        // and comes back as about 0.498. Create, SetRestitution and Load clamp to 0..1, which
        // keeps the product within the byte.
        optional(kBodyChangeRestitution, static_cast<std::uint32_t>(GetRestitution() * 255.0f), 8);
    }
    const bool transform = (changes & kBodyChangeTransform) != 0;
    writer.WriteBits(transform ? 1 : 0, 1);
    if (transform) {
        QVVector position;
        QVRotation rotation;
        GetTransform(position, rotation);
        const float values[7] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w};
        WriteFloats(writer, values, 7);
    }
}

namespace {

// The owner is synchronised even when SetTransform made no move, for example for a target inside
// the dead band.
void ApplyTransform(CPhysicsRigidBody& body, const NetRecord& record) {
    if (!record.hasTransform) return;
    const float* t = record.transform;
    body.SetTransform({t[0], t[1], t[2]}, {t[3], t[4], t[5], t[6]});
    if (IPhysicsBodyOwner* const owner = body.GetOwner()) owner->SyncObjectFromPhysics(body);
}

}  // namespace

// The whole record is parsed into a local before the first setter runs, so a refusal cannot leave
// a half-applied state. Absent fields keep their present values.
bool CPhysicsRigidBody::ReadNetUpdate(IPhysicsBitReader& reader, std::uint32_t /*elapsedMs*/) {
    NetRecord record;
    if (ParseNetRecord(reader, record) != ParseResult::kOk) return false;
    // With collisions off and a record that brings layer 3 and collisions on, this line stores 3
    // and EnableCollisions below then builds the filter with it.
    if (record.hasLayer) SetCollisionLayer(record.layer);
    if (record.hasGroup) SetSystemGroup(record.group);
    if (record.hasCollisions) EnableCollisions(record.collisions);
    // A set bit needs no action; a cleared one takes the body out.
    if (record.hasInWorld && !record.inWorld) RemoveFromWorld();
    // Goes straight to the kit body, since the parser has checked the value. Unlike SetFriction,
    // this sends no report.
    if (record.hasFriction && kitBody_) kitBody_->SetFriction(record.friction);
    if (record.hasRestitution) SetRestitution(static_cast<float>(record.restitution) / 255.0f);
    ApplyTransform(*this, record);
    return true;
}

// When the record has fields, the missing ones are set to defaults instead of being kept. A record
// with friction 0.8 alone also sets layer 0, group 0, collisions on and restitution 0.4. Without
// the fields bit those settings stay as they are.
bool CPhysicsRigidBody::ReadNetInitial(IPhysicsBitReader& reader) {
    NetRecord record;
    if (ParseNetRecord(reader, record) != ParseResult::kOk) return false;
    if (record.fields) {
        SetCollisionLayer(record.hasLayer ? record.layer : 0);
        SetSystemGroup(record.hasGroup ? record.group : 0);
        EnableCollisions(record.hasCollisions ? record.collisions : true);
        if (record.hasInWorld && !record.inWorld) RemoveFromWorld();
        if (kitBody_) kitBody_->SetFriction(record.hasFriction ? record.friction : kBodyDefaultFriction);
        SetRestitution(record.hasRestitution ? static_cast<float>(record.restitution) / 255.0f : kBodyDefaultRestitution);
    }
    ApplyTransform(*this, record);
    return true;
}

bool SkipRigidBodyNetState(IPhysicsBitReader& reader) {
    // The same parser as in the two readers, so the same bits are consumed and the next record
    // stays aligned.
    NetRecord record;
    return ParseNetRecord(reader, record) == ParseResult::kOk;
}

// Writes kBodySaveSize bytes: 1 for the world flag, 96 for six vectors of 16, 8 for friction and
// restitution, 4 for the motion, 1 for collisions and 8 for layer and filter, 118 in all. The size
// is the same without a kit body.
bool CPhysicsRigidBody::Save(IOutStream& stream) const {
    CLEFieldWriter writer(stream);
    writer.U8(IsInWorld() ? 1 : 0);
    KitTransform t;
    KitVec3 linear;
    KitVec3 angular;
    if (kitBody_) {
        t = kitBody_->GetTransform();
        linear = kitBody_->GetLinearVelocity();
        angular = kitBody_->GetAngularVelocity();
    }
    const QVRotation rotation = FromKit(t.rotation);
    // The rotated axes are the columns of the rotation matrix, the form that RotationFromColumns
    // turns back into a quaternion.
    WriteVector4(writer, rotation.RotateVector({1, 0, 0}));
    WriteVector4(writer, rotation.RotateVector({0, 1, 0}));
    WriteVector4(writer, rotation.RotateVector({0, 0, 1}));
    // Stays in kit units, without the engine scale. Load hands it back through ToKit, so the two
    // must keep to the same units.
    WriteVector4(writer, FromKit(t.position));
    WriteVector4(writer, FromKit(linear));
    WriteVector4(writer, FromKit(angular));
    writer.F32(GetFriction());
    writer.F32(GetRestitution());
    writer.U32(GetMotionType());
    writer.U8((flags_ & kBodyFlagCollisions) ? 1 : 0);
    // Stored beside the filter because, with collisions off, the filter is built with layer 1 and
    // not with this one.
    writer.U32(layer_);
    writer.U32(GetFilterInfo());
    return !writer.Failed();
}

namespace {

struct SavedBodyRecord {
    std::uint8_t inWorld = 0;
    QVRotation rotation;
    QVVector position;
    QVVector linear;
    QVVector angular;
    float friction = 0.0f;
    float restitution = 0.0f;
    std::uint32_t motion = 0;
    std::uint8_t collisions = 0;
    std::uint32_t layer = 0;
    std::uint32_t filterInfo = 0;
};

// Reads in the order of Save and decides at the end, so a bad value in the middle does not stop
// the reading.
bool ParseSavedRecord(IInStream& stream, SavedBodyRecord& out) {
    CLEFieldReader reader(stream);
    out.inWorld = reader.U8();
    QVVector columns[3];
    bool finite = true;
    // The read stands before the && so that it runs even after a bad value. The other way round, a
    // skipped read would leave 16 bytes behind and shift the later fields.
    for (QVVector& column : columns) finite = ReadVector4(reader, column) && finite;
    finite = ReadVector4(reader, out.position) && finite;
    finite = ReadVector4(reader, out.linear) && finite;
    finite = ReadVector4(reader, out.angular) && finite;
    out.friction = reader.F32();
    out.restitution = reader.F32();
    out.motion = reader.U32();
    out.collisions = reader.U8();
    out.layer = reader.U32();
    out.filterInfo = reader.U32();
    // The rotation comes last, so it is worked out from columns already known to be finite.
    return !reader.Failed() && finite && IsFinite(out.friction) && IsFinite(out.restitution) &&
           kit_IsMotionType(out.motion) && RotationFromColumns(columns, out.rotation);
}

}  // namespace

bool CPhysicsRigidBody::IsValidSavedRecord(IInStream& stream) {
    SavedBodyRecord record;
    // Load needs a kit body as well, which this check cannot tell.
    return ParseSavedRecord(stream, record);
}

bool CPhysicsRigidBody::Load(IInStream& stream) {
    SavedBodyRecord record;
    // The record is parsed before kitBody_ is tested, so the stream moves on even for an empty
    // body. Both tests stand before the first change.
    if (!ParseSavedRecord(stream, record) || !kitBody_) return false;

    if (!record.inWorld) {
        if (KitWorld* const world = kitBody_->GetWorld()) world->RemoveBody(kitBody_);
    }
    kitBody_->Activate();
    // The motion first: changing it re-adds the body, which keeps its
    // transform and velocities.
    kitBody_->SetMotion(static_cast<KitMotion>(record.motion));
    // Written to the kit body directly: the class's own SetTransform would ignore a fixed body or
    // a target inside the dead band, and would send a report.
    kitBody_->SetTransform({ToKit(record.position), ToKit(record.rotation)});
    kitBody_->SetLinearVelocity(ToKit(record.linear));
    kitBody_->SetAngularVelocity(ToKit(record.angular));
    kitBody_->SetFriction(record.friction);
    // Only a damaged record holds one outside 0..1; the network record's
    // byte could not carry it.
    kitBody_->SetRestitution(std::clamp(record.restitution, 0.0f, 1.0f));
    flags_ = static_cast<std::uint8_t>(record.collisions ? flags_ | kBodyFlagCollisions : flags_ & ~kBodyFlagCollisions);
    layer_ = static_cast<std::uint8_t>(record.layer & 0xFF);
    // Restored whole and not through RecomputeFilter, which would keep the present group instead
    // of the saved one.
    if (record.filterInfo != kitBody_->GetFilterInfo()) kitBody_->SetFilterInfo(record.filterInfo);
    return true;
}
