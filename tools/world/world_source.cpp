/*
 * Turns the text source of a world into the plain descriptions that the world, render, sector and
 * server writers take. CompileWorldSource clears the output, runs Command on the lines and, when
 * they all pass, calls Finish. Command stores finished things straight in the output but holds
 * back models and volumes, because a model's brushes and a volume's groups may stand on later
 * lines. Finish then builds the BSPs and shadow blocks and turns group names into indices.
 * Commands such as 'material', 'groupasset' and 'property' act on the last model, group or object,
 * so the order of lines matters.
 */
#include "tools/world/world_source.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>

#include "core/base/strings.h"
#include "tools/common/source_words.h"
#include "tools/mesh/shadow_volume_block.h"
#include "tools/world/brush_builder.h"

const char* const kWorldSourceFormat =
    "The world compiler's text source: one command per line, words split by\n"
    "the engine's console tokenizer (quote a word with blanks), '#' starting a\n"
    "comment line; a word has at most 95 characters, a line at most 63 words.\n"
    "Points are three numbers \"x y z\"; engine units.\n"
    "\n"
    "  extents <min point> <max point>      the world's box (default +-1024, +-256)\n"
    "  offset <point>                        handed to the game unchanged\n"
    "  treedepth <levels>                    the world tree split evenly (0-8)\n"
    "  model <name> [<flags>]                starts a world model; the brushes\n"
    "                                        below are its own. Flags are the\n"
    "                                        BSP's: 1 the main world model\n"
    "  movable <point>                       the model is kept in its own space\n"
    "                                        around the point (doors, lifts)\n"
    "  shape box | convex | mesh             the model's physics shape (by\n"
    "                                        default a mesh for the main world\n"
    "                                        model, a box for the others)\n"
    "  polyflags <flags> [<texture flags>]   for the brushes that follow in\n"
    "                                        this model (default 1 0)\n"
    "  material <name> | -                   the material file the brushes that\n"
    "                                        follow in this model are drawn\n"
    "                                        with; '-' or none: they are not\n"
    "                                        drawn\n"
    "  shadow <level>                        the brushes that follow in this\n"
    "                                        model also cast shadows: each\n"
    "                                        becomes a closed shadow-volume\n"
    "                                        block, drawn when \"LODShadows\"\n"
    "                                        is at least level - 1 (1-255);\n"
    "                                        0: they cast none (the default)\n"
    "  box <min point> <max point>\n"
    "  wedge <min point> <max point>         the box below its diagonal from\n"
    "                                        (min x, min y) to (max x, max y)\n"
    "  ramp <min point> <max point>          a wedge rising along +x\n"
    "  brush <nx ny nz d> <nx ny nz d> ...   the points p with n . p <= d for\n"
    "                                        every plane (normals need not be\n"
    "                                        unit length)\n"
    "  blocker <point> <point> <point> ...   an invisible blocker polygon; its\n"
    "                                        plane is that of the first three\n"
    "                                        points, facing where they turn\n"
    "                                        counter-clockwise\n"
    "  particleblocker <point> <point> <point> ...\n"
    "  asset <directory> <file name>         in the world's list of assets\n"
    "  group <name> <value> [<value> ...]    starts an asset group\n"
    "  groupasset <directory> <file name>    in the last group's list\n"
    "  volume <min point> <max point> <group> [<group>]\n"
    "                                        a box tying a region to one or\n"
    "                                        two groups (by name)\n"
    "  string <name> <value> <kind>          a string-table entry\n"
    "  light <point> <radius> <r g b>        an object of the world's server\n"
    "                                        part: class \"Light\" with \"Pos\"\n"
    "                                        (vector), \"LightRadius\" (real)\n"
    "                                        and \"LightColor\" (colour)\n"
    "  object <class>                        starts an object of the world's\n"
    "                                        server part, made by the game's\n"
    "                                        class of that name\n"
    "  property <name> <type> <value>        a property of the last object, by\n"
    "                                        type: string <text>, vector <point>,\n"
    "                                        colour <r g b>, real <number>,\n"
    "                                        bool 0|1, int <integer>, rotation\n"
    "                                        <x y z w> (a quaternion)\n"
    "  sectors <min point> <max point> <x>   for the world's client part: the\n"
    "                                        box cut at x into sectors \"West\"\n"
    "                                        and \"East\", joined by a portal\n"
    "  sectors <min point> <max point> <axis> <at> <portal min> <portal max>\n"
    "                                        the box cut across axis x, y or z at\n"
    "                                        at, into \"West\" and \"East\",\n"
    "                                        \"Below\" and \"Above\" or \"South\"\n"
    "                                        and \"North\"; the portal spans the\n"
    "                                        rectangle of the cut between the two\n"
    "                                        points (their own axis ignored)\n";

