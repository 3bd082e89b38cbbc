/*
 * Turns a ModelDesc into the bytes of a model file. WriteModelFile works in two passes: it first
 * gathers strings and counts, because the header and string table come ahead of the body, then
 * writes the sections in a fixed order. Names appear in the body as the value StringTable::Add
 * returns, while key data and render data are copied through as raw blocks. AddStoredAnimation
 * runs before that and packs poses into the description's key data; it reads the node count, so
 * the nodes must be complete when it is called.
 */
#include "tools/model/model_writer.h"

#include <cmath>
#include <cstring>
#include <map>

#include "tools/common/string_table.h"
#include "tools/physics/shape_record_writer.h"

namespace {

// Every text the model refers to, into its string table.
void Collect(const ModelDesc& desc, StringTable& strings) {
    for (const ModelNodeDesc& node : desc.nodes) strings.Add(node.name);
    for (const ModelAnimDesc& anim : desc.anims) {
        strings.Add(anim.name);
        for (const ModelKeyFrameDesc& key : anim.keyframes) strings.Add(key.keyString);
    }
    for (const ModelWeightSetDesc& set : desc.weightSets) strings.Add(set.name);
    for (const ModelSocketDesc& socket : desc.sockets) strings.Add(socket.name);
    for (const ModelPhysicsWeightSetDesc& set : desc.physicsWeightSets) strings.Add(set.name);
    for (const ModelPieceDesc& piece : desc.pieces) strings.Add(piece.name);
}

// Depth first, parent before children; the child count tells a reader how many subtrees follow.
// The index written is the position in desc.nodes, not the order of writing: parents -1, 0, 0, 1
// come out as nodes 0, 1, 3, 2.
void WriteNode(CShapeRecordWriter& out, const ModelDesc& desc, StringTable& strings,
               const std::vector<std::vector<std::uint32_t>>& children, std::uint32_t index) {
    const ModelNodeDesc& node = desc.nodes[index];
    out.U32(strings.Add(node.name));
    out.U16(static_cast<std::uint16_t>(index));
    out.U8(node.flags);
    out.Transform(node.bindPose);
    out.U32(static_cast<std::uint32_t>(children[index].size()));
    for (const std::uint32_t child : children[index]) WriteNode(out, desc, strings, children, child);
}

// Rounds to nearest with halves away from zero, saturates instead of wrapping, and stores the low
// byte first: -1.5 becomes -2, stored as FE FF.
void PutI16(std::vector<std::uint8_t>& bytes, float value) {
    const long rounded = std::lround(value);
    const auto clamped = static_cast<std::int16_t>(rounded > 32767 ? 32767 : rounded < -32768 ? -32768 : rounded);
    const auto bits = static_cast<std::uint16_t>(clamped);
    bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
}

void PutF32(std::vector<std::uint8_t>& bytes, float value) {
    std::uint32_t bits;
    // Copies the bit pattern, so the shifts below give low byte first on any host: 1.0 is stored
    // as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof(bits));
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> WriteModelFile(const ModelDesc& desc) {
    StringTable strings;
    // Has to see every string before the table is sized and written below. The later Add calls
    // only look up references; a string first added there would be absent from the bytes already
    // written.
    Collect(desc, strings);
    std::vector<std::vector<std::uint32_t>> children(desc.nodes.size());
    // Starts at 1 because the root's parent of -1 is no valid index. Every other parent must be
    // one. Going upward keeps siblings in description order.
    for (std::uint32_t n = 1; n < desc.nodes.size(); ++n) {
        children[static_cast<std::uint32_t>(desc.nodes[n].parent)].push_back(n);
    }

    // Words 0, 5 and 12 are totals over all animations, pieces and LODs; word 4 stays zero.
    std::uint32_t header[21] = {};
    for (const ModelAnimDesc& anim : desc.anims) header[0] += static_cast<std::uint32_t>(anim.keyframes.size());
    header[1] = static_cast<std::uint32_t>(desc.anims.size());
    header[2] = static_cast<std::uint32_t>(desc.nodes.size());
    header[3] = static_cast<std::uint32_t>(desc.pieces.size());
    for (const ModelPieceDesc& piece : desc.pieces) {
        header[5] += static_cast<std::uint32_t>(piece.lods.size());
        for (const ModelLodDesc& lod : piece.lods) header[12] += static_cast<std::uint32_t>(lod.indices.size());
    }
    header[6] = static_cast<std::uint32_t>(desc.sockets.size());
    header[7] = static_cast<std::uint32_t>(desc.weightSets.size());
    header[8] = static_cast<std::uint32_t>(desc.bindings.size());
    header[9] = static_cast<std::uint32_t>(strings.Bytes().size());
    header[10] = static_cast<std::uint32_t>(desc.physicsWeightSets.size());
    header[11] = static_cast<std::uint32_t>(desc.physicsNodes.size());
    for (const ModelConstraintDesc& constraint : desc.constraints) {
        // Kinds 0 to 6 are tallied in words 13 to 19, so kind 2 raises word 15. Without the limit,
        // kind 7 would land in word 20, the key data size.
        if (constraint.kind < 7) ++header[13 + constraint.kind];
    }
    header[20] = static_cast<std::uint32_t>(desc.keyData.size());

    CShapeRecordWriter out;
    out.U32(0x4C444F4D);
    out.U32(desc.version);
    for (const std::uint32_t word : header) out.U32(word);
    // No length goes in front; header word 9 gives it. The table starts at byte 92, after 8 bytes
    // of magic and version and 84 of header.
    for (const std::uint8_t byte : strings.Bytes()) out.U8(byte);
    if (!desc.nodes.empty()) WriteNode(out, desc, strings, children, 0);
    out.F32(desc.radius);
    // Neither the number of bindings (header word 8) nor the number of channels is written here,
    // so each binding needs exactly its two channels per node.
    for (const ModelBindingDesc& binding : desc.bindings) {
        out.U16(binding.firstBlock);
        out.U16(binding.blockStride);
        for (const std::uint16_t channel : binding.channels) out.U16(channel);
    }
    for (const std::uint8_t byte : desc.keyData) out.U8(byte);
    for (const ModelAnimDesc& anim : desc.anims) {
        out.Vector(anim.userDims);
        out.F32(anim.visPad);
        out.U32(strings.Add(anim.name));
        out.U16(anim.interpolationMs);
        // Fills the 16-bit interpolation time up to a full 32-bit word.
        out.U16(0);
        out.U32(anim.binding);
        out.U32(anim.keyOffset);
        out.U32(anim.compressedPositions ? 1 : 0);
        out.U32(static_cast<std::uint32_t>(anim.keyframes.size()));
        for (const ModelKeyFrameDesc& key : anim.keyframes) {
            out.U32(key.time);
            out.U32(strings.Add(key.keyString));
        }
    }
    out.U32(static_cast<std::uint32_t>(desc.weightSets.size()));
    for (const ModelWeightSetDesc& set : desc.weightSets) {
        out.U32(strings.Add(set.name));
        out.U32(static_cast<std::uint32_t>(set.weights.size()));
        for (const float weight : set.weights) out.F32(weight);
    }
    out.U32(static_cast<std::uint32_t>(desc.sockets.size()));
    for (const ModelSocketDesc& socket : desc.sockets) {
        out.U32(socket.node);
        out.U32(strings.Add(socket.name));
        out.F32(socket.rotation.x);
        out.F32(socket.rotation.y);
        out.F32(socket.rotation.z);
        out.F32(socket.rotation.w);
        out.Vector(socket.pos);
        out.F32(socket.scale);
    }
    out.U32(static_cast<std::uint32_t>(desc.childModels.size()));
    // Child model names bypass the string table: each is stored in place with a 16-bit length and
    // no terminator, so it must be shorter than 65536 characters.
    for (const std::string& child : desc.childModels) {
        out.U16(static_cast<std::uint16_t>(child.size()));
        for (const char c : child) out.U8(static_cast<std::uint8_t>(c));
    }
    out.U8(desc.geometry ? 1 : 0);
    // The file ends at the flag when there is no geometry. The header counts for physics and
    // pieces were taken regardless, so those lists should be empty in such a description.
    if (!desc.geometry) return out.Bytes();

    out.U32(desc.physicsVisNode);
    out.F32(desc.physicsVisRadius);
    out.U32(static_cast<std::uint32_t>(desc.physicsNodes.size()));
    for (const ModelPhysicsNodeDesc& node : desc.physicsNodes) {
        out.U8(node.node);
        out.Transform(node.transform);
        out.F32(node.restitution);
        out.F32(node.friction);
        out.U32(node.group);
        // Appended as it stands with no length, so it must be one complete shape record.
        for (const std::uint8_t byte : node.shapeRecord) out.U8(byte);
    }
    out.U32(static_cast<std::uint32_t>(desc.constraints.size()));
    for (const ModelConstraintDesc& constraint : desc.constraints) {
        out.U32(constraint.kind);
        out.U32(constraint.nodeA);
        out.U32(constraint.nodeB);
        // The call is not given the kind, so the fields are laid out the same way for each
        // constraint.
        WriteConstraintFields(out, constraint.fields);
    }
    out.U32(static_cast<std::uint32_t>(desc.physicsWeightSets.size()));
    for (const ModelPhysicsWeightSetDesc& set : desc.physicsWeightSets) {
        out.U32(strings.Add(set.name));
        // No entry count is stored; one entry too few or too many would shift everything after it.
        for (const ModelPhysicsWeightSetDesc::Entry& entry : set.entries) {
            out.U8(entry.flag ? 1 : 0);
            out.F32(entry.a);
            out.F32(entry.b);
        }
    }
    out.U32(static_cast<std::uint32_t>(desc.pieces.size()));
    for (const ModelPieceDesc& piece : desc.pieces) {
        out.U32(strings.Add(piece.name));
        out.U32(static_cast<std::uint32_t>(piece.lods.size()));
        for (const ModelLodDesc& lod : piece.lods) {
            out.F32(lod.switchDistance);
            out.U8(lod.material);
            out.U8(lod.translucent ? 1 : 0);
            out.U8(lod.castShadow ? 1 : 0);
            out.U32(static_cast<std::uint32_t>(lod.indices.size()));
            for (const std::uint32_t index : lod.indices) out.U32(index);
        }
    }
    // Carries no length and runs to the end of the file, so it has to stay last.
    for (const std::uint8_t byte : desc.renderData) out.U8(byte);
    return out.Bytes();
}

void AddStoredAnimation(ModelDesc& desc, ModelAnimDesc anim, const std::vector<std::vector<QVRigidTransform>>& poses) {
    const auto nodes = static_cast<std::uint32_t>(desc.nodes.size());
    // With two nodes, compressed keys take 14 bytes per node: stride 28, channels 0, 6, 14, 20.
    // Uncompressed they take 20: stride 40, channels 0, 12, 20, 32. The stride must fit 16 bits,
    // which allows 4681 or 3276 nodes.
    const std::uint32_t positionBytes = anim.compressedPositions ? 6 : 12;
    const std::uint32_t nodeBytes = positionBytes + 8;
    ModelBindingDesc binding;
    binding.firstBlock = 0;
    binding.blockStride = static_cast<std::uint16_t>(nodes * nodeBytes);
    for (std::uint32_t n = 0; n < nodes; ++n) {
        binding.channels.push_back(static_cast<std::uint16_t>(n * nodeBytes));
        binding.channels.push_back(static_cast<std::uint16_t>(n * nodeBytes + positionBytes));
    }
    // Both are taken before anything is appended, so they point at the binding and first key byte
    // about to be added.
    anim.binding = static_cast<std::uint32_t>(desc.bindings.size());
    anim.keyOffset = static_cast<std::uint32_t>(desc.keyData.size());
    desc.bindings.push_back(binding);
    // Needs one row per entry in anim.keyframes and a pose for each node in every row; neither is
    // checked here.
    for (const std::vector<QVRigidTransform>& key : poses) {
        for (std::uint32_t n = 0; n < nodes; ++n) {
            const QVRigidTransform& pose = key[n];
            if (anim.compressedPositions) {
                // Steps of 1/64 unit: 1.5 is stored as 96. Coordinates past about 512 saturate, so
                // larger movements need uncompressed positions.
                PutI16(desc.keyData, pose.pos.x * 64.0f);
                PutI16(desc.keyData, pose.pos.y * 64.0f);
                PutI16(desc.keyData, pose.pos.z * 64.0f);
            } else {
                PutF32(desc.keyData, pose.pos.x);
                PutF32(desc.keyData, pose.pos.y);
                PutF32(desc.keyData, pose.pos.z);
            }
            // A unit quaternion's components lie within -1 to 1 and so fit without clamping; 0.5
            // becomes 16384.
            PutI16(desc.keyData, pose.rot.x * 32767.0f);
            PutI16(desc.keyData, pose.rot.y * 32767.0f);
            PutI16(desc.keyData, pose.rot.z * 32767.0f);
            PutI16(desc.keyData, pose.rot.w * 32767.0f);
        }
    }
    desc.anims.push_back(std::move(anim));
}
