// Decoding the records of STC_UPDATE as the client reads them.
#include "tools/net/replication_records.h"

#include <bit>

#include "net/messages/message_hooks.h"
#include "net/messages/message_packing.h"
#include "net/packets/packet_reader.h"
#include "net/replication/object_id_code.h"
#include "net/replication/replication_kinds.h"
#include "world/physics/physics_bits.h"
#include "world/physics/rigid_body.h"

namespace reprec {

namespace {

// Object types, compared with the low six bits of a creation's type byte.
constexpr std::uint32_t kTypeModel = 1;
constexpr std::uint32_t kTypeWorldModel = 2;
constexpr std::uint32_t kTypeLight = 3;
constexpr std::uint32_t kTypeContainer = 5;
constexpr std::uint32_t kCompressedPositionBits = 72;
constexpr std::uint32_t kMaxStringChars = 1024;
// Width of a tracker's time field by its 2-bit size code: code 2 gives 10 bits, so up to 1023
// units.
constexpr std::uint32_t kTimeBits[4] = {1, 6, 10, 32};
constexpr std::uint32_t kUpdateId = 8;
constexpr std::uint32_t kUnguaranteedUpdateId = 10;
// In the unguaranteed message this value stands where an object id would, so a record there cannot
// carry id 0xFFFF.
constexpr std::uint32_t kTimeHeaderMark = 0xFFFF;

// Reads that fail, and stay failed, once the message has too few bits.
class Bits {
public:
    // Several Bits over one reader share its position but not their failed state, so a nested
    // decoder's failure reaches its caller through the return value alone.
    explicit Bits(CPacketReader& reader) : reader_(reader) {}
    // A read that does not fit consumes nothing and answers 0, so callers can take a run of fields
    // and test Ok() once at the end.
    std::uint32_t Take(std::uint32_t n) {
        if (!ok_ || reader_.GetBitsLeft() < n) {
            ok_ = false;
            return 0;
        }
        return reader_.ReadBits(n);
    }
    bool Flag() { return Take(1) != 0; }
    float Float() { return std::bit_cast<float>(Take(32)); }
    QVVector Vector() {
        QVVector v;
        v.x = Float();
        v.y = Float();
        v.z = Float();
        return v;
    }
    QVRotation Rotation() {
        QVRotation r;
        r.x = Float();
        r.y = Float();
        r.z = Float();
        r.w = Float();
        return r;
    }
    // Checks without consuming, for reads that go to the reader directly instead of through Take.
    // It fails the whole Bits when the bits are not there.
    bool Need(std::uint32_t n) {
        if (ok_ && reader_.GetBitsLeft() < n) ok_ = false;
        return ok_;
    }
    // A text of exactly 1024 characters passes if its zero comes next; one more character fails.
    // On failure the part read so far is still returned.
    std::string String() {
        std::string text;
        for (;;) {
            const std::uint32_t c = Take(8);
            if (!ok_ || c == 0) break;
            if (text.size() >= kMaxStringChars) {
                ok_ = false;
                break;
            }
            text.push_back(static_cast<char>(c));
        }
        return text;
    }
    // The assignment's value is false, so a decoder can mark the failure and return it in one
    // statement.
    bool Fail() { return ok_ = false; }
    bool Ok() const { return ok_; }
    CPacketReader& Reader() { return reader_; }

private:
    CPacketReader& reader_;
    bool ok_ = true;
};

// Fills the three packed fields and leaves value alone, since unpacking them takes a world.
WirePosition PackedPosition(Bits& bits) {
    WirePosition p;
    p.precision = Precision::Packed;
    for (std::uint16_t& field : p.packed) field = static_cast<std::uint16_t>(bits.Take(16));
    return p;
}

WirePosition CompressedPosition(Bits& bits) {
    WirePosition p;
    p.precision = Precision::Compressed;
    // ReadCompressedPosition reads from the packet reader itself, outside Take's check, so its 72
    // bits are checked first.
    if (bits.Need(kCompressedPositionBits)) p.value = ReadCompressedPosition(bits.Reader(), msg_GetCompress());
    return p;
}

WirePosition RawPosition(Bits& bits) {
    WirePosition p;
    p.value = bits.Vector();
    return p;
}

WireRotation CompressedRotation(Bits& bits) {
    WireRotation r;
    r.precision = Precision::Compressed;
    if (!bits.Need(24)) return r;
    // A copy of the reader looks at the first byte while the real position stays put. Its sign
    // picks the length: 0xFE is -2 as a signed byte, so 24 bits are enough, while 0x05 calls for
    // 48.
    CPacketReader peek(bits.Reader());
    const auto first = static_cast<std::int8_t>(peek.ReadBits(8));
    if (bits.Need(first < 0 ? 24 : 48)) r.value = ReadCompressedRotation(bits.Reader(), msg_GetCompress());
    return r;
}

WireRotation YawRotation(Bits& bits) {
    WireRotation r;
    r.precision = Precision::Yaw;
    if (!bits.Need(8)) return r;
    // The byte is taken from a copy to keep its wire value; ReadYawByte then consumes the same 8
    // bits for the unpacked rotation.
    CPacketReader peek(bits.Reader());
    r.yaw = static_cast<std::uint8_t>(peek.ReadBits(8));
    r.value = ReadYawByte(bits.Reader());
    return r;
}

WireRotation RawRotation(Bits& bits) {
    WireRotation r;
    r.value = bits.Rotation();
    return r;
}

// The counts are 3 and 4 bits wide, so a record holds at most 7 child models and 15 materials.
// Both loops also stop once the message runs out.
bool ModelFiles(Bits& bits, ModelFilesRecord& out) {
    out.modelFile = static_cast<std::uint16_t>(bits.Take(16));
    const std::uint32_t children = bits.Take(3);
    out.childModels.clear();
    for (std::uint32_t i = 0; i < children && bits.Ok(); ++i) {
        out.childModels.push_back(static_cast<std::uint16_t>(bits.Take(16)));
    }
    const std::uint32_t materials = bits.Take(4);
    out.materials.clear();
    for (std::uint32_t i = 0; i < materials && bits.Ok(); ++i) {
        out.materials.push_back(static_cast<std::uint16_t>(bits.Take(16)));
    }
    return bits.Ok();
}

// A chain, not a counted list: one bit says whether there are entries, and after each entry
// another says whether one more follows. On a cut message the last entry may be half read, so out
// counts only when the answer is true.
bool AnimTrackers(Bits& bits, bool& present, std::vector<AnimTrackerRecord>& out) {
    out.clear();
    present = bits.Flag();
    bool more = present;
    while (more && bits.Ok()) {
        AnimTrackerRecord t;
        t.interpolate = bits.Flag();
        t.longForm = bits.Flag();
        if (t.longForm) {
            t.animIndex = bits.Take(14);
            t.playing = bits.Flag();
        } else {
            // The short form has no playing bit; such a tracker is taken as playing.
            t.animIndex = bits.Take(8);
            t.playing = true;
        }
        t.looping = bits.Flag();
        t.sizeCode = bits.Take(2);
        // The size code comes from 2 bits, and is 0 after a failed read, so it stays inside the
        // four-entry table.
        t.timeUnits = bits.Take(kTimeBits[t.sizeCode]);
        // The list is still empty while the first entry is read, so that entry carries no tracker
        // id or weight set and keeps the defaults.
        if (!out.empty()) {
            t.trackerId = bits.Take(8);
            t.wideWeightSet = bits.Flag();
            t.weightSet = bits.Take(t.wideWeightSet ? 8 : 3);
        }
        t.hasRate = bits.Flag();
        if (t.hasRate) t.rate = bits.Float();
        t.hasBlendWeight = bits.Flag();
        if (t.hasBlendWeight) t.blendWeight = bits.Float();
        out.push_back(t);
        more = bits.Flag();
    }
    return bits.Ok();
}

// Returns nothing: a cut record shows in the state of bits, which ObjectChange tests at its end.
void Light(Bits& bits, LightRecord& light) {
    light.lightType = static_cast<std::uint8_t>(bits.Take(8));
    light.radius = bits.Float();
    light.intensityScale = bits.Float();
    light.fade[0] = bits.Float();
    light.fade[1] = bits.Float();
    for (std::uint8_t& c : light.translucent) c = static_cast<std::uint8_t>(bits.Take(8));
    for (std::uint8_t& c : light.specular) c = static_cast<std::uint8_t>(bits.Take(8));
    for (float& s : light.spot) s = bits.Float();
    light.directionalDims = bits.Vector();
    for (std::uint8_t& d : light.detail) d = static_cast<std::uint8_t>(bits.Take(2));
    light.lightTexture = bits.String();
    light.attenuationTexture = bits.String();
}

// Sections come in a fixed order that is not the order of their bits, and several depend on
// earlier ones. The flags section must be read before the position and rotation, because the new
// flags choose their form.
bool ObjectChange(Bits& bits, ObjectContext& context, ObjectChangeRecord& out) {
    out = ObjectChangeRecord{};
    std::uint32_t flags = bits.Take(8);
    // 0x80 announces a second header byte and is not itself a change bit. Bytes 0x88 then 0x02
    // give 0x08 | 0x0200 = 0x0208: a flags section and a position.
    if (flags & 0x80) {
        out.twoByteHeader = true;
        flags = (flags & 0x7F) | (bits.Take(8) << 8);
    }
    out.bits = flags;
    const bool isModel = context.type == kTypeModel;
    if ((flags & 0x0800) && isModel) ModelFiles(bits, out.modelFiles);
    if ((flags & 0x1020) && isModel) AnimTrackers(bits, out.hasTrackers, out.trackers);
    if (flags & 0x0008) {
        out.objectFlags = static_cast<std::uint16_t>(bits.Take(16));
        out.flags2 = static_cast<std::uint16_t>(bits.Take(16));
        out.userFlags = bits.Take(32);
        // Only the low 13 bits are replaced: current flags 0x12002 with 0x0008 from the wire
        // become 0x12008. The result stays in the caller's context, so the next change record of
        // this object is read against it.
        context.objectFlags = (out.objectFlags & 0x1FFFu) | (context.objectFlags & ~0x1FFFu);
    }
    if (flags & 0x0040) {
        out.coloured = bits.Flag();
        if (out.coloured) {
            for (std::uint8_t& c : out.colour) c = static_cast<std::uint8_t>(bits.Take(8));
        }
        // The light or shadow fields follow whether or not a colour was sent.
        if (context.type == kTypeLight) {
            Light(bits, out.light);
        } else if (isModel || context.type == kTypeWorldModel) {
            out.shadowLod = static_cast<std::uint8_t>(bits.Take(2));
        }
    }
    if (flags & 0x0010) {
        out.scale = bits.Float();
        if (isModel) {
            // The bit picks the width of the weight set that follows: 3 bits when set, 16 when
            // clear.
            out.shortWeightSet = bits.Flag();
            out.weightSet = bits.Take(out.shortWeightSet ? 3 : 16);
        }
    }
    // Worked out after the flags section, so a record that sets 0x0002 already carries its own
    // position as full floats.
    const bool reduced = !context.local && !(context.objectFlags & 0x0002);
    // Either bit of the pair 0x0002 and 0x0200 brings the position, and both together still bring
    // just one. The rotation's pair 0x0404 works the same way.
    if (flags & 0x0202) out.position = reduced ? PackedPosition(bits) : RawPosition(bits);
    if (flags & 0x0404) {
        // The yaw form is chosen before reduced is looked at, so a local session gets the single
        // byte too.
        if (context.objectFlags & 0x0008) {
            out.rotation = YawRotation(bits);
        } else {
            out.rotation = reduced ? CompressedRotation(bits) : RawRotation(bits);
        }
    }
    if (flags & 0x0100) {
        // Each attachment stands behind a 1 bit. Flag() answers false on a cut message, so the
        // loop ends there as well.
        while (bits.Ok() && bits.Flag()) {
            AttachmentRecord a;
            a.childId = static_cast<std::uint16_t>(bits.Take(16));
            a.node = static_cast<std::uint8_t>(bits.Take(7));
            a.hasOffset = bits.Flag();
            // Reduced offsets use the 72-bit compressed form, not the packed form of the object's
            // own position.
            if (a.hasOffset) a.offset = reduced ? CompressedPosition(bits) : RawPosition(bits);
            a.hasRotation = bits.Flag();
            if (a.hasRotation) a.rotation = reduced ? CompressedRotation(bits) : RawRotation(bits);
            out.attachments.push_back(a);
        }
        if (isModel) {
            // Two statements fix the order of the reads, low word first; within one expression C++
            // would not promise which Take runs first.
            const std::uint64_t low = bits.Take(32);
            out.hiddenPieces = low | (std::uint64_t{bits.Take(32)} << 32);
        }
    }
    if (flags & 0x4000) out.dims = bits.Vector();
    if (flags & 0x8000) out.unguaranteedData = bits.Take(32);
    return bits.Ok();
}

bool ObjectCreation(Bits& bits, bool local, ObjectCreationRecord& out) {
    out = ObjectCreationRecord{};
    out.typeByte = static_cast<std::uint8_t>(bits.Take(8));
    out.type = out.typeByte & 0x3F;
    out.objectId = static_cast<std::uint16_t>(bits.Take(16));
    // 0x40 announces an effect message and 0x80 widens its bit count from 8 to 16 bits. Type byte
    // 0x41 means type 1 with a count of 8 bits.
    if (out.typeByte & 0x40) {
        out.sfxBits = bits.Take((out.typeByte & 0x80) ? 16 : 8);
        // Checked before the buffer is made, so its size is bounded by what the message really
        // holds.
        if (!bits.Need(out.sfxBits)) return false;
        // Rounded up to whole bytes: 13 bits take 2, and the zero fill pads the unused high bits.
        out.sfxMessage.assign((out.sfxBits + 7) / 8, 0);
        bits.Reader().ReadData(out.sfxMessage.data(), out.sfxBits);
    }
    if (out.type == kTypeModel) ModelFiles(bits, out.modelFiles);
    if (out.type == kTypeWorldModel || out.type == kTypeContainer) {
        out.worldModelIndex = static_cast<std::uint16_t>(bits.Take(16));
    }
    if (out.type == kTypeContainer) out.containerCode = static_cast<std::uint16_t>(bits.Take(16));
    if (!bits.Ok()) return false;
    // A new object starts with flags 0, so in a session that is not local its position is packed
    // unless the change record's own flags section sets 0x0002. This context is dropped on return.
    ObjectContext context{out.type, local, 0};
    return ObjectChange(bits, context, out.change);
}

// The shared fields; the position in the middle only for one-shot records.
bool SoundFields(Bits& bits, bool oneShot, SoundRecord& out) {
    // The mask decides whether flags are sent, and the flags decide most of the rest. With mask 0
    // the flags stay 0 and the record is 72 bits: file id 16, mask 8, class 16 and server info 32.
    out = SoundRecord{};
    out.fileId = static_cast<std::uint16_t>(bits.Take(16));
    out.presentMask = static_cast<std::uint8_t>(bits.Take(8));
    if (out.presentMask & 1) out.flags = bits.Take(32);
    if (out.presentMask & 2) out.priority = static_cast<std::uint8_t>(bits.Take(8));
    const bool positional = (out.flags & 3) != 0;
    if (positional && (out.presentMask & 4)) {
        out.outerRadius = static_cast<std::uint16_t>(bits.Take(16));
        out.innerRatio = static_cast<std::uint8_t>(bits.Take(8));
    }
    // The Doppler factor has no mask bit of its own: a positional sound carries it even when its
    // radii are left out.
    if (positional) out.dopplerFactor = bits.Float();
    if (out.flags & 0x40) out.volume = static_cast<std::uint8_t>(bits.Take(8));
    if (out.flags & 0x80) out.pitch = bits.Float();
    // A tracker skips this position here, since DecodeTrackerCreation reads one after the shared
    // fields.
    if (oneShot && positional && !(out.flags & 0x800)) {
        out.hasPosition = true;
        out.position = PackedPosition(bits);
    }
    if (out.flags & 0x4000) out.velocity = CompressedPosition(bits);
    out.soundClass = static_cast<std::uint16_t>(bits.Take(16));
    out.serverInfo = bits.Take(32);
    if (out.flags & 0x10000) {
        out.alternateDistance = bits.Float();
        out.alternateFileId = static_cast<std::uint16_t>(bits.Take(16));
    }
    return bits.Ok();
}

// Forwards the physics reader interface to the packet reader, so walking a body's state moves the
// message's own position.
class CReaderBits final : public IPhysicsBitReader {
public:
    explicit CReaderBits(CPacketReader& reader) : reader_(reader) {}
    std::uint32_t ReadBits(std::uint32_t n) override { return reader_.ReadBits(n); }
    void ReadData(void* buffer, std::uint32_t n) override { reader_.ReadData(buffer, n); }
    std::uint32_t GetBitsLeft() const override { return reader_.GetBitsLeft(); }

private:
    CPacketReader& reader_;
};

// The state is walked and not kept. Its length is the distance the reader moved, and it is set
// even when the walk fails.
bool BodyState(CPacketReader& reader, std::uint32_t& stateBits) {
    const std::uint32_t before = reader.GetPosition();
    CReaderBits bits(reader);
    const bool ok = SkipRigidBodyNetState(bits);
    stateBits = reader.GetPosition() - before;
    return ok;
}

// Refusing ids at the limit and above also caps how far ContextOf can grow the view.
bool ReadId(Bits& bits, std::uint32_t& id) {
    if (!bits.Ok()) return false;
    id = ReadReplicationId(bits.Reader());
    return id < kReplicationIdLimit;
}

// Grows the table on demand and marks new slots free, since an Item's default kind is 0 and would
// not read as none. For id 5 an empty view grows to six slots. A later growth can move the items,
// so do not hold on to the reference.
ObjectContext& ContextOf(ClientView& view, std::uint32_t id) {
    if (id >= view.items.size()) view.items.resize(id + 1, ClientView::Item{kReplicationFree, {}});
    return view.items[id].object;
}

// An id beyond the table counts as free, so asking does not grow the view.
std::uint32_t KindOf(const ClientView& view, std::uint32_t id) {
    return id < view.items.size() ? view.items[id].kind : kReplicationFree;
}

}  // namespace

bool DecodeModelFiles(CPacketReader& reader, ModelFilesRecord& out) {
    Bits bits(reader);
    return ModelFiles(bits, out);
}

bool DecodeAnimTrackers(CPacketReader& reader, bool& present, std::vector<AnimTrackerRecord>& out) {
    Bits bits(reader);
    return AnimTrackers(bits, present, out);
}

// The context is updated in place when the record carries flags; pass the same one for the
// object's next record.
bool DecodeObjectChange(CPacketReader& reader, ObjectContext& context, ObjectChangeRecord& out) {
    Bits bits(reader);
    return ObjectChange(bits, context, out);
}

bool DecodeObjectCreation(CPacketReader& reader, bool local, ObjectCreationRecord& out) {
    Bits bits(reader);
    return ObjectCreation(bits, local, out);
}

bool DecodeOneShotSound(CPacketReader& reader, SoundRecord& out) {
    Bits bits(reader);
    return SoundFields(bits, true, out);
}

bool DecodeTrackerCreation(CPacketReader& reader, TrackerCreationRecord& out) {
    Bits bits(reader);
    out.soundId = static_cast<std::uint16_t>(bits.Take(16));
    // The shared fields must be complete before the tracker's own position bit is read.
    if (!SoundFields(bits, false, out.sound)) return false;
    out.sound.hasPosition = bits.Flag();
    if (out.sound.hasPosition) out.sound.position = PackedPosition(bits);
    return bits.Ok();
}

// Three bits guard the three parts, so a change that says nothing takes 3 bits.
bool DecodeTrackerChange(CPacketReader& reader, TrackerChangeRecord& out) {
    Bits bits(reader);
    out = TrackerChangeRecord{};
    out.moved = bits.Flag();
    if (out.moved) out.position = PackedPosition(bits);
    out.ended = bits.Flag();
    if (out.ended) out.loopEnded = bits.Flag();
    out.volumeChanged = bits.Flag();
    if (out.volumeChanged) {
        out.volume = static_cast<std::uint8_t>(bits.Take(8));
        out.fadeSeconds = bits.Float();
    }
    return bits.Ok();
}

// letFinish is false for an empty message too, so test the result before using it.
bool DecodeTrackerRemoval(CPacketReader& reader, bool& letFinish) {
    Bits bits(reader);
    letFinish = bits.Flag();
    return bits.Ok();
}

bool DecodeBodyCreation(CPacketReader& reader, BodyCreationRecord& out) {
    Bits bits(reader);
    out = BodyCreationRecord{};
    out.hasOwner = bits.Flag();
    if (out.hasOwner && !ReadId(bits, out.ownerId)) return false;
    out.hasNode = bits.Flag();
    if (out.hasNode) out.node = static_cast<std::uint16_t>(bits.Take(16));
    // BodyState works on the reader and cannot see a failure held in bits, so that is tested
    // first.
    return bits.Ok() && BodyState(reader, out.stateBits);
}

bool DecodeBodyChange(CPacketReader& reader, std::uint32_t& stateBits) { return BodyState(reader, stateBits); }

// The outer Bits reads list bits, ids and kinds; each record decoder opens its own on the same
// reader and hands failure back through ok. The view changes element by element, so after a false
// answer it keeps what was already applied.
bool DecodeUpdateLists(CPacketReader& reader, ClientView& view, UpdateMessage& out) {
    out = UpdateMessage{};
    Bits bits(reader);
    // Removals: the id must name something the client holds.
    while (bits.Ok() && bits.Flag()) {
        UpdateElement e;
        if (!ReadId(bits, e.id)) return false;
        // The wire gives no kind for a removal; the view supplies it. It matters because a sound's
        // removal carries one more bit, and misjudging the kind would shift every later read.
        e.kind = KindOf(view, e.id);
        bool ok = true;
        if (e.kind == kReplicationSound) ok = DecodeTrackerRemoval(reader, e.letFinish);
        else if (e.kind == kReplicationFree) ok = false;
        if (!ok) return false;
        // The index is in range: an id beyond the table reads as free and was refused above. The
        // freed id may be added again in the same message.
        view.items[e.id].kind = kReplicationFree;
        out.removals.push_back(e);
    }
    while (bits.Ok() && bits.Flag()) {
        UpdateElement e;
        if (!ReadId(bits, e.id)) return false;
        e.kind = bits.Take(2);
        bool ok = bits.Ok();
        if (ok && e.kind == kReplicationObject) {
            ok = DecodeObjectCreation(reader, view.local, e.objectCreation);
            // Kept so that later change records of this object are read with the right type and
            // flags.
            ContextOf(view, e.id) = ObjectContext{e.objectCreation.type, view.local, e.objectCreation.change.objectFlags};
        } else if (ok && e.kind == kReplicationSound) {
            ok = DecodeTrackerCreation(reader, e.trackerCreation);
            // Called for its growth alone: the slot must exist before its kind is set below.
            ContextOf(view, e.id);
        } else if (ok && e.kind == kReplicationBody) {
            ok = DecodeBodyCreation(reader, e.bodyCreation);
            ContextOf(view, e.id);
        } else {
            ok = false;
        }
        if (!ok) return false;
        view.items[e.id].kind = e.kind;
        out.additions.push_back(e);
    }
    // Changes come after the additions, so an id added in this message can already be changed
    // here. An id the view holds as free leaves ok false and ends the decode.
    while (bits.Ok() && bits.Flag()) {
        UpdateElement e;
        if (!ReadId(bits, e.id)) return false;
        e.kind = KindOf(view, e.id);
        bool ok = false;
        if (e.kind == kReplicationObject) ok = DecodeObjectChange(reader, view.items[e.id].object, e.objectChange);
        else if (e.kind == kReplicationSound) ok = DecodeTrackerChange(reader, e.trackerChange);
        else if (e.kind == kReplicationBody) ok = DecodeBodyChange(reader, e.bodyStateBits);
        if (!ok) return false;
        out.changes.push_back(e);
    }
    // Flag() answers false both for a list's closing 0 and for a cut message; this tells them
    // apart.
    if (!bits.Ok()) return false;
    // The sound list may be missing: an exhausted message reads as its end.
    while (reader.GetBitsLeft() > 0 && reader.ReadBits(1) != 0) {
        SoundRecord sound;
        if (!DecodeOneShotSound(reader, sound)) return false;
        out.sounds.push_back(sound);
    }
    return true;
}

bool DecodeUpdateMessage(CPacketReader& reader, ClientView& view, UpdateMessage& out) {
    Bits bits(reader);
    if (bits.Take(8) != kUpdateId) return false;
    TimeHeader time;
    // These 16 bits are consumed whatever they hold; a value other than the mark simply means that
    // no time header follows.
    const bool hasTimeHeader = bits.Take(16) == kTimeHeaderMark;
    if (hasTimeHeader) {
        time.gameMs = bits.Take(32);
        time.systemMs = bits.Take(32);
    }
    if (!bits.Ok() || !DecodeUpdateLists(reader, view, out)) return false;
    // Stored last because DecodeUpdateLists clears out when it starts.
    out.hasTimeHeader = hasTimeHeader;
    out.time = time;
    return true;
}

bool DecodeUnguaranteedRecord(CPacketReader& reader, bool local, UnguaranteedRecord& out) {
    Bits bits(reader);
    // out is not cleared, so fields of absent sections keep what they held; pass a fresh record.
    out.sections = bits.Take(5);
    if (out.sections & 0x04) out.position = local ? RawPosition(bits) : PackedPosition(bits);
    // The yaw byte wins when 0x08 and 0x02 are both set, and a second rotation is not read.
    if (out.sections & 0x08) {
        out.rotation = YawRotation(bits);
    } else if (out.sections & 0x02) {
        out.rotation = local ? RawRotation(bits) : CompressedRotation(bits);
    }
    if ((out.sections & 0x01) && (!bits.Ok() || !AnimTrackers(bits, out.hasTrackers, out.trackers))) return false;
    if (out.sections & 0x10) {
        out.dataWord = 0;
        out.dataBytes = 0;
        // Each byte stands behind a 1 bit, lowest byte first, and a 0 bit ends the word. 0x0201
        // travels as 0x01 then 0x02, 19 bits in all. A fifth 1 bit fails the record.
        while (bits.Flag()) {
            if (out.dataBytes == 4) return bits.Fail();
            out.dataWord |= bits.Take(8) << (8 * out.dataBytes);
            ++out.dataBytes;
        }
    }
    return bits.Ok();
}

bool DecodeUnguaranteedMessage(CPacketReader& reader, bool local, UnguaranteedMessage& out) {
    Bits bits(reader);
    if (bits.Take(8) != kUnguaranteedUpdateId) return false;
    // There is no end mark, so the message must finish exactly after a header or record: 1 to 15
    // bits left over fail at the next id. Results are appended to out, which is not cleared first.
    while (reader.GetBitsLeft() > 0) {
        const std::uint32_t id = bits.Take(16);
        if (!bits.Ok()) return false;
        if (id == kTimeHeaderMark) {
            TimeHeader header;
            header.gameMs = bits.Take(32);
            header.systemMs = bits.Take(32);
            if (!bits.Ok()) return false;
            out.timeHeaders.push_back(header);
            // One entry for each header or record, so the two separate vectors can be put back in
            // their wire order.
            out.order.push_back(true);
            continue;
        }
        UnguaranteedRecord record;
        record.objectId = static_cast<std::uint16_t>(id);
        if (!DecodeUnguaranteedRecord(reader, local, record)) return false;
        out.records.push_back(std::move(record));
        out.order.push_back(false);
    }
    return true;
}

}  // namespace reprec