namespace {

constexpr std::uint32_t kMaxTreeDepth = 8;
constexpr std::uint32_t kMainWorldModelFlag = 1;
constexpr std::size_t kMaxWorldMaterials = 0xFFFF;
constexpr std::uint32_t kMaxShadowLevel = 0xFF;
// A shadow block is one piece with 16-bit indices.
constexpr std::size_t kMaxShadowVolumeVertices = 65536;

// Faults found after the last line still name the line they come from.
std::string AtLine(int line, const std::string& message) { return "line " + std::to_string(line) + ": " + message; }

// A brush that casts a shadow, saved with the level in force when it was read, since a later
// 'shadow' line may change the model's level. The line number lets Finish name the brush's own
// line when its volume cannot be built.
struct PendingShadow {
    Brush brush;
    std::uint32_t level = 0;
    int line = 0;
};

// A model whose brushes are still being read. The flags, material and shadow level are running
// settings: AddBrush applies their current values, so a change reaches only later brushes. The
// shape, origin and movable mark hold for the whole model wherever they stand among its brushes,
// because they are not used before Finish.
struct PendingModel {
    WorldModelDesc desc;
    // Wider than the 16 bits allowed, so that Command can see and refuse a value that is too
    // large.
    std::uint32_t flags = 0;
    bool movable = false;
    QVVector origin;
    std::vector<Brush> brushes;
    std::uint8_t polyFlags = 1;
    std::uint16_t textureFlags = 0;
    std::uint32_t material = kNoRenderMaterial;
    std::uint32_t shadowLevel = 0;
    std::vector<PendingShadow> shadows;
    int line = 0;  // of its 'model' command
};

// A volume whose groups are still names, so its line may come before the 'group' lines it refers
// to. An empty secondary name means that only one group was given.
struct PendingVolume {
    QVVector boxMin;
    QVVector boxMax;
    std::string primary;
    std::string secondary;
    int line = 0;
};

class WorldSourceCompiler : public CSourceWords {
public:
    // The compiler fills the caller's object directly, so that object must outlive it and must be
    // empty at the start.
    explicit WorldSourceCompiler(CompiledWorldSource& out) : out_(out) {}

    bool Command();
    bool Finish(std::string& error);

private:
    WorldDesc& World() { return out_.world; }
    // The pointer leads into models_ and may dangle once another model is added, so each command
    // fetches it anew and does not keep it.
    bool Model(PendingModel*& out) {
        if (models_.empty()) return Fail("no model yet: start one with 'model'");
        out = &models_.back();
        return true;
    }
    // Flags and material go onto a copy. The shadow list gets the brush as it was passed in, since
    // a shadow needs only the shape; a brush with no material can therefore still cast one.
    bool AddBrush(const Brush& brush) {
        PendingModel* model = nullptr;
        if (!Model(model)) return false;
        Brush flagged = brush;
        model->brushes.push_back(flagged.WithFlags(model->polyFlags, model->textureFlags).WithMaterial(model->material));
        if (model->shadowLevel != 0) model->shadows.push_back({brush, model->shadowLevel, Line()});
        return true;
    }
    // All three axes must have a real extent: (0 0 0) to (64 0 64) is refused because 0 < 0 fails
    // on y. Testing the negated condition also refuses a NaN, for which every comparison is false.
    bool Box(QVVector& lo, QVVector& hi) {
        if (!Vector(lo) || !Vector(hi)) return false;
        if (!(lo.x < hi.x && lo.y < hi.y && lo.z < hi.z)) return Fail("the box's minimum is not below its maximum");
        return true;
    }
    // The polygon's points and the plane through its first three.
    bool Polygon(std::vector<QVVector>& points, QVVector& normal, float& distance);
    bool Plane(BrushFace& face);
    bool Shape(WorldShapeKind& kind);
    bool Property(ServerPropDesc& prop);
    bool SignedInteger(std::int32_t& out);
    bool Material(std::uint32_t& index);
    bool SectorCutCommand(const QVBox& room);
    bool AddShadows(const PendingModel& model, std::uint32_t index, std::string& error);

