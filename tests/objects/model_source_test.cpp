#include <gtest/gtest.h>

#include "support/model_fixtures.h"
#include "tools/model/model_source.h"

namespace {

TEST(ModelSource, CompilesAModelTheReaderTakes) {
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

TEST(ModelSource, ErrorsNameTheirLine) {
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
    };
    for (const auto& c : cases) {
        ModelDesc desc;
        std::string error;
        EXPECT_FALSE(CompileModelSource(c.source, desc, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
