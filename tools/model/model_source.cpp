/*
 * Compiles the text source of a model into a ModelDesc in two stages. Command runs for each line:
 * it reads the command word and stores plain records in the output at once, while animations and
 * render pieces wait in pending lists. Finish runs once after the last line, because full poses
 * need every node and the render section needs every render piece. It then expands the animations
 * and writes the render and shadow meshes from the same pending pieces. Pending render items keep
 * their line numbers so that these late errors can still name a line.
 */
#include "tools/model/model_source.h"

#include <algorithm>
#include <map>

#include "tools/common/source_words.h"
#include "tools/mesh/mesh_builder.h"
#include "tools/mesh/model_render_writer.h"
#include "tools/mesh/shadow_volume_block.h"
#include "tools/physics/shape_record_writer.h"

// The limits quoted in this text are enforced by separate constants and checks below, and several
// error messages repeat them, so a changed limit has to be changed in all of these places.
const char* const kModelSourceFormat =
    "The model compiler's text source: one command per line, words split by\n"
    "the engine's console tokenizer (quote a word with blanks), '#' starting a\n"
    "comment line; a word has at most 95 characters, a line at most 63 words.\n"
    "Points are three numbers \"x y z\" in engine units, rotations\n"
    "four numbers \"qx qy qz qw\" (a quaternion), times in milliseconds.\n"
    "\n"
    "  node <name> <parent | -> <flags> <point> <rotation>\n"
    "                                     a node's bind pose in model space; the\n"
    "                                     first node is the root (parent -), each\n"
    "                                     later one names a parent given before it\n"
    "  radius <r>                         the model's radius\n"
    "  anim <name> [interp <ms>] [compressed] [dims <point>] [pad <p>]\n"
    "                                     starts an animation: its blend time\n"
    "                                     (default 200), positions stored packed,\n"
    "                                     its user dimensions and its pad\n"
    "  key <ms> <key string | ->          a keyframe of the last animation\n"
    "  pose <node> <point> <rotation>     the node at the last keyframe, relative\n"
    "                                     to its parent; a node not posed keeps\n"
    "                                     its bind pose\n"
    "  weightset <name> <weight>...       one weight per node\n"
    "  socket <name> <node> <point> <rotation> <scale>\n"
    "  child <model file name>            a child model\n"
    "  geometry                           the model has render geometry\n"
    "  physvis <node> <radius>            the node and radius of the physics\n"
    "                                     visibility sphere\n"
    "  physnode <node> <restitution> <friction> <group> <point> <rotation> <shape>\n"
    "                                     a rigid body on one of the first 256\n"
    "                                     nodes; shapes: box <half sizes> [mass],\n"
    "                                     sphere <r> [mass], capsule <point>\n"
    "                                     <point> <r> [mass] (mass default 1)\n"
    "  constraint <kind> <node a> <node b> <pivot a> <pivot b> <vectors> <values>\n"
    "                                     a joint between two physics nodes; the\n"
    "                                     kind's vectors (points) then values:\n"
    "                                     0 ball and socket: none\n"
    "                                     1 stiff spring: rest length\n"
    "                                     2 hinge: axis in a, axis in b\n"
    "                                     3 limited hinge: axis in a and b, the\n"
    "                                       perpendicular in a and b; the lower\n"
    "                                       and upper angle, friction\n"
    "                                     4 ragdoll: 4 axes; 7 values a-g: the\n"
    "                                       twist limits -a and b, the cone\n"
    "                                       limits -c, d, -e and f, friction g\n"
    "                                     5 wheel: axle in a and b, suspension\n"
    "                                       axis; 2 limits, strength, damping\n"
    "                                     6 prismatic: axis in a and b, the\n"
    "                                       perpendicular in a and b; 2 limits,\n"
    "                                       friction\n"
    "  physweightset <name> (<flag 0|1> <a> <b>)...\n"
    "                                     one triple per physics node\n"
    "  piece <name>                       starts a piece\n"
    "  lod <switch distance> <material 0-255> <translucent 0|1> <shadow 0|1> [<index>...]\n"
    "                                     a level of detail of the last piece;\n"
    "                                     the indices name render pieces\n"
    "  renderpiece <material slot> <node>...\n"
    "                                     starts a render piece of the model's\n"
    "                                     mesh: its material slot (0-65534) and\n"
    "                                     its bone nodes (1-24, among the first\n"
    "                                     256 nodes)\n"
    "  renderbox <node> <min point> <max point>\n"
    "                                     a box of the last render piece in the\n"
    "                                     bind pose (model space), moved by one\n"
    "                                     of its bone nodes\n"
    "  shadow                             the mesh casts shadows: the model gets\n"
    "                                     a shadow mesh with a piece per render\n"
    "                                     piece, in the same order (a shadow-\n"
    "                                     casting LOD's indices name both), each\n"
    "                                     box a closed volume on its node; a\n"
    "                                     piece of several bone nodes is drawn\n"
    "                                     skinned (shadow slot 0), one of a\n"
    "                                     single node rigidly on it (slot 1)\n";