    CompiledWorldSource& out_;
    // Kept in source order, which becomes the order of world.models and so the index of each BSP.
    std::vector<PendingModel> models_;
    std::vector<PendingVolume> volumes_;
    // The engine finds world models by name without regard to case: two
    // names that differ only in case would hide one of them.
    struct NoCaseLess {
        bool operator()(const std::string& a, const std::string& b) const {
            return SafeStrcmpNoCase(a.c_str(), b.c_str()) < 0;
        }
    };
    std::map<std::string, std::uint32_t, NoCaseLess> modelNames_;
    // Maps a material name to its place in out_.materials. Unlike the model names, these are
    // compared with regard to case.
    std::map<std::string, std::uint32_t> materialIndex_;
};

// Gives each distinct name one index, in order of first use: the names a, b, a yield 0, 1, 0 and
// the list holds two entries. The word '-' yields the "not drawn" value and adds nothing to the
// list.
bool WorldSourceCompiler::Material(std::uint32_t& index) {
    std::string name;
    if (!Word(name)) return false;
    if (name == "-") {
        index = kNoRenderMaterial;
        return true;
    }
    const auto found = materialIndex_.find(name);
    if (found != materialIndex_.end()) {
        index = found->second;
        return true;
    }
    // A render object has at most this many material slots.
    if (out_.materials.size() >= kMaxWorldMaterials) return Fail("a world has at most 65535 materials");
    // The size before the push is the index the new name will have, so this must come before
    // push_back.
    index = static_cast<std::uint32_t>(out_.materials.size());
    materialIndex_.emplace(name, index);
    out_.materials.push_back(name);
    return true;
}

// Takes all the words left on the line as points, so a polygon must be the last thing a command
// reads. For (0 5 0), (0 5 1), (1 5 0) the normal is (0 1 0) and the distance 5.
bool WorldSourceCompiler::Polygon(std::vector<QVVector>& points, QVVector& normal, float& distance) {
    while (More()) {
        QVVector p;
        if (!Vector(p)) return false;
        points.push_back(p);
    }
    if (points.size() < 3) return Fail("a polygon needs three points at least");
    // Cross is b x a: this is the textbook (p1 - p0) x (p2 - p0).
    const QVVector n = (points[2] - points[0]).Cross(points[1] - points[0]);
    // Three points on one line, or two equal ones, give a cross product of length zero. Such input
    // must be refused here, because the next step divides by the length.
    const float length = n.Mag();
    if (!(length > 0.0f)) return Fail("the polygon's first three points make no plane");
    normal = n * (1.0f / length);
    // Any of the first three points would serve, as all of them lie in the plane.
    distance = normal.Dot(points[0]);
    return true;
}

// The distance is divided by the same length as the normal, so the plane stays where it was. For
// "0 2 0 10" the length is 2, which gives the normal (0 1 0) and the distance 5: both forms say y
// <= 5.
bool WorldSourceCompiler::Plane(BrushFace& face) {
    QVVector n;
    float d = 0.0f;
    if (!Vector(n) || !Number(d)) return false;
    const float length = n.Mag();
    if (!(length > 0.0f)) return Fail("a plane's normal has no length");
    face.normal = n * (1.0f / length);
    face.distance = d / length;
    return true;
}

// The automatic kind has no word of its own: a model keeps it when no 'shape' line is given, and
// WriteWorldShapeSection then chooses by the model's flags.
bool WorldSourceCompiler::Shape(WorldShapeKind& kind) {
    std::string word;
    if (!Word(word)) return false;
    if (word == "box") {
        kind = WorldShapeKind::kBox;
    } else if (word == "convex") {
        kind = WorldShapeKind::kConvex;
    } else if (word == "mesh") {
        kind = WorldShapeKind::kMesh;
    } else {
        return Fail("unknown shape '" + word + "'");
    }
    return true;
}

bool WorldSourceCompiler::SignedInteger(std::int32_t& out) {
    std::string word;
    if (!Word(word)) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look bad.
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    // An empty word needs its own test, because strtol then leaves end at the terminating zero and
    // the next test would pass. The range is compared as well as errno: where long has 64 bits,
    // 3000000000 raises no ERANGE but does not fit the result.
    if (word.empty() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return Fail("'" + word + "' is no 32-bit integer");
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

// Reads the name and type first, since the type decides how many words the value takes and how
// they are read. prop is assigned only after its value has been read in full.
bool WorldSourceCompiler::Property(ServerPropDesc& prop) {
    std::string name;
    std::string type;
    if (!Word(name) || !Word(type)) return false;
    if (name.size() >= kPropNameChars) return Fail("a property name is at most 31 characters");
    if (type == "string") {
        std::string text;
        if (!Word(text)) return false;
        prop = ServerPropDesc::Text(name, text);
    } else if (type == "vector" || type == "colour") {
        // Both types are three numbers; the type word only selects which kind of property is made
        // from them.
        QVVector value;
        if (!Vector(value)) return false;
        prop = type == "vector" ? ServerPropDesc::Vector(name, value) : ServerPropDesc::Colour(name, value);
    } else if (type == "real") {
        float value = 0.0f;
        if (!Number(value)) return false;
        prop = ServerPropDesc::Real(name, value);
    } else if (type == "bool" || type == "int") {
        std::int32_t value = 0;
        if (!SignedInteger(value)) return false;
        // Without this check a value such as 2 would be turned into true by the comparison below.
        if (type == "bool" && value != 0 && value != 1) return Fail("a bool is 0 or 1");
        prop = type == "bool" ? ServerPropDesc::Bool(name, value != 0) : ServerPropDesc::Int(name, value);
    } else if (type == "rotation") {
        // A quaternion is four words: the first three are read as a vector, then w.
        QVVector xyz;
        float w = 0.0f;
        if (!Vector(xyz) || !Number(w)) return false;
        prop = ServerPropDesc::Rotation(name, QVRotation(xyz.x, xyz.y, xyz.z, w));
    } else {
        return Fail("unknown property type '" + type + "'");
    }
    return true;
}

// Handles one line: the first word picks the branch, which reads its arguments in order. Some
// branches read straight into the output, so a failed line can leave part of its values there;
// that does no harm as long as a failure ends the whole compilation.
bool WorldSourceCompiler::Command() {
    std::string name;
    if (!Word(name)) return false;
    WorldDesc& world = World();
    if (name == "extents") {
        if (!Box(world.extentsMin, world.extentsMax)) return false;
    } else if (name == "offset") {
        if (!Vector(world.offset)) return false;
    } else if (name == "treedepth") {
        if (!Integer(world.treeDepth)) return false;
        if (world.treeDepth > kMaxTreeDepth) return Fail("the tree depth is at most 8");
    } else if (name == "model") {
        PendingModel model;
        model.line = Line();
        // The flags are optional: More() is asked first, so a line that ends after the name is
        // accepted and the flags stay 0.
        if (!Word(model.desc.name) || (More() && !Integer(model.flags))) return false;
        if (model.flags > 0xFFFF) return Fail("model flags are 16 bits");
        // The name is registered before the model is moved into the list, as the move may empty
        // it. emplace reports false when the name is already there; "Door" and "door" count as the
        // same name.
        if (!modelNames_.emplace(model.desc.name, static_cast<std::uint32_t>(models_.size())).second) {
            return Fail("a second model '" + model.desc.name + "'");
        }
        models_.push_back(std::move(model));
    } else if (name == "movable") {
        PendingModel* model = nullptr;
        // The origin is applied in Finish, so this line also affects brushes given before it.
        if (!Model(model) || !Vector(model->origin)) return false;
        model->movable = true;
    } else if (name == "shape") {
        PendingModel* model = nullptr;
        if (!Model(model) || !Shape(model->desc.shape)) return false;
    } else if (name == "polyflags") {
        PendingModel* model = nullptr;
        std::uint32_t flags = 0;
        std::uint32_t textureFlags = 0;
        // Texture flags that are left out go back to 0 and do not keep their last value: after
        // "polyflags 1 4", the line "polyflags 1" sets them to 0.
        if (!Model(model) || !Integer(flags) || (More() && !Integer(textureFlags))) return false;
        // Must come before the casts, which would cut the values down silently: 256 would become 0
        // in 8 bits.
        if (flags > 0xFF || textureFlags > 0xFFFF) return Fail("polygon flags are 8 bits, texture flags 16");
        model->polyFlags = static_cast<std::uint8_t>(flags);
        model->textureFlags = static_cast<std::uint16_t>(textureFlags);
    } else if (name == "material") {
        PendingModel* model = nullptr;
        if (!Model(model) || !Material(model->material)) return false;
    } else if (name == "shadow") {
        PendingModel* model = nullptr;
        // Changes only the running level. AddBrush saves it with each brush, so "shadow 0" ends
        // the shadows for later brushes and leaves the earlier ones alone.
        if (!Model(model) || !Integer(model->shadowLevel)) return false;
        if (model->shadowLevel > kMaxShadowLevel) return Fail("shadow levels are 0-255");
    } else if (name == "box" || name == "wedge" || name == "ramp") {
        QVVector lo;
        QVVector hi;
        if (!Box(lo, hi)) return false;
        // The three shapes share the box syntax and its check. AddBrush refuses the brush when no
        // model has been started.
        return AddBrush(name == "box" ? BoxBrush(lo, hi) : (name == "wedge" ? WedgeBrush(lo, hi) : RampBrush(lo, hi)));
    } else if (name == "brush") {
        Brush brush;
        while (More()) {
            BrushFace face;
            if (!Plane(face)) return false;
            brush.faces.push_back(face);
        }
        // Four planes are the fewest that can enclose a solid, a tetrahedron.
        if (brush.faces.size() < 4) return Fail("a brush needs four planes at least");
        return AddBrush(brush);
    } else if (name == "blocker") {
        BlockerSource blocker;
        if (!Polygon(blocker.vertices, blocker.normal, blocker.distance)) return false;
        world.blockers.push_back(std::move(blocker));
    } else if (name == "particleblocker") {
        ParticleBlockerSource blocker;
        float distance = 0.0f;
        if (!Polygon(blocker.vertices, blocker.normal, distance)) return false;
        // Here the plane is kept as n . p + d = 0, while Polygon returns n . p = distance, so the
        // sign turns. A polygon at height y = 5 facing up has the distance 5 and gets d = -5.
        blocker.d = -distance;
        world.particleBlockers.push_back(std::move(blocker));
    } else if (name == "asset") {
        AssetSource asset;
        if (!Word(asset.directory) || !Word(asset.fileName)) return false;
        world.assets.assets.push_back(std::move(asset));
    } else if (name == "group") {
        AssetGroupSource group;
        if (!Word(group.name) || !Integer(group.value)) return false;
        // The first number goes into value and any others into values: "group g 3 7 9" gives value
        // 3 and the list 7, 9.
        while (More()) {
            std::uint32_t value = 0;
            if (!Integer(value)) return false;
            group.values.push_back(value);
        }
        world.assets.groups.push_back(std::move(group));
    } else if (name == "groupasset") {
        if (world.assets.groups.empty()) return Fail("no group yet: start one with 'group'");
        AssetSource asset;
        if (!Word(asset.directory) || !Word(asset.fileName)) return false;
        world.assets.groups.back().assets.push_back(std::move(asset));
    } else if (name == "volume") {
        PendingVolume volume;
        volume.line = Line();
        // Only the second group may be left out. Neither name is looked up here; an unknown group
        // is reported by Finish, with this line's number.
        if (!Box(volume.boxMin, volume.boxMax) || !Word(volume.primary) || (More() && !Word(volume.secondary))) {
            return false;
        }
        volumes_.push_back(std::move(volume));
    } else if (name == "string") {
        WorldStringDesc entry;
        if (!Word(entry.name) || !Integer(entry.value) || !Integer(entry.kind)) return false;
        world.strings.push_back(std::move(entry));
    } else if (name == "light") {
        QVVector position;
        float radius = 0.0f;
        QVVector colour;
        if (!Vector(position) || !Number(radius) || !Vector(colour)) return false;
        // A light joins the same list as the 'object' lines, so a 'property' line after it adds to
        // the light.
        out_.server.objects.push_back({kSourceLightClass,
                                       {ServerPropDesc::Vector(kSourceLightPos, position),
                                        ServerPropDesc::Real(kSourceLightRadius, radius),
                                        ServerPropDesc::Colour(kSourceLightColour, colour)},
                                       {},
                                       {}});
    } else if (name == "object") {
        ServerObjectDesc object;
        if (!Word(object.className)) return false;
        if (object.className.size() >= kServerClassNameBytes) return Fail("a class name is at most 255 characters");
        out_.server.objects.push_back(std::move(object));
    } else if (name == "property") {
        // The property goes to the newest entry of the list, so there has to be one before back()
        // may be called.
        if (out_.server.objects.empty()) return Fail("no object yet: start one with 'object'");
        ServerPropDesc prop;
        if (!Property(prop)) return false;
        out_.server.objects.back().properties.push_back(std::move(prop));
    } else if (name == "sectors") {
        QVBox room;
        if (!Box(room.min, room.max)) return false;
        // One cut room per world: SectorCutCommand replaces the sectors instead of adding to them,
        // so a second line would drop the first one's result.
        if (!out_.sectors.sectors.empty()) return Fail("the sectors are given already");
        return SectorCutCommand(room);
    } else {
        return Fail("unknown command '" + name + "'");
    }
    return true;
}

// "<x>": the box cut across x with a portal over the whole cut. "<axis>
// <at> <min> <max>": cut across the named axis, the portal over the
// rectangle of the cut plane that min and max span.
bool WorldSourceCompiler::SectorCutCommand(const QVBox& room) {
    // The row is the axis (0 for x, 1 for y, 2 for z), and the pair goes to SectorRow in this
    // order.
    static const char* const kNames[3][2] = {{"West", "East"}, {"Below", "Above"}, {"South", "North"}};
    std::uint32_t axis = 0;
    SectorCut cut;
    // Starting with the whole room makes the short form complete as it is: its portal covers the
    // full cut. The long form overwrites both corners.
    cut.portal = room;
    std::string axisName;
    // The word is only looked at here, so that the short form can still read it as the number of
    // the cut.
    if (Peek() == "x" || Peek() == "y" || Peek() == "z") {
        if (!Word(axisName) || !Number(cut.at) || !Vector(cut.portal.min) || !Vector(cut.portal.max)) return false;
        // The letters x, y and z follow each other in the character set, so the difference is 0, 1
        // or 2.
        axis = static_cast<std::uint32_t>(axisName[0] - 'x');
    } else if (!Number(cut.at)) {
        return false;
    }
    const auto along = [](const QVVector& v, std::uint32_t a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; };
    // The cut may not lie on a wall, as one of the two sectors would then have no thickness: for a
    // room from 0 to 100, a cut at 0 or 100 is refused.
    if (!(along(room.min, axis) < cut.at && cut.at < along(room.max, axis))) return Fail("the cut is not inside the box");
    // Only the two axes within the cut plane are checked. The portal may reach the room's edges
    // but must have an area: in a room from 0 to 100, a span of 0 to 100 passes and one of 40 to
    // 40 fails.
    for (std::uint32_t other = 0; other < 3; ++other) {
        if (other == axis) continue;
        const float low = along(cut.portal.min, other), high = along(cut.portal.max, other);
        if (!(along(room.min, other) <= low && low < high && high <= along(room.max, other)))
            return Fail("the portal is not inside the cut");
    }
    out_.sectors = SectorRow(room, axis, {cut}, {kNames[axis][0], kNames[axis][1]});
    return true;
}

// Each shadow brush alone is a closed convex mesh, kept in its model's
// space like the model's geometry.
bool WorldSourceCompiler::AddShadows(const PendingModel& model, std::uint32_t index, std::string& error) {
    for (const PendingShadow& shadow : model.shadows) {
        std::vector<std::vector<QVVector>> polygons = BrushPolygons(shadow.brush);
        // A movable model's BSP is built around its origin, so the shadow's corners are shifted by
        // the same point. Without this the shadow would stand away from the model by that offset.
        if (model.movable) {
            for (std::vector<QVVector>& polygon : polygons) {
                for (QVVector& p : polygon) p -= model.origin;
            }
        }
        ShadowCasterSource caster;
        caster.model = index;
        caster.level = shadow.level;
        std::string reason;
        if (!BuildPolygonShadowVolume(polygons, caster.volume, reason)) {
            error = AtLine(shadow.line, "the shadow brush is no closed mesh: " + reason);
            return false;
        }
        // 16-bit indices run from 0 to 65535, so exactly 65536 corners still fit.
        if (caster.volume.vertices.size() > kMaxShadowVolumeVertices) {
            error = AtLine(shadow.line, "the shadow brush's volume passes 65536 corners");
            return false;
        }
        out_.shadows.push_back(std::move(caster));
    }
    return true;
}

// Runs once, after the last line, because it moves the pending models out. The first fault ends it
// and is reported with the line saved in the pending record.
bool WorldSourceCompiler::Finish(std::string& error) {
    WorldDesc& world = World();
    for (PendingModel& model : models_) {
        if (model.brushes.empty()) {
            error = AtLine(model.line, "model '" + model.desc.name + "' has no brushes");
            return false;
        }
        // Tests bit 0 alone, so a model with flags 3 counts as the main world model too.
        if (model.movable && (model.flags & kMainWorldModelFlag)) {
            error = AtLine(model.line, "the main world model '" + model.desc.name + "' cannot be movable");
            return false;
        }
        // All models share one table of normals, to which the builders append, so polygon normal
        // indices hold for the world as a whole and not per model.
        model.desc.bsp = model.movable ? BuildMovableBrushBsp(model.brushes, model.origin, world.normals)
                                       : BuildBrushBsp(model.brushes, world.normals, 0);
        // OR is used so that flags set by the BSP builder are kept.
        model.desc.bsp.flags |= model.flags;
        // Must run before the push below: the number of models finished so far is then this
        // model's own index, 0 for the first. Afterwards it would be one too high.
        if (!AddShadows(model, static_cast<std::uint32_t>(world.models.size()), error)) return false;
        world.models.push_back(std::move(model.desc));
    }
    // Compares names with regard to case and takes the first match, so if two groups share a name
    // the volumes get the earlier one.
    const auto groupIndex = [&](const std::string& group, int line, std::int32_t& index) {
        for (std::size_t g = 0; g < world.assets.groups.size(); ++g) {
            if (world.assets.groups[g].name == group) {
                index = static_cast<std::int32_t>(g);
                return true;
            }
        }
        error = AtLine(line, "no group '" + group + "' for a volume");
        return false;
    };
    VolumeNodeSource leaf;
    for (const PendingVolume& volume : volumes_) {
        // The secondary index stays -1 when no second group was named, and is passed on like that.
        // The primary index is always found before it is used, since a failed lookup returns.
        std::int32_t primary = -1;
        std::int32_t secondary = -1;
        if (!groupIndex(volume.primary, volume.line, primary)) return false;
        if (!volume.secondary.empty() && !groupIndex(volume.secondary, volume.line, secondary)) return false;
        // Takes the volume's index before the volume is added; after the push it would point one
        // past it.
        leaf.volumes.push_back(static_cast<std::uint32_t>(world.assets.volumes.size()));
        world.assets.volumes.push_back(
            BoxVolume(volume.boxMin, volume.boxMax, static_cast<std::uint32_t>(primary), secondary));
    }
    // One node holds every volume: the lookup tries a node's volumes first.
    if (!leaf.volumes.empty()) world.assets.nodes.push_back(std::move(leaf));
    return true;
}

}  // namespace

// Whatever the output held before is discarded. On failure it can hold a partly built world, so
// use it only when the result is true. Finish is skipped if a line failed, which keeps that line's
// message in error.
bool CompileWorldSource(const std::string& text, CompiledWorldSource& out, std::string& error) {
    out = CompiledWorldSource{};
    WorldSourceCompiler compiler(out);
    return source_CompileLines(text, compiler, [&compiler] { return compiler.Command(); }, error) &&
           compiler.Finish(error);
}
