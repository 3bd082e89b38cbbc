// The client's fixed answers to the sound manager: the room's reverb by
// name and index, and every question it cannot answer refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/client/sound_answers.h"

namespace {

// Calls the answer functions directly, with plain buffers and no sound manager behind them. The
// first test takes the parameter count and uses it twice: as the bound of the reading loop and as
// the first index that must be refused. The refused calls share their output variables, which are
// checked once at the end. The second test covers the wall hit.
TEST(SoundAnswers, TheRoomsFilterIsNamedAndItsParametersReadByIndex) {
    char name[80];
    // Filled with a non-zero byte, so the comparison below holds only if the answer writes its own
    // terminator.
    std::memset(name, 'x', sizeof name);
    ASSERT_TRUE(game::AnswerFilterName(QVVector(1.0f, 2.0f, 3.0f), name));
    EXPECT_STREQ(name, game::kRoomFilterName);
    EXPECT_FALSE(game::AnswerFilterName(QVVector(), nullptr));

    std::uint32_t count = 0;
    ASSERT_TRUE(game::AnswerFilterParamCount(game::kRoomFilterName, &count));
    ASSERT_GT(count, 0u);
    bool decay = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        char param[80] = {};
        float value = 0.0f;
        ASSERT_TRUE(game::AnswerFilterParam(game::kRoomFilterName, i, param, sizeof param, &value)) << i;
        // Looked for by name, so the parameters may change places without breaking the test.
        if (std::string(param) == "DecayTime") decay = value > 1.0f;
    }
    EXPECT_TRUE(decay) << "a tail longer than a second";

    char small[4] = {'x', 'x', 'x', 'x'};
    float value = 7.0f;
    const struct {
        const char* filter;
        std::uint32_t index;
        char* buffer;
        std::uint32_t size;
        float* out;
    } refused[] = {
        {"sample room", 0, name, 80, &value},            // names are exact
        {nullptr, 0, name, 80, &value},                   // no name
        {game::kRoomFilterName, count, name, 80, &value},  // beyond its parameters
        {game::kRoomFilterName, 0, small, 4, &value},      // "Environment" does not fit
        {game::kRoomFilterName, 0, nullptr, 80, &value},
        {game::kRoomFilterName, 0, name, 80, nullptr},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(game::AnswerFilterParam(c.filter, c.index, c.buffer, c.size, c.out)) << c.index << " " << c.size;
    }
    // A refusal leaves the outputs as they were: 7.0 is still here after six calls, and the
    // four-byte buffer still begins with x, so no shortened name was written.
    EXPECT_EQ(value, 7.0f);
    EXPECT_EQ(small[0], 'x');
    EXPECT_FALSE(game::AnswerFilterParamCount("Another Room", &count));
    EXPECT_FALSE(game::AnswerFilterParamCount(game::kRoomFilterName, nullptr));
}

TEST(SoundAnswers, EveryWallHitGivesTheFixedPair) {
    float occlusion = 0.0f;
    float obstruction = 0.0f;
    game::AnswerOcclusionHit(nullptr, &occlusion, &obstruction);
    EXPECT_EQ(occlusion, game::kWallOcclusion);
    EXPECT_EQ(obstruction, game::kWallObstruction);
    // Null outputs are accepted; the call has only to return.
    game::AnswerOcclusionHit(nullptr, nullptr, nullptr);
}

}  // namespace
