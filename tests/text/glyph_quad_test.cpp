// Glyph quads: vertices along any axes, anchors, and clipping with the
// texture cut in proportion.
#include <gtest/gtest.h>

#include <vector>

#include "render/text/glyph_quads.h"
#include "render/text/glyph_set.h"

namespace {

// 8 x 10 at (1, 2) of its cell; a quarter of the texture wide.
GlyphRecord Glyph() {
    // The record is 9 - 1 = 8 wide and 12 - 2 = 10 high. Its texture share runs from 0.25 to 0.375
    // across and from 0.5 to 0.75 down, the numbers the corner tables below expect.
    GlyphRecord glyph;
    glyph.left = 1;
    glyph.top = 2;
    glyph.right = 9;
    glyph.bottom = 12;
    glyph.advance = 10;
    glyph.u = 0.25f;
    glyph.v = 0.5f;
    glyph.textureWidth = 0.125f;
    glyph.textureHeight = 0.25f;
    return glyph;
}

// One expected vertex. Lists run top left, top right, bottom right, bottom left as the glyph
// itself sees them, so a turned glyph keeps the same texture order.
struct Corner {
    float x, y, u, v;
};

void ExpectQuad(const GlyphQuad& quad, const std::vector<Corner>& corners, std::uint32_t colour, const char* what) {
    // ASSERT leaves this helper before corners[i] can read past a short list; the calling test
    // still goes on to its next case.
    ASSERT_EQ(corners.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const GlyphVertex& vertex = quad.vertices[i];
        EXPECT_FLOAT_EQ(vertex.x, corners[i].x) << what << " corner " << i;
        EXPECT_FLOAT_EQ(vertex.y, corners[i].y) << what << " corner " << i;
        EXPECT_FLOAT_EQ(vertex.u, corners[i].u) << what << " corner " << i;
        EXPECT_FLOAT_EQ(vertex.v, corners[i].v) << what << " corner " << i;
        EXPECT_EQ(vertex.z, 1.0f) << what;
        EXPECT_EQ(vertex.colour, colour) << what;
    }
}

// Corners are the centre plus or minus the half extents, with half a pixel taken off the glyph's
// left x and top y alone. Upright, that is 115 - 4 - 0.5 = 110.5 and 115 + 4 = 119. Turned, the
// half pixel still comes off the first corner's x although it is the larger one: 77 + 5 - 0.5 =
// 81.5.
TEST(GlyphQuad, CentresTheBoxAlongTheAxesWithTheHalfPixelOffsets) {
    struct Case {
        const char* what;
        // Taken off the box's place in the string: 17 and 8 move the upright quad from 110.5 to
        // 93.5 and from 217.5 to 209.5.
        QVFloatPt anchorOffset;
        QVFloatPt xAxis;
        QVFloatPt yAxis;
        // Scales the half extents about the box's centre, not about the pen: a factor of 2 gives
        // 115 - 8 - 0.5 = 106.5 and 115 + 8 = 123.
        QVFloatPt factors;
        std::vector<Corner> corners;
    };
    // Pen (10, 16), position (100, 200): the box's centre is at (15, 23) of
    // the string, half extents 4 and 5.
    const Case cases[] = {
        {"upright", {0, 0}, {1, 0}, {0, 1}, {1, 1},
         {{110.5f, 217.5f, 0.25f, 0.5f}, {119, 217.5f, 0.375f, 0.5f}, {119, 228, 0.375f, 0.75f},
          {110.5f, 228, 0.25f, 0.75f}}},
        {"turned 90 degrees", {0, 0}, {0, 1}, {-1, 0}, {1, 1},
         // centre (100 - 23, 200 + 15); half extents (-5, 4)
         {{81.5f, 210.5f, 0.25f, 0.5f}, {72, 210.5f, 0.375f, 0.5f}, {72, 219, 0.375f, 0.75f},
          {81.5f, 219, 0.25f, 0.75f}}},
        {"anchored", {17, 8}, {1, 0}, {0, 1}, {1, 1},
         {{93.5f, 209.5f, 0.25f, 0.5f}, {102, 209.5f, 0.375f, 0.5f}, {102, 220, 0.375f, 0.75f},
          {93.5f, 220, 0.25f, 0.75f}}},
        {"twice as wide", {0, 0}, {1, 0}, {0, 1}, {2, 1},
         {{106.5f, 217.5f, 0.25f, 0.5f}, {123, 217.5f, 0.375f, 0.5f}, {123, 228, 0.375f, 0.75f},
          {106.5f, 228, 0.25f, 0.75f}}},
    };
    for (const Case& c : cases) {
        GlyphQuad quad = {};
        r_BuildGlyphQuad(Glyph(), GlyphPen{10, 16}, c.anchorOffset, QVFloatPt{100, 200}, c.xAxis, c.yAxis, c.factors,
                         0xFF102030u, &quad);
        ExpectQuad(quad, c.corners, 0xFF102030u, c.what);
    }
}

TEST(GlyphQuad, AnchorOffsetIsAShareOfTheExtentsSnappedDown) {
    const QVRect extents{0, 0, 35, 17};
    const QVFloatPt free = r_ComputeAnchorOffset(extents, QVFloatPt{0.5f, 0.5f}, false);
    EXPECT_FLOAT_EQ(free.x, 17.5f);
    EXPECT_FLOAT_EQ(free.y, 8.5f);
    const QVFloatPt snapped = r_ComputeAnchorOffset(extents, QVFloatPt{0.5f, 0.5f}, true);
    EXPECT_FLOAT_EQ(snapped.x, 17.0f);
    EXPECT_FLOAT_EQ(snapped.y, 8.0f);
    // A negative share tells rounding down from cutting off the fraction: 35 * -0.5 = -17.5 must
    // become -18, not -17.
    const QVFloatPt below = r_ComputeAnchorOffset(extents, QVFloatPt{-0.5f, 1.0f}, true);
    EXPECT_FLOAT_EQ(below.x, -18.0f);
    EXPECT_FLOAT_EQ(below.y, 17.0f);
}

TEST(GlyphQuad, ClippingCutsTheBoxAndItsTextureInProportion) {
    // The box covers (101, 202) to (109, 212) on screen.
    struct Case {
        const char* what;
        QVRect clip;
        // False also where the clip merely touches the box: one that starts at 109 or ends at 101
        // shares no pixel with it.
        bool drawn;
        std::vector<Corner> corners;
    };
    const Case cases[] = {
        {"inside", {0, 0, 640, 480}, true,
         {{100.5f, 201.5f, 0.25f, 0.5f}, {109, 201.5f, 0.375f, 0.5f}, {109, 212, 0.375f, 0.75f},
          {100.5f, 212, 0.25f, 0.75f}}},
        {"right half outside", {0, 0, 105, 480}, true,
         {{100.5f, 201.5f, 0.25f, 0.5f}, {105, 201.5f, 0.3125f, 0.5f}, {105, 212, 0.3125f, 0.75f},
          {100.5f, 212, 0.25f, 0.75f}}},
        {"top half outside", {0, 207, 640, 480}, true,
         {{100.5f, 206.5f, 0.25f, 0.625f}, {109, 206.5f, 0.375f, 0.625f}, {109, 212, 0.375f, 0.75f},
          {100.5f, 212, 0.25f, 0.75f}}},
        {"left of the clip", {109, 0, 640, 480}, false, {}},
        {"right of the clip", {0, 0, 101, 480}, false, {}},
        {"above the clip", {0, 212, 640, 480}, false, {}},
        {"below the clip", {0, 0, 640, 202}, false, {}},
        {"a clip turned inside out", {105, 0, 103, 480}, false, {}},
    };
    for (const Case& c : cases) {
        GlyphQuad quad = {};
        // The anchor offset equals the pen, so the two cancel and the box starts at the position
        // plus the record's own left and top.
        EXPECT_EQ(r_BuildClippedGlyphQuad(Glyph(), GlyphPen{10, 16}, QVFloatPt{10, 16}, QVFloatPt{100, 200}, c.clip,
                                          7u, &quad),
                  c.drawn)
            << c.what;
        if (c.drawn) ExpectQuad(quad, c.corners, 7u, c.what);
    }
}

// The box lies well inside the clip, so the refusal has to come from its zero width.
TEST(GlyphQuad, AnEmptyBoxIsNeverClippedIntoAQuad) {
    GlyphRecord empty = Glyph();
    empty.right = empty.left;  // no width: nothing to cut the texture by
    GlyphQuad quad = {};
    EXPECT_FALSE(r_BuildClippedGlyphQuad(empty, GlyphPen{0, 0}, QVFloatPt{0, 0}, QVFloatPt{100, 200},
                                         QVRect{0, 0, 640, 480}, 0u, &quad));
}

}  // namespace
