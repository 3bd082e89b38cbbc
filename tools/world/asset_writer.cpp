/*
 * Turns an asset section source into the bytes of the world file: twelve header words, the string
 * block, the main asset list, the groups, the volumes and the tree nodes. The counts are gathered
 * in a pass over the source before anything is written, and names are replaced by the numbers the
 * string table gives for them. The header and the body each build their own table with
 * BuildStrings, so both see the same strings in the same order.
 */
#include "tools/world/asset_writer.h"

#include "tools/common/string_table.h"

namespace {

// Must add every string that the writing code looks up later. The block goes out before the lists,
// so a string first added while a list is written would be missing from it. The lookups also rely
// on a repeated Add giving the number of the first.
StringTable BuildStrings(const AssetSectionSource& source) {
    StringTable strings;
    auto addList = [&strings](const std::vector<AssetSource>& assets) {
        for (const AssetSource& asset : assets) {
            strings.Add(asset.directory);
            strings.Add(asset.fileName);
        }
    };
    addList(source.assets);
    for (const AssetGroupSource& group : source.groups) {
        strings.Add(group.name);
        addList(group.assets);
    }
    return strings;
}

void WriteList(CWorldRecordWriter& writer, StringTable& strings, const std::vector<AssetSource>& assets) {
    writer.U32(static_cast<std::uint32_t>(assets.size()));
    for (const AssetSource& asset : assets) {
        writer.U32(strings.Add(asset.directory));
        writer.U32(strings.Add(asset.fileName));
    }
}

}  // namespace

// For SampleAssetSource the counts are 2 groups, 4 + 1 + 2 = 7 records, 2 volumes, 12 planes, 48
// face vertices, 3 nodes and 3 + 1 + 1 = 5 items: three group values and one volume reference in
// each leaf.
AssetSectionHeader AssetHeaderFor(const AssetSectionSource& source) {
    AssetSectionHeader h;
    h.stringBytes = static_cast<std::uint32_t>(BuildStrings(source).Bytes().size());
    h.valueA = source.valueA;
    h.valueB = source.valueB;
    h.groups = static_cast<std::uint32_t>(source.groups.size());
    h.records = static_cast<std::uint32_t>(source.assets.size());
    for (const AssetGroupSource& group : source.groups) {
        h.records += static_cast<std::uint32_t>(group.assets.size());
        h.items += static_cast<std::uint32_t>(group.values.size());
    }
    h.volumes = static_cast<std::uint32_t>(source.volumes.size());
    for (const VolumeSource& volume : source.volumes) {
        h.planes += static_cast<std::uint32_t>(volume.planes.size());
        for (const VolumePlaneSource& plane : volume.planes)
            h.faceVertices += static_cast<std::uint32_t>(plane.faceVertices.size());
    }
    h.nodes = static_cast<std::uint32_t>(source.nodes.size());
    for (const VolumeNodeSource& node : source.nodes) h.items += static_cast<std::uint32_t>(node.volumes.size());
    // A default of -1 becomes 0xFFFFFFFF here.
    h.defaultVolume = static_cast<std::uint32_t>(source.defaultVolume);
    h.flag = source.flag ? 1 : 0;
    return h;
}

void WriteAssetSection(CWorldRecordWriter& writer, const AssetSectionSource& source) {
    WriteAssetSection(writer, source, AssetHeaderFor(source));
}