namespace {

constexpr std::uint32_t kMaxRenderBones = 24;
// Bone nodes are stored as single bytes.
constexpr std::uint32_t kMaxBoneNode = 255;
// 65534; the material count, one more than the highest slot, then stays within 65535.
constexpr std::uint32_t kMaxMaterialSlot = 0xFFFE;
// A box is 24 vertices; a piece's indices are 16 bits.
constexpr std::size_t kMaxBoxesPerPiece = 65536 / 24;
// The shadow mesh's two slots: "ShadowVolumeSkeletal.Mat00" for pieces
// blending several nodes, "ShadowVolumeSkeletalRigid.Mat00" for pieces on one.
constexpr std::uint32_t kShadowSkinnedSlot = 0;
constexpr std::uint32_t kShadowRigidSlot = 1;
constexpr std::uint32_t kShadowSlotCount = 2;

// The slot is the position of the node in its piece's boneNodes, not the node's number in the
// model.
struct PendingBox {
    std::uint8_t boneSlot = 0;
    QVVector boxMin;
    QVVector boxMax;
};

// Kept until Finish because the pieces are walked twice, once for the render mesh and once for the
// shadow mesh, and both must see them in the same order.
struct PendingRenderPiece {
    std::uint32_t materialSlot = 0;
    std::vector<std::uint8_t> boneNodes;
    std::vector<PendingBox> boxes;
    int line = 0;
};

// A LOD may name a render piece given further down, so its index can be checked only after the
// last line; the line is kept for the message.
struct LodIndexLine {
    std::uint32_t index = 0;
    int line = 0;
};

// poses[k] belongs to desc.keyframes[k] and holds only the nodes posed there; Finish fills in the
// others.
struct PendingAnim {
    ModelAnimDesc desc;
    std::vector<std::map<std::uint32_t, QVRigidTransform>> poses;  // per key: node -> pose
};

// The base class supplies the word readers and Fail. A reader that returns false ends the command,
// and the callers only pass that false on. The output is held by reference and must outlive the
// compiler.
class SourceCompiler : public CSourceWords {
public:
    explicit SourceCompiler(ModelDesc& out) : out_(out) {}

    bool Command();
    bool Finish(std::string& error);

private:
    bool Rotation(QVRotation& out);
    bool Node(std::uint32_t& out);
    bool Command(const std::string& name);
    bool Shape(std::vector<std::uint8_t>& out);
    bool RenderPiece();
    bool RenderBox();
    bool WriteRenderSection(std::string& error);
    bool ShadowMesh(MeshRefDesc& shadow, std::string& error) const;

