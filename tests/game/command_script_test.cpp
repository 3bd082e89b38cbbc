// The client's command script as read and played frame by frame, and the
// count message read from what the server sends.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/memory/owned.h"
#include "game/client/command_script.h"
#include "game/client/game_report.h"
#include "game/client/script_player.h"
#include "game/client/server_messages.h"
#include "net/messages/message_factory.h"
#include "qv_message.h"

namespace {

TEST(CommandScript, ReadsEveryStepAndStopsAtTheFirstBadLine) {
    const CommandScript script = ParseCommandScript(
        "# a path\n"
        "walk forward 10\r\n"
        "  strafe left 3\n"
        "\n"
        "turn -90.5\n"
        "jump\n"
        "use\n"
        "wait 7\n"
        "mark top\n"
        "waitfor 1 3 500\n"
        "console Sound_Show2\n"
        "quit\n");
    // Lines are counted from 1, so 0 is free to mean that no line was bad.
    EXPECT_EQ(script.badLine, 0u) << script.error;
    ASSERT_EQ(script.steps.size(), 10u);
    EXPECT_EQ(script.steps[0].kind, ScriptStepKind::Walk);
    EXPECT_EQ(script.steps[0].direction, 1);
    EXPECT_EQ(script.steps[0].frames, 10u);
    EXPECT_EQ(script.steps[0].line, 2u);
    EXPECT_EQ(script.steps[1].kind, ScriptStepKind::Strafe);
    // Direction is a sign: forward is 1 and left is -1.
    EXPECT_EQ(script.steps[1].direction, -1);
    EXPECT_FLOAT_EQ(script.steps[2].degrees, -90.5f);
    EXPECT_EQ(script.steps[6].name, "top");
    // The three numbers of waitfor are the object type, the count to reach and the most frames to
    // wait, in that order.
    EXPECT_EQ(script.steps[7].objectType, 1u);
    EXPECT_EQ(script.steps[7].objectCount, 3u);
    EXPECT_EQ(script.steps[7].frames, 500u);
    EXPECT_EQ(script.steps[8].kind, ScriptStepKind::Console);
    EXPECT_EQ(script.steps[8].name, "Sound_Show2");
    EXPECT_EQ(script.steps[9].kind, ScriptStepKind::Quit);

    const char* const bad[] = {
        "run 5",          "walk 5",          "walk sideways 5", "walk forward 0", "walk forward -3",
        "walk forward x", "strafe forward 2", "turn",           "turn left",      "turn nan",
        "turn 1e30",      "jump high",       "wait",            "wait 99999999999", "mark",
        "mark a b",       "waitfor 1 3",     "waitfor 1 3 0",   "quit now",        "walk forward 5 5",
        // a console step runs a bare command: no arguments, no second command
        "console",        "console Set x",   "console quit;Set", "console \"quit\"",
    };
    for (const char* line : bad) {
        // The tested line comes third, after a step and a comment, so badLine must be 3. Only the
        // first wait may remain: the valid wait after the bad line must not be read.
        const CommandScript stopped = ParseCommandScript(std::string("wait 1\n# fine\n") + line + "\nwait 2\n");
        EXPECT_EQ(stopped.badLine, 3u) << line;
        EXPECT_FALSE(stopped.error.empty()) << line;
        EXPECT_EQ(stopped.steps.size(), 1u) << line << ": only the steps before it";
    }
    // The explicit length of 15 keeps the zero byte inside the string. Without it the text would
    // end at that byte and the test would try a plain "wait" instead.
    EXPECT_EQ(ParseCommandScript(std::string("wait 1\nwait\0 2\n", 15)).badLine, 2u);
    // One character over the limit, so the name is refused rather than shortened.
    EXPECT_EQ(ParseCommandScript(std::string("mark ") + std::string(kScriptMaxMarkName + 1, 'm')).badLine, 1u);
    EXPECT_EQ(ParseCommandScript(std::string("console ") + std::string(kScriptMaxCommandName + 1, 'c')).badLine, 1u);
}

// Walks and waits take their frames; turns, marks and console steps take
// none, so a mark after a walk sees where the walk ended.
TEST(CommandScript, PlaysOneFrameAtATime) {
    ScriptPlayer player(
        ParseCommandScript("turn 90\nwalk back 2\nmark a\nconsole Names\nstrafe right 1\njump\nuse\nwait 1\nquit\n"));
    float yaw = 0.0f;
    // The yaw lives outside the player and is changed in place by turn steps. The count function
    // may be null here because the script has no waitfor.
    const auto frame = [&] { return player.Next(&yaw, nullptr); };
    // The turn costs no frame, so this first call both changes the yaw and plays the first of the
    // two frames of walking back.
    ScriptFrame f = frame();
    EXPECT_NEAR(yaw, std::numbers::pi_v<float> / 2, 1e-5f);
    EXPECT_TRUE(f.keys.back);
    EXPECT_TRUE(frame().keys.back);
    // The mark, the console step and the strafe all land in this third frame, since the first two
    // pass without using it up.
    f = frame();
    ASSERT_EQ(f.marks.size(), 1u);
    EXPECT_EQ(f.marks[0], "a");
    EXPECT_EQ(f.commands, std::vector<std::string>{"Names"}) << "a console step takes no frame either";
    EXPECT_TRUE(f.keys.right);
    EXPECT_TRUE(frame().keys.jump);
    EXPECT_TRUE(frame().keys.use);
    f = frame();
    EXPECT_FALSE(f.keys.forward || f.keys.back || f.keys.jump || f.keys.use || f.ended);
    // Frames so far are two of walking, then strafe, jump, use and wait, six in all. The seventh
    // call reaches quit and ends.
    f = frame();
    EXPECT_TRUE(f.ended);
    EXPECT_TRUE(f.error.empty());
    EXPECT_TRUE(player.Ended());

    // A turn left of north wraps within one turn.
    ScriptPlayer left(ParseCommandScript("turn -90\n"));
    yaw = 0.0f;
    EXPECT_TRUE(left.Next(&yaw, nullptr).ended);
    // From 0, a turn of -90 degrees gives 270 degrees, which is 1.5 pi, and not a negative angle.
    EXPECT_NEAR(yaw, 1.5f * std::numbers::pi_v<float>, 1e-5f);
}

TEST(CommandScript, EndsWithTheBadLineOrAWaitThatTimedOut) {
    ScriptPlayer bad(ParseCommandScript("wait 1\nfly\n"));
    float yaw = 0.0f;
    // The steps before the bad line are still played; the error comes only once the player reaches
    // the place where reading stopped.
    EXPECT_FALSE(bad.Next(&yaw, nullptr).ended);
    const ScriptFrame stopped = bad.Next(&yaw, nullptr);
    EXPECT_TRUE(stopped.ended);
    EXPECT_EQ(stopped.error, "line 2: unknown step");

    std::uint32_t objects = 0;
    ScriptPlayer waiting(ParseCommandScript("waitfor 1 2 3\nmark there\n"));
    // Captures the object count by reference, so the test can let the wait succeed between two
    // frames.
    const auto count = [&](std::uint32_t type) { return type == 1 ? objects : 0u; };
    EXPECT_FALSE(waiting.Next(&yaw, count).ended);
    objects = 2;
    // Once the count is reached the wait uses no further frame, and the mark behind it is taken in
    // the same call.
    const ScriptFrame met = waiting.Next(&yaw, count);
    ASSERT_EQ(met.marks.size(), 1u);

    ScriptPlayer never(ParseCommandScript("waitfor 1 2 3\n"));
    const auto none = [](std::uint32_t) { return 0u; };
    // A limit of 3 allows three whole frames of waiting. The fourth call finds the count still
    // short and ends with the error.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(never.Next(&yaw, none).ended);
    const ScriptFrame late = never.Next(&yaw, none);
    EXPECT_TRUE(late.ended);
    EXPECT_EQ(late.error, "waitfor on line 1 timed out");
}

TEST(GameReport, ListsMarksThenTheCountThenTheErrors) {
    GameReport report;
    SeenObject door;
    door.type = 2;
    door.position = QVVector(0.0f, 192.0f, 208.0f);
    report.AddMark("door", QVVector(1.5f, 24.0f, -3.0f), {door});
    report.SetCount(1);
    report.SetFramesDrawn(12);
    // The line break in the error becomes a space in the text, so the report keeps one entry to a
    // line.
    report.AddError("line 4: unknown\nstep");
    EXPECT_EQ(report.Text(),
              "mark door 1.5 24 -3\n"
              "object 2 0 192 208 0 0 0 1\n"
              "count 1\n"
              "frames 12\n"
              "error line 4: unknown step\n");
}

// Names a server chose (a world, an archive) cannot forge a line of their own.
TEST(GameReport, ListsWorldsAndDownloadsFirstEachOnOneLine) {
    GameReport report;
    // The mark is added before the notes but listed after them: the order of the report depends on
    // the kind of entry, not on the order of the calls.
    report.AddMark("end", QVVector(0.0f, 24.0f, 0.0f), {});
    report.AddNote("world", "worlds\\annex.World00p");
    // Left as it is, the part after the line break would read as a count line of its own. The real
    // count line below still says 0, which is also what an unset count prints.
    report.AddNote("download", "annex.qvar\ncount 9 2274");
    EXPECT_EQ(report.Text(),
              "world worlds\\annex.World00p\n"
              "download annex.qvar count 9 2274\n"
              "mark end 0 24 0\n"
              "count 0\n"
              "frames 0\n");
}

// The count message is read only when it is exactly what the server sends.
TEST(CountMessage, IsReadOnlyWhenWhole) {
    // One value and the number of bits it is written with, so a case can end in the middle of a
    // byte.
    struct Field {
        std::uint32_t value;
        std::uint32_t bits;
    };
    // A whole message has 16 bits, 8 for the id and 8 for the count. The cut case has 15 and the
    // long one 17, so a single bit either way is enough to refuse it.
    const struct {
        const char* what;
        std::vector<Field> fields;
        bool read;
        std::uint32_t count;
    } cases[] = {
        {"the count", {{1, 8}, {3, 8}}, true, 3},
        {"the largest count", {{1, 8}, {255, 8}}, true, 255},
        {"cut", {{1, 8}, {3, 7}}, false, 0},
        {"only the id", {{1, 8}}, false, 0},
        {"too long", {{1, 8}, {3, 8}, {0, 1}}, false, 0},
        {"an unknown id", {{2, 8}, {3, 8}}, false, 0},
        {"empty", {}, false, 0},
    };
    for (const auto& c : cases) {
        const QVRef<IQVMessageWriter> writer = QVRef<IQVMessageWriter>::Share(CreateServerMessageWriter());
        for (const Field& field : c.fields) writer->WriteBits(field.value, field.bits);
        const QVRef<IQVMessageReader> reader = QVRef<IQVMessageReader>::Share(writer->Read());
        // Starts at a value that no case sends, so the last check can tell that a refused message
        // leaves the caller's count untouched.
        std::uint32_t count = 77;
        EXPECT_EQ(ReadCountMessage(*reader, &count), c.read) << c.what;
        EXPECT_EQ(count, c.read ? c.count : 77u) << c.what;
    }
}

}  // namespace