void WriteAssetSection(CWorldRecordWriter& writer, const AssetSectionSource& source,
                       const AssetSectionHeader& h) {
    StringTable strings = BuildStrings(source);
    // The order of this list is the file order. The header values are written but not used below:
    // the loops run over the source, so a header that disagrees changes these words alone.
    for (const std::uint32_t field : {h.stringBytes, h.valueA, h.valueB, h.groups, h.records, h.volumes, h.planes,
                                      h.faceVertices, h.nodes, h.defaultVolume, h.items, h.flag})
        writer.U32(field);
    for (const std::uint8_t byte : strings.Bytes()) writer.U8(byte);
    WriteList(writer, strings, source.assets);
    for (const AssetGroupSource& group : source.groups) {
        writer.U32(strings.Add(group.name));
        writer.U32(group.value);
        writer.U32(static_cast<std::uint32_t>(group.values.size()));
        for (const std::uint32_t value : group.values) writer.U32(value);
        WriteList(writer, strings, group.assets);
    }
    for (const VolumeSource& volume : source.volumes) {
        writer.U32(volume.primaryGroup);
        writer.I32(volume.secondaryGroup);
        writer.U32(static_cast<std::uint32_t>(volume.planes.size()));
        for (const VolumePlaneSource& plane : volume.planes) {
            writer.Vector(plane.normal);
            writer.F32(plane.distance);
        }
        // A second pass, because the faces follow only after all planes of the volume; a reader
        // gets the full set of planes first.
        for (const VolumePlaneSource& plane : volume.planes) {
            writer.U32(static_cast<std::uint32_t>(plane.faceVertices.size()));
            for (const QVVector& v : plane.faceVertices) writer.Vector(v);
        }
    }
    for (const VolumeNodeSource& node : source.nodes) {
        writer.U32(static_cast<std::uint32_t>(node.volumes.size()));
        for (const std::uint32_t index : node.volumes) writer.U32(index);
        writer.U32(node.axis);
        writer.F32(node.split);
        writer.I32(node.below);
        writer.I32(node.above);
    }
}

// Expects lo to be no greater than hi on each axis, or no point is inside. The corners of each
// face run counter-clockwise as seen from inside the box, the side its normal points to; keep that
// when changing a list.
VolumeSource BoxVolume(const QVVector& lo, const QVVector& hi, std::uint32_t primary, std::int32_t secondary) {
    VolumeSource volume;
    volume.primaryGroup = primary;
    volume.secondaryGroup = secondary;
    // Inward normals: dot(n, p) - d >= 0 inside.
    auto face = [&volume](QVVector n, float d, std::vector<QVVector> corners) {
        volume.planes.push_back({n, d, std::move(corners)});
    };
    face({1, 0, 0}, lo.x, {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}});
    // The upper sides negate both normal and distance. With hi.x = 100 a point at x = 40 gives -40
    // + 100 = 60, inside; x = 120 gives -20, outside.
    face({-1, 0, 0}, -hi.x, {{hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}});
    face({0, 1, 0}, lo.y, {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}});
    face({0, -1, 0}, -hi.y, {{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}});
    face({0, 0, 1}, lo.z, {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}});
    face({0, 0, -1}, -hi.z, {{lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}});
    return volume;
}

AssetSectionSource SampleAssetSource() {
    AssetSectionSource source;
    source.valueA = 7;
    source.valueB = 0xB0B;
    source.flag = true;
    source.assets = {{"textures", "rock.dds"},
                     {"textures", "moss.dds"},
                     {"sounds", "wind.wav"},
                     {"models.v2\\props", "crate"}};
    source.groups = {{"West", 11, {1, 2, 3}, {{"textures", "rock.dds"}}},
                     {"East", 22, {}, {{"sounds", "wind.wav"}, {"textures", "moss.dds"}}}};
    source.volumes = {BoxVolume({-100, -100, -100}, {0, 100, 100}, 0, -1),
                      BoxVolume({0, -100, -100}, {100, 100, 100}, 1, 0)};
    // The root splits axis 0 at 0 and names nodes 1 and 2 as its sides; these are leaves (axis 3)
    // that hold volumes 0 and 1. Both kinds of number are positions in the lists above and here,
    // so reordering either means renumbering.
    source.nodes = {{{}, 0, 0.0f, 1, 2}, {{0}, 3, 0.0f, -1, -1}, {{1}, 3, 0.0f, -1, -1}};
    source.defaultVolume = 1;
    return source;
}
