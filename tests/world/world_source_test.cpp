/*
 * Checks the compiler that turns a line-based world source text into a world description, server
 * objects, sectors and a list of material names. Each test passes a text to CompileWorldSource and
 * inspects either the filled result or the error string. Commands build on earlier lines: brushes,
 * shapes and materials go to the model named last, properties to the object named last and group
 * assets to the group named last. References such as a volume's groups are resolved after the
 * whole text is read, yet their errors still name the line they came from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/world/world_source.h"

namespace {

TEST(WorldSource, CompilesEveryKindOfCommand) {
    // The order of these lines matters: polyflags comes before the box it applies to, and the
    // property lines follow their object. Quotes keep a name with a space together as one word.
    const std::string text =
        "# a small world\n"
        "extents -100 -10 -100 100 90 100\n"
        "offset 1 2 3\n"
        "treedepth 2\n"
        "model Main 1\n"
        "polyflags 5 7\n"
        "box -100 -10 -100 100 0 100\n"
        "model \"Swing Door\"\n"
        "movable 0 20 0\n"
        "shape convex\n"
        "brush 1 0 0 10  -2 0 0 20  0 1 0 40  0 -1 0 0  0 0 1 2  0 0 -1 2\n"
        "blocker 0 0 0 0 0 10 0 10 10\n"
        "particleblocker 0 50 0 10 50 0 10 50 10\n"
        "asset models a.Model00p\n"
        "group Hall 4 8 9\n"
        "groupasset models b.Model00p\n"
        "volume -50 0 -50 50 50 50 Hall\n"
        "string Title 3 9\n"
        "light 0 50 0 200 1 1 1\n"
        "object Door\n"
        "property Name string \"Swing Door\"\n"
        "property Travel vector 0 64 0\n"
        "property Tint colour 1 0.5 0\n"
        "property Speed real 32.5\n"
        "property Locked bool 1\n"
        "property Keys int -3\n"
        "property Turn rotation 0 1 0 0\n"
        "sectors -90 0 -90 90 80 90 30\n";
    CompiledWorldSource out;
    std::string error;
    ASSERT_TRUE(CompileWorldSource(text, out, error)) << error;
    const WorldDesc& world = out.world;
    EXPECT_EQ(world.extentsMax, QVVector(100, 90, 100));
    EXPECT_EQ(world.offset, QVVector(1, 2, 3));
    EXPECT_EQ(world.treeDepth, 2u);
    ASSERT_EQ(world.models.size(), 2u);
    EXPECT_EQ(world.models[0].bsp.flags, 1u);
    // The two numbers of polyflags go to separate fields: 5 to the polygon's flags and 7 to its
    // texture flags.
    EXPECT_EQ(world.models[0].bsp.polys[0].flags, 5);
    EXPECT_EQ(world.models[0].bsp.polys[0].textureFlags, 7);
    const WorldModelDesc& door = world.models[1];
    EXPECT_EQ(door.name, "Swing Door");
    EXPECT_EQ(door.bsp.flags, 2u);
    EXPECT_EQ(door.shape, WorldShapeKind::kConvex);
    // The plane (-2, 0, 0) . p <= 20 is x >= -10; kept around (0, 20, 0).
    EXPECT_FLOAT_EQ(door.bsp.boxMin.x, -10.0f);
    // The brush reaches up to y = 40, and the vertices are kept relative to the movable point at y
    // = 20, so the top is 40 - 20 = 20.
    EXPECT_FLOAT_EQ(door.bsp.boxMax.y, 20.0f);
    ASSERT_EQ(world.blockers.size(), 1u);
    // The normal is the cross product of the edges from the first point to the second and third:
    // (0, 0, 10) x (0, 10, 10) = (-100, 0, 0), scaled to length 1. Swapping two points would turn
    // it round.
    EXPECT_EQ(world.blockers[0].normal, QVVector(-1, 0, 0));
    EXPECT_EQ(world.blockers[0].distance, 0.0f);
    ASSERT_EQ(world.particleBlockers.size(), 1u);
    EXPECT_EQ(world.particleBlockers[0].normal, QVVector(0, -1, 0));
    // The points lie at y = 50 and the normal is (0, -1, 0), so normal . p is -50 and d is its
    // negative. A sector portal's dist has the other sign: there normal . p equals dist.
    EXPECT_EQ(world.particleBlockers[0].d, 50.0f);
    ASSERT_EQ(world.assets.groups.size(), 1u);
    // Of the three numbers after the group's name, only the second and third land in its values;
    // the leading 4 is not one of them.
    EXPECT_EQ(world.assets.groups[0].values, (std::vector<std::uint32_t>{8, 9}));
    EXPECT_EQ(world.assets.groups[0].assets.size(), 1u);
    ASSERT_EQ(world.assets.volumes.size(), 1u);
    EXPECT_EQ(world.assets.nodes.size(), 1u);
    ASSERT_EQ(world.strings.size(), 1u);
    EXPECT_EQ(world.strings[0].kind, 9u);
    // The light and the object of the server part, in the order given.
    ASSERT_EQ(out.server.objects.size(), 2u);
    // The light command is a short form for an object: it becomes one of class Light with
    // position, radius and colour as ordinary properties.
    const ServerObjectDesc& light = out.server.objects[0];
    EXPECT_EQ(light.className, "Light");
    ASSERT_EQ(light.properties.size(), 3u);
    EXPECT_EQ(light.properties[0].name, "Pos");
    EXPECT_EQ(light.properties[0].floats[1], 50.0f);
    EXPECT_EQ(light.properties[1].name, "LightRadius");
    EXPECT_EQ(light.properties[1].type, kPropReal);
    EXPECT_EQ(light.properties[2].type, kPropColour);
    const ServerObjectDesc& doorObject = out.server.objects[1];
    EXPECT_EQ(doorObject.className, "Door");
    ASSERT_EQ(doorObject.properties.size(), 7u);
    EXPECT_EQ(doorObject.properties[0].text, "Swing Door");
    // The expected types stand in the order of the property lines, so this also checks that
    // properties keep their order.
    const std::uint32_t types[] = {kPropString, kPropVector, kPropColour, kPropReal, kPropBool, kPropInt,
                                   kPropRotation};
    for (std::size_t i = 0; i < doorObject.properties.size(); ++i) {
        EXPECT_EQ(doorObject.properties[i].type, types[i]) << i;
    }
    // A negative int is stored as its 32-bit two's complement pattern, here 0xFFFFFFFD.
    EXPECT_EQ(doorObject.properties[5].word, static_cast<std::uint32_t>(-3));
    EXPECT_EQ(doorObject.properties[6].floats[1], 1.0f);
    ASSERT_EQ(out.sectors.sectors.size(), 2u);
    // With no axis letter the cut at 30 is across x: the first sector ends at x = 30 and the
    // second begins there, with a single portal between them.
    EXPECT_EQ(out.sectors.sectors[0].bounds.max, QVVector(30, 80, 90));
    EXPECT_EQ(out.sectors.sectors[1].bounds.min, QVVector(30, 0, -90));
    EXPECT_EQ(out.sectors.portals.size(), 1u);
}

// Each brush takes the model's material at its line; the same name is one
// material, '-' draws nothing, and names are kept to what a render object's
// slots and a material name can hold.
TEST(WorldSource, MaterialsNameWhatTheBrushesThatFollowAreDrawnWith) {
    CompiledWorldSource out;
    std::string error;
    ASSERT_TRUE(CompileWorldSource("model A 1\nbox 0 0 0 1 1 1\nmaterial wall\nbox 2 0 0 3 1 1\nmodel B\n"
                                   "material floor\nbox 0 0 0 1 1 1\nmaterial wall\nbox 0 2 0 1 3 1\nmaterial -\n"
                                   "box 0 4 0 1 5 1\n",
                                   out, error))
        << error;
    // Materials are numbered by first use over the whole world, not per model: wall is 0 and floor
    // is 1, and naming wall again in model B gives 0 once more.
    EXPECT_EQ(out.materials, (std::vector<std::string>{"wall", "floor"}));
    // A box compiles to six polygons, so each count of 6 below stands for exactly one box drawn
    // with that material.
    const auto countOf = [](const BspSource& bsp, std::uint32_t material) {
        std::size_t count = 0;
        for (const BspSourcePoly& poly : bsp.polys) count += poly.material == material ? 1 : 0;
        return count;
    };
    EXPECT_EQ(countOf(out.world.models[0].bsp, kNoRenderMaterial), 6u) << "before any material";
    EXPECT_EQ(countOf(out.world.models[0].bsp, 0), 6u);
    EXPECT_EQ(countOf(out.world.models[1].bsp, 1), 6u) << "a new model starts undrawn";
    EXPECT_EQ(countOf(out.world.models[1].bsp, 0), 6u);
    EXPECT_EQ(countOf(out.world.models[1].bsp, kNoRenderMaterial), 6u);

    // A name as long as a source word can be is kept whole.
    const std::string longest(95, 'm');
    EXPECT_TRUE(CompileWorldSource("model A\nmaterial " + longest + "\nbox 0 0 0 1 1 1\n", out, error)) << error;
    EXPECT_EQ(out.materials, std::vector<std::string>{longest});
    std::string many = "model A\n";
    for (int i = 0; i <= 0xFFFF; ++i) many += "material m" + std::to_string(i) + "\n";
    EXPECT_FALSE(CompileWorldSource(many, out, error));
    EXPECT_EQ(error, "line 65537: a world has at most 65535 materials");
}

TEST(WorldSource, SectorsCutAcrossAnAxisWithADoorwayPortal) {
    CompiledWorldSource out;
    std::string error;
    // The words after the box are the axis z, the cut at 10, and the doorway's two corners. The
    // corners give 0 for z, but the portal is placed on the cut, so its vertices have z = 10.
    ASSERT_TRUE(CompileWorldSource("sectors -90 0 -90 90 80 90 z 10 -8 0 0 8 40 0\n", out, error)) << error;
    const SectorsSource& sectors = out.sectors;
    ASSERT_EQ(sectors.sectors.size(), 2u);
    EXPECT_EQ(sectors.sectors[0].name, "South");
    EXPECT_EQ(sectors.sectors[0].bounds.max, QVVector(90, 80, 10));
    EXPECT_EQ(sectors.sectors[1].name, "North");
    EXPECT_EQ(sectors.sectors[1].bounds.min, QVVector(-90, 0, 10));
    ASSERT_EQ(sectors.portals.size(), 1u);
    const SectorPortalSource& portal = sectors.portals[0];
    // Faces the first sector, and spans just the doorway.
    EXPECT_EQ(portal.plane.normal, QVVector(0, 0, -1));
    // Points on the portal have z = 10, so normal . p = -1 * 10 = -10.
    EXPECT_EQ(portal.plane.dist, -10.0f);
    ASSERT_EQ(portal.vertices.size(), 4u);
    for (const QVVector& v : portal.vertices) {
        EXPECT_EQ(v.z, 10.0f);
        EXPECT_EQ(std::abs(v.x), 8.0f);
        EXPECT_TRUE(v.y == 0.0f || v.y == 40.0f);
    }
    // The centre is the middle of the doorway: x between -8 and 8, y between 0 and 40, z on the
    // cut.
    EXPECT_EQ(portal.centre, QVVector(0, 20, 10));
    // Both sectors list the same portal index, so one portal serves the two directions.
    EXPECT_EQ(sectors.sectors[0].portals, std::vector<std::uint32_t>{0});
    EXPECT_EQ(sectors.sectors[1].portals, std::vector<std::uint32_t>{0});
}

TEST(WorldSource, NamesTheLineOfABadSource) {
    // Blank lines and comment lines count in the line numbers. Model names clash without regard to
    // case. A cut on the face of the box, such as 0 in a box from 0 to 10, is not inside it. The
    // integer 4294967296 is 2^32, one more than 32 bits can hold.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"model A 1\n\nbox 0 0 0 1 1\n", "line 3: a word is missing"},
        {"box 0 0 0 1 1 1\n", "line 1: no model yet"},
        {"model A\nmodel A\n", "line 2: a second model 'A'"},
        {"model Door\nbox 0 0 0 1 1 1\nmodel DOOR\n", "line 3: a second model 'DOOR'"},
        {"model A\nbox 1 0 0 0 1 1\n", "line 2: the box's minimum"},
        {"treedepth 9\n", "line 1: the tree depth"},
        {"model A\nshape sphere\n", "line 2: unknown shape"},
        {"model A\nbrush 1 0 0 1 0 0 0 1\n", "line 2: a plane's normal has no length"},
        {"blocker 0 0 0 1 1 1\n", "line 1: a polygon needs three points"},
        {"blocker 0 0 0 1 1 1 2 2 2\n", "line 1: the polygon's first three points make no plane"},
        {"groupasset a b.dat\n", "line 1: no group yet"},
        {"string Name x 1\n", "line 1: 'x' is no whole number"},
        {"offset 1 2 3 4\n", "line 1: '4' is one word too many"},
        {"# fine\nteleport 1 2 3\n", "line 2: unknown command 'teleport'"},
        // Found only once the whole source is read, and still at their line.
        {"# a world\nmodel A\n", "line 2: model 'A' has no brushes"},
        {"model A 1\nbox 0 0 0 1 1 1\nmovable 0 0 0\n", "line 1: the main world model 'A' cannot be movable"},
        {"group G 1\n\nvolume 0 0 0 1 1 1 Nowhere\n", "line 3: no group 'Nowhere'"},
        {"group G 1\nvolume 0 0 0 1 1 1 G Elsewhere\n", "line 2: no group 'Elsewhere'"},
        {"sectors 0 0 0 10 10 10 10\n", "line 1: the cut is not inside the box"},
        {"sectors 0 0 0 10 10 10 5\nsectors 0 0 0 10 10 10 5\n", "line 2: the sectors are given already"},
        {"sectors 0 0 0 10 10 10 z 0 2 0 0 4 4 0\n", "line 1: the cut is not inside the box"},
        {"sectors 0 0 0 10 10 10 z 5 2 0 0 11 4 0\n", "line 1: the portal is not inside the cut"},
        {"sectors 0 0 0 10 10 10 z 5 4 0 0 2 4 0\n", "line 1: the portal is not inside the cut"},
        {"property Name string x\n", "line 1: no object yet"},
        {"object Door\nproperty Name text x\n", "line 2: unknown property type 'text'"},
        {"object Door\nproperty Open bool 2\n", "line 2: a bool is 0 or 1"},
        {"object Door\nproperty Keys int 4294967296\n", "line 2: '4294967296' is no 32-bit integer"},
        {"object Door\nproperty NameOfThirtyTwoCharacters_______ int 1\n", "line 2: a property name is at most 31"},
        {"material materials\\wall.Mat00\n", "line 1: no model yet"},
        // The console's tokenizer would cut these lines short unseen.
        {"model A 1\nbox\t0 0 0 1 1 1\n", "line 2: a ';' or a control character (a tab?) cuts the line short"},
        {"model A 1\nbox 0 0 0 1 1 1; box 2 0 0 3 1 1\n", "line 2: a ';' or a control character"},
        {"asset models a_file_name_of_ninety_six_characters_that_the_tokenizer_would_cut_to_ninety_six_________________\n",
         "line 1: a word has at most 95 characters"},
        {"brush 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 "
         "1 0 0 1 1 0 0 1 1 0 0 1 1 0 0\n",
         "line 1: a line has at most 63 words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CompiledWorldSource out;
        std::string error;
        EXPECT_FALSE(CompileWorldSource(c.text, out, error));
        // Finding the text at position 0 is a prefix test, so a table entry may give just the
        // start of a message. The line number is part of that start and is therefore checked in
        // each case.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

}  // namespace
