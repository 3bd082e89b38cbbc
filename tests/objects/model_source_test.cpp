/*
 * Runs the text form of a model through CompileModelSource and checks the result. Good sources are
 * written with WriteModelFile and loaded with ReadBytes, so the compiler is tested against the
 * real reader and not only against its own description. Bad sources must fail with an exact
 * message, which names the line at fault where there is one.
 */
#include <gtest/gtest.h>

#include "support/model_fixtures.h"
#include "tools/model/model_source.h"

namespace {

TEST(ModelSource, CompilesAModelTheReaderTakes) {
    // A dash stands for no parent in a node line and for an empty string in a key line, and quotes
    // let a key string contain spaces. A pose belongs to the key above it, so only the key at 250
    // moves the tip.
    const char* const source =
        "# two nodes\n"
        "node root - 0 0 0 0 0 0 0 1\n"
        "node tip root 2 0 10 0 0 0 0 1\n"
        "anim swing interp 100 compressed\n"
        "key 0 -\n"
        "key 250 \"hit it\"\n"
        "pose tip 0 12 0 0 0 0 1\n"
        "socket grip tip 1 2 3 0 0 0 1 2\n";
    ModelDesc desc;
    std::string error;
    ASSERT_TRUE(CompileModelSource(source, desc, error)) << error;
    CModel model;
    ASSERT_EQ(ReadBytes(model, WriteModelFile(desc)), QV_OK);
    ASSERT_EQ(model.nodeCount, 2u);
    EXPECT_EQ(model.nodes[1]->flags, 2);
    const CModelAnim& swing = *model.animList[0].anim;
    EXPECT_STREQ(swing.keyframes[1].keyString, "hit it");
    EXPECT_STREQ(swing.keyframes[0].keyString, "");
    EXPECT_TRUE(swing.compressedPositions);
    EXPECT_EQ(swing.GetKeyTransform(1, 1, model).pos, QVVector(0, 12, 0));
    EXPECT_EQ(swing.GetKeyTransform(0, 1, model).pos, QVVector(0, 10, 0));  // the bind pose
    EXPECT_EQ(model.sockets[0].scale, 2.0f);
}

// Render pieces become the model's mesh, reference 0 of its render section:
// one inline block whose pieces the LODs name.
TEST(ModelSource, RenderPiecesAreTheMeshTheLodsName) {
    // The lod line ends with the render pieces it names, 1 and 0, and stands before either is
    // declared. Such references can therefore only be checked once the whole source has been read.
    const char* const source =
        "node root - 0 0 0 0 0 0 0 1\n"
        "node arm root 0 5 0 0 0 0 0 1\n"
        "piece body\n"
        "lod 0 0 0 1 1 0\n"
        "renderpiece 0 root\n"
        "renderbox root -1 -1 -1 1 1 1\n"
        "renderpiece 3 root arm\n"
        "renderbox arm 4 -1 -1 6 1 1\n"
        "renderbox root -1 1 -1 1 2 1\n";
    ModelDesc desc;
    std::string error;
    ASSERT_TRUE(CompileModelSource(source, desc, error)) << error;
    EXPECT_TRUE(desc.geometry);
    const auto word = [&](std::size_t i) {
        // Puts four bytes together with the lowest first, so the test reads the file's byte order
        // whatever the machine's own is.
        return static_cast<std::uint32_t>(desc.renderData[4 * i] | desc.renderData[4 * i + 1] << 8 |
                                          desc.renderData[4 * i + 2] << 16 | desc.renderData[4 * i + 3] << 24);
    };
    // Three words take 12 bytes, and the lambda does not check its index, so this has to stop the
    // test when the data is shorter.
    ASSERT_GE(desc.renderData.size(), 12u);
    EXPECT_EQ(word(0), 1u) << "references";
    EXPECT_EQ(word(1), 1u) << "inline blocks";
    EXPECT_EQ(word(2), 2u) << "pieces";
    CModel model;
    ASSERT_EQ(ReadBytes(model, WriteModelFile(desc)), QV_OK) << "the model reads past its render section";
    EXPECT_EQ(model.pieceCount, 1u);
}

TEST(ModelSource, ErrorsNameTheirLine) {
    // Each source has one mistake, and the whole message is compared, line number included. Limits
    // are tested just past their edge: 25 bones where 24 are allowed, slot 65535 where 65534 is
    // the last. A box whose minimum equals its maximum on one axis is refused as well. A render
    // piece left without a box is reported at the next renderpiece line, and an unknown piece at
    // the lod line that names it.
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"node a - 0 0 0 0 0 0 0 1\nnode b x 0 0 0 0 0 0 0 1\n", "line 2: no parent 'x' before this node"},
        {"node a - 0 0 0 0 0 0 0\n", "line 1: a word is missing"},
        {"node a - 0 0 0 0 0 0 0 1 9\n", "line 1: '9' is one word too many"},
        {"node a - 0 0 0 0 0 0 0 1\nkey 0 -\n", "line 2: key before any anim"},
        {"node a - 0 zero 0 0 0 0 0 1\n", "line 1: 'zero' is no number"},
        {"frob\n", "line 1: unknown command 'frob'"},
        {"# nothing\n", "a model needs a root node"},
        // Render pieces, and the LODs that name them.
        {"node a - 0 0 0 0 0 0 0 1\nrenderbox a 0 0 0 1 1 1\n", "line 2: renderbox before any renderpiece"},
        {"node a - 0 0 0 0 0 0 0 1\nrenderpiece 0\n", "line 2: a render piece has 1 to 24 bone nodes"},
        {"node a - 0 0 0 0 0 0 0 1\nrenderpiece 0 a a a a a a a a a a a a a a a a a a a a a a a a a\n",
         "line 2: a render piece has 1 to 24 bone nodes"},
        {"node a - 0 0 0 0 0 0 0 1\nrenderpiece 65535 a\n", "line 2: material slots are 0-65534"},
        {"node a - 0 0 0 0 0 0 0 1\nrenderpiece 0 b\n", "line 2: no node 'b'"},
        {"node a - 0 0 0 0 0 0 0 1\nnode b a 0 0 0 0 0 0 0 1\nrenderpiece 0 a\nrenderbox b 0 0 0 1 1 1\n",
         "line 4: the node is none of the render piece's bone nodes"},
        {"node a - 0 0 0 0 0 0 0 1\nrenderpiece 0 a\nrenderbox a 0 0 0 1 0 1\n",
         "line 3: the box's minimum is not below its maximum"},
        {"node a - 0 0 0 0 0 0 0 1\nrenderpiece 0 a\nrenderbox a 0 0 0 1 1 1\nrenderpiece 1 a\n",
         "line 4: the render piece has no renderbox"},
        {"node a - 0 0 0 0 0 0 0 1\npiece p\nlod 0 0 0 0 0\n", "line 3: render piece 0 is not given (0 render pieces)"},
        {"node a - 0 0 0 0 0 0 0 1\nrenderpiece 0 a\nrenderbox a 0 0 0 1 1 1\npiece p\nlod 0 0 0 0 0\n"
         "lod 100 0 0 0 1\n",
         "line 6: render piece 1 is not given (1 render pieces)"},
    };
    for (const auto& c : cases) {
        // Both are made anew for each case, so that no nodes or message from the case before can
        // affect the result.
        ModelDesc desc;
        std::string error;
        EXPECT_FALSE(CompileModelSource(c.source, desc, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