    ModelDesc& out_;
    std::vector<PendingRenderPiece> renderPieces_;
    std::vector<LodIndexLine> lodIndices_;
    int shadowLine_ = 0;  // of the 'shadow' command, 0 without one
    std::vector<PendingAnim> anims_;
    // Name to position in out_.nodes; the node command extends both together.
    std::map<std::string, std::uint32_t> nodeIndex_;
};

// The words are read in the order x, y, z, w, and reading stops at the first that fails.
bool SourceCompiler::Rotation(QVRotation& out) {
    return Number(out.x) && Number(out.y) && Number(out.z) && Number(out.w);
}

// Finds only nodes given on earlier lines, so a command that names a node must come after it.
bool SourceCompiler::Node(std::uint32_t& out) {
    std::string name;
    if (!Word(name)) return false;
    const auto found = nodeIndex_.find(name);
    if (found == nodeIndex_.end()) return Fail("no node '" + name + "'");
    out = found->second;
    return true;
}

// The mass is the last word of each shape and may be left out: without a further word it stays 1,
// while a word that is no number fails the line. The record reaches the caller only when the whole
// shape was read.
bool SourceCompiler::Shape(std::vector<std::uint8_t>& out) {
    std::string kind;
    if (!Word(kind)) return false;
    CShapeRecordWriter shape;
    float mass = 1.0f;
    if (kind == "box") {
        QVVector half;
        if (!Vector(half) || (More() && !Number(mass))) return false;
        shape.Box(half, mass);
    } else if (kind == "sphere") {
        float radius = 0.0f;
        if (!Number(radius) || (More() && !Number(mass))) return false;
        shape.Sphere(radius, mass);
    } else if (kind == "capsule") {
        QVVector first;
        QVVector second;
        float radius = 0.0f;
        if (!Vector(first) || !Vector(second) || !Number(radius) || (More() && !Number(mass))) return false;
        shape.Capsule(first, second, radius, mass);
    } else {
        return Fail("unknown shape '" + kind + "'");
    }
    out = shape.Bytes();
    return true;
}

// Records that go into lists are filled as locals and appended once their words have been read;
// radius and physvis hold single values and are read straight into the output. Commands such as
// key, pose, lod and renderbox apply to the last item of their list, which makes the order of
// lines part of the source's meaning.
bool SourceCompiler::Command(const std::string& name) {
    if (name == "node") {
        ModelNodeDesc node;
        std::string parent;
        std::uint32_t flags = 0;
        if (!Word(node.name) || !Word(parent) || !Integer(flags) || !Vector(node.bindPose.pos) ||
            !Rotation(node.bindPose.rot)) {
            return false;
        }
        // Names are the only way other commands refer to nodes, so a second node of the same name
        // would leave them ambiguous.
        if (nodeIndex_.count(node.name)) return Fail("node '" + node.name + "' twice");
        if (parent == "-") {
            if (!out_.nodes.empty()) return Fail("only the first node is the root");
        } else {
            // The parent must already be known, so its index is lower than the child's and no
            // cycle can arise.
            const auto found = nodeIndex_.find(parent);
            if (found == nodeIndex_.end()) return Fail("no parent '" + parent + "' before this node");
            node.parent = static_cast<std::int32_t>(found->second);
        }
        if (out_.nodes.empty() && parent != "-") return Fail("the first node is the root");
        node.flags = static_cast<std::uint8_t>(flags);
        // The size before the push is the index the node is about to get: 0 for the root, 1 for
        // the next.
        nodeIndex_[node.name] = static_cast<std::uint32_t>(out_.nodes.size());
        out_.nodes.push_back(node);
        return true;
    }
    if (name == "radius") return Number(out_.radius);
    if (name == "anim") {
        PendingAnim anim;
        if (!Word(anim.desc.name)) return false;
        // The options may come in any order; one given twice keeps its last value.
        while (More()) {
            std::string option;
            Word(option);
            std::uint32_t ms = 0;
            if (option == "interp") {
                if (!Integer(ms)) return false;
                anim.desc.interpolationMs = static_cast<std::uint16_t>(ms);
            } else if (option == "compressed") {
                anim.desc.compressedPositions = true;
            } else if (option == "dims") {
                if (!Vector(anim.desc.userDims)) return false;
            } else if (option == "pad") {
                if (!Number(anim.desc.visPad)) return false;
            } else {
                return Fail("unknown anim option '" + option + "'");
            }
        }
        anims_.push_back(std::move(anim));
        return true;
    }
    if (name == "key") {
        if (anims_.empty()) return Fail("key before any anim");
        ModelKeyFrameDesc key;
        if (!Integer(key.time) || !Word(key.keyString)) return false;
        // A lone "-" stands for no key string.
        if (key.keyString == "-") key.keyString.clear();
        anims_.back().desc.keyframes.push_back(key);
        // Grows in step with the keyframes, so that a following pose lands on the key just added.
        anims_.back().poses.emplace_back();
        return true;
    }
    if (name == "pose") {
        // Both lists are tested, since back() on an empty vector is undefined and an animation
        // starts without keys.
        if (anims_.empty() || anims_.back().poses.empty()) return Fail("pose before any key");
        std::uint32_t node = 0;
        QVRigidTransform pose;
        if (!Node(node) || !Vector(pose.pos) || !Rotation(pose.rot)) return false;
        // Assigning through the map lets a second pose of the same node at this key replace the
        // first.
        anims_.back().poses.back()[node] = pose;
        return true;
    }
    if (name == "weightset") {
        ModelWeightSetDesc set;
        if (!Word(set.name)) return false;
        while (More()) {
            float weight = 0.0f;
            if (!Number(weight)) return false;
            set.weights.push_back(weight);
        }
        out_.weightSets.push_back(set);
        return true;
    }
    if (name == "socket") {
        ModelSocketDesc socket;
        // The push runs only when every read succeeded; the comma then turns its missing result
        // into true.
        return Word(socket.name) && Node(socket.node) && Vector(socket.pos) && Rotation(socket.rotation) &&
               Number(socket.scale) && (out_.sockets.push_back(socket), true);
    }
    if (name == "child") {
        std::string child;
        if (!Word(child)) return false;
        out_.childModels.push_back(child);
        return true;
    }
    if (name == "geometry") {
        // A model can be marked without any render piece; WriteRenderSection sets the flag itself
        // when there are some.
        out_.geometry = true;
        return true;
    }
    if (name == "physvis") return Node(out_.physicsVisNode) && Number(out_.physicsVisRadius);
    if (name == "physnode") {
        ModelPhysicsNodeDesc node;
        std::uint32_t index = 0;
        if (!Node(index) || !Number(node.restitution) || !Number(node.friction) || !Integer(node.group) ||
            !Vector(node.transform.pos) || !Rotation(node.transform.rot) || !Shape(node.shapeRecord)) {
            return false;
        }
        // Tested before the number is narrowed to a byte, where 256 would turn into 0.
        if (index > 255) return Fail("physics nodes sit on the first 256 nodes");
        node.node = static_cast<std::uint8_t>(index);
        out_.physicsNodes.push_back(node);
        return true;
    }
    if (name == "constraint") {
        ModelConstraintDesc constraint;
        // The range test also guards the two table lookups below, which are indexed by the kind.
        if (!Integer(constraint.kind) || constraint.kind > 6) return Fail("constraint kinds are 0-6");
        if (!Node(constraint.nodeA) || !Node(constraint.nodeB) || !Vector(constraint.fields.pivotA) ||
            !Vector(constraint.fields.pivotB)) {
            return false;
        }
        // The kind fixes how many words are read next: by the format text, a limited hinge has
        // four vectors and then three values.
        constraint.fields.vectors.resize(kConstraintRecordVectors[constraint.kind]);
        constraint.fields.values.resize(kConstraintRecordValues[constraint.kind]);
        for (QVVector& v : constraint.fields.vectors) {
            if (!Vector(v)) return false;
        }
        for (float& value : constraint.fields.values) {
            if (!Number(value)) return false;
        }
        out_.constraints.push_back(constraint);
        return true;
    }
    if (name == "physweightset") {
        ModelPhysicsWeightSetDesc set;
        if (!Word(set.name)) return false;
        while (More()) {
            std::uint32_t flag = 0;
            ModelPhysicsWeightSetDesc::Entry entry;
            if (!Integer(flag) || !Number(entry.a) || !Number(entry.b)) return false;
            entry.flag = flag != 0;
            set.entries.push_back(entry);
        }
        out_.physicsWeightSets.push_back(set);
        return true;
    }
    if (name == "piece") {
        ModelPieceDesc piece;
        if (!Word(piece.name)) return false;
        out_.pieces.push_back(piece);
        return true;
    }
    if (name == "lod") {
        if (out_.pieces.empty()) return Fail("lod before any piece");
        ModelLodDesc lod;
        std::uint32_t material = 0;
        std::uint32_t translucent = 0;
        std::uint32_t shadow = 0;
        if (!Number(lod.switchDistance) || !Integer(material) || !Integer(translucent) || !Integer(shadow)) return false;
        if (material > 255) return Fail("materials are 0-255");
        lod.material = static_cast<std::uint8_t>(material);
        lod.translucent = translucent != 0;
        lod.castShadow = shadow != 0;
        while (More()) {
            std::uint32_t index = 0;
            if (!Integer(index)) return false;
            lod.indices.push_back(index);
            // The index is stored twice: in the LOD for the output, and here with its line for the
            // check in WriteRenderSection.
            lodIndices_.push_back({index, Line()});
        }
        out_.pieces.back().lods.push_back(lod);
        return true;
    }
    if (name == "renderpiece") return RenderPiece();
    if (name == "renderbox") return RenderBox();
    if (name == "shadow") {
        // The line number doubles as the flag that the command was given. No render piece has to
        // exist yet; that is checked at the end.
        if (shadowLine_ != 0) return Fail("the mesh casts shadows already (line " + std::to_string(shadowLine_) + ")");
        shadowLine_ = Line();
        return true;
    }
    return Fail("unknown command '" + name + "'");
}

// The order of the nodes matters: the position of a node in this list is the bone slot that its
// boxes' vertices carry. The boxes themselves arrive with the renderbox lines that follow.
bool SourceCompiler::RenderPiece() {
    PendingRenderPiece piece;
    piece.line = Line();
    if (!Integer(piece.materialSlot)) return false;
    if (piece.materialSlot > kMaxMaterialSlot) return Fail("material slots are 0-65534");
    while (More()) {
        std::uint32_t node = 0;
        if (!Node(node)) return false;
        // Tested before the cast to a byte, so that a high node cannot silently become another
        // one.
        if (node > kMaxBoneNode) return Fail("bone nodes are among the first 256 nodes");
        piece.boneNodes.push_back(static_cast<std::uint8_t>(node));
    }
    if (piece.boneNodes.empty() || piece.boneNodes.size() > kMaxRenderBones) {
        return Fail("a render piece has 1 to 24 bone nodes");
    }
    renderPieces_.push_back(std::move(piece));
    return true;
}

bool SourceCompiler::RenderBox() {
    if (renderPieces_.empty()) return Fail("renderbox before any renderpiece");
    PendingRenderPiece& piece = renderPieces_.back();
    std::uint32_t node = 0;
    PendingBox box;
    if (!Node(node) || !Vector(box.boxMin) || !Vector(box.boxMax)) return false;
    // Each axis needs a positive extent, as a flat box would have faces without area. The negated
    // form also refuses NaN coordinates.
    if (!(box.boxMin.x < box.boxMax.x && box.boxMin.y < box.boxMax.y && box.boxMin.z < box.boxMax.z)) {
        return Fail("the box's minimum is not below its maximum");
    }
    std::size_t slot = 0;
    while (slot < piece.boneNodes.size() && piece.boneNodes[slot] != node) ++slot;
    // The search turned the node into its slot: with bone nodes 5 9 12, node 9 gives slot 1. A
    // node listed twice gives its first slot.
    if (slot == piece.boneNodes.size()) return Fail("the node is none of the render piece's bone nodes");
    // 2730 boxes take 65520 vertices and one more would need 65544; the builder would then
    // continue in a new piece, and the LODs' indices would no longer match the render pieces.
    if (piece.boxes.size() >= kMaxBoxesPerPiece) return Fail("a render piece holds at most 2730 boxes");
    box.boneSlot = static_cast<std::uint8_t>(slot);
    piece.boxes.push_back(box);
    return true;
}

// Reference 1: a skinned block of a piece per render piece, so the LODs'
// indices name the same pieces in both, its boxes' volumes bound to the
// same bone slots.
bool SourceCompiler::ShadowMesh(MeshRefDesc& shadow, std::string& error) const {
    // All pieces use the skinned layout, those on a single node too, so that the block needs just
    // one declaration; the material slot tells the two kinds apart.
    CShadowBlockBuilder builder(true);
    for (std::size_t index = 0; index < renderPieces_.size(); ++index) {
        const PendingRenderPiece& piece = renderPieces_[index];
        // The number of nodes listed for the piece decides, not the number its boxes use: one node
        // gives slot 1, two or more give slot 0.
        builder.BeginPiece(piece.boneNodes.size() > 1 ? kShadowSkinnedSlot : kShadowRigidSlot, piece.boneNodes);
        for (const PendingBox& box : piece.boxes) {
            // Gathered afresh for each box, so that every box is a closed volume of its own.
            // Welding touching boxes together could put more than two faces on an edge, which
            // BuildShadowVolumeMesh refuses.
            std::vector<std::vector<QVVector>> polygons;
            for (const BoxFace& face : BoxFaces(box.boxMin, box.boxMax)) {
                polygons.emplace_back(std::begin(face.corners), std::end(face.corners));
            }
            ShadowVolumeMesh volume;
            std::string reason;
            if (!BuildPolygonShadowVolume(polygons, volume, reason) || !builder.Add(volume, box.boneSlot)) {
                error = "line " + std::to_string(piece.line) + ": the render piece makes no shadow volume: " + reason;
                return false;
            }
        }
    }
    // Piece k of each reference is render piece k: a piece split for its
    // 16-bit indices would shift the rest.
    if (builder.PieceCount() != renderPieces_.size()) {
        // A box's volume has 12 triangles with three corners each, 36 in all, so 1820 boxes fill
        // 65520 corners and the next one opens a second piece. A render piece within its own limit
        // of 2730 boxes can therefore still fail here.
        error = "line " + std::to_string(shadowLine_) + ": a render piece's shadow volumes pass 65536 corners";
        return false;
    }
    shadow.materialCount = kShadowSlotCount;
    shadow.inlineBlock = builder.Take(kShadowSlotCount);
    return true;
}

// Reference 0: one inline block of the render pieces, in their order, so
// that the LODs' indices name them.
bool SourceCompiler::WriteRenderSection(std::string& error) {
    // Runs before the early return below, so a LOD index in a source without render pieces is
    // reported as well.
    for (const LodIndexLine& lod : lodIndices_) {
        if (lod.index >= renderPieces_.size()) {
            error = "line " + std::to_string(lod.line) + ": render piece " + std::to_string(lod.index) +
                    " is not given (" + std::to_string(renderPieces_.size()) + " render pieces)";
            return false;
        }
    }
    if (shadowLine_ != 0 && renderPieces_.empty()) {
        error = "line " + std::to_string(shadowLine_) + ": a shadow needs render pieces";
        return false;
    }
    // Without render pieces the render data stays empty, and the geometry flag is whatever the
    // geometry command left.
    if (renderPieces_.empty()) return true;
    CMeshBlockBuilder builder(true);
    std::uint32_t materialCount = 0;
    for (const PendingRenderPiece& piece : renderPieces_) {
        // ShadowMesh runs after this loop and can therefore count on at least one box in each
        // piece.
        if (piece.boxes.empty()) {
            error = "line " + std::to_string(piece.line) + ": the render piece has no renderbox";
            return false;
        }
        builder.BeginPiece(piece.materialSlot, piece.boneNodes);
        for (const PendingBox& box : piece.boxes) AddBoxFaces(builder, box.boxMin, box.boxMax, box.boneSlot);
        // Slots count from 0, so the highest one plus 1 is the count: slots 0 and 4 make 5, with
        // the unused ones between them included.
        materialCount = std::max(materialCount, piece.materialSlot + 1);
    }
    ModelRenderSectionDesc section;
    MeshRefDesc mesh;
    mesh.materialCount = materialCount;
    mesh.inlineBlock = builder.Take(materialCount);
    section.refs.push_back(std::move(mesh));
    // Pushed after the render mesh, because a reference is known by its position: 0 the mesh, 1
    // the shadow mesh.
    if (shadowLine_ != 0) {
        MeshRefDesc shadow;
        if (!ShadowMesh(shadow, error)) return false;
        section.refs.push_back(std::move(shadow));
    }
    // The output is changed only after both meshes have been built.
    out_.renderData = WriteModelRenderSection(section);
    out_.geometry = true;
    return true;
}

bool SourceCompiler::Command() {
    std::string name;
    return Word(name) && Command(name);
}

// Must run once, after all lines: it appends the animations to the output, so a second call would
// add them again.
bool SourceCompiler::Finish(std::string& error) {
    if (out_.nodes.empty()) {
        error = "a model needs a root node";
        return false;
    }
    // Every unposed node keeps its bind pose relative to its parent.
    std::vector<QVRigidTransform> bind(out_.nodes.size());
    for (std::size_t n = 0; n < out_.nodes.size(); ++n) {
        const ModelNodeDesc& node = out_.nodes[n];
        // Bind poses are given in model space, while keyframes are relative to the parent, so the
        // parent's pose is taken out first. Without rotations, a parent at (0 10 0) and a child at
        // (0 15 0) give (0 5 0). The root has no parent and keeps its pose as given.
        bind[n] = node.parent < 0 ? node.bindPose
                                  : out_.nodes[static_cast<std::size_t>(node.parent)].bindPose.GetInverse() *
                                        node.bindPose;
    }
    for (PendingAnim& anim : anims_) {
        std::vector<std::vector<QVRigidTransform>> poses;
        for (const auto& posed : anim.poses) {
            // Each key starts as a full copy of the bind poses, and the posed nodes then overwrite
            // theirs, so every key holds one transform per node however few were posed.
            std::vector<QVRigidTransform> key = bind;
            for (const auto& [node, pose] : posed) key[node] = pose;
            poses.push_back(key);
        }
        // The animations are added in source order, with as many pose lists as keyframes.
        AddStoredAnimation(out_, anim.desc, poses);
    }
    return WriteRenderSection(error);
}

}  // namespace

// The output is cleared first, so nothing of an earlier model survives. After a failure it may
// hold the records of the lines before the error, so the caller should use it only when the result
// is true. Finish is reached only when every line compiled.
bool CompileModelSource(const std::string& text, ModelDesc& out, std::string& error) {
    out = ModelDesc{};
    SourceCompiler compiler(out);
    return source_CompileLines(text, compiler, [&compiler] { return compiler.Command(); }, error) &&
           compiler.Finish(error);
}
