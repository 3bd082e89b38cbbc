// The command-line tools as a user meets them: help on standard output with
// exit 0, misuse on standard error with exit 2; and qvarpack --extract, which
// gives back every member byte for byte and writes nothing for an archive the
// engine would refuse or a member that would land outside its folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/archive/archive_format.h"
#include "platform/child_process.h"
#include "support/disk_bytes.h"
#include "support/little_endian.h"
#include "support/temp_folder.h"
#include "tools/archive/archive_writer.h"
#include "tools/dds/dds_fixture.h"
#include "tools/save/save_stream_writer.h"
#include "tools/texanim/texanim_writer.h"
#include "tools/texture/texr_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// What one run of a tool left behind. The exit code starts at -1, so a run that never started or
// never finished matches none of the codes 0, 1 and 2 that the tests expect, and its texts stay
// empty.
struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

std::string Tool(const std::string& name) { return std::string(QV_TEST_BINARY_DIR) + "/bin/" + name; }

// Runs one tool to its end and hands back its exit code and both output streams. The streams go to
// files in a temporary folder of their own, not the test's, so a test that lists its folder
// exactly, as HostileNamesWriteNothing does, finds no stray files there.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args) {
    TempFolder streams;
    ChildProcess::Options options;
    // The program path takes the first place in the argument list, and the caller's arguments
    // follow in their order.
    options.args = {Tool(tool)};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.stdoutFile = streams.Disk("out");
    options.stderrFile = streams.Disk("err");
    // Declared after the stream folder, so it is destroyed before it.
    ChildProcess child;
    ToolRun run;
    // Wait is reached only if Start succeeded, and a tool that hangs is given up after 60 seconds.
    // The function returns a value, which rules out the ASSERT macros, so the failure is recorded
    // by hand and the empty run goes back to the caller.
    if (!child.Start(options) || !child.Wait(60s)) {
        ADD_FAILURE() << tool << " did not run";
        return run;
    }
    run.code = child.ExitCode();
    // Reading must come after the successful Wait: before the tool has ended, the files could hold
    // only part of its output.
    run.out = ReadDiskText(streams.Disk("out"));
    run.err = ReadDiskText(streams.Disk("err"));
    return run;
}

// Every regular file below a folder: relative path ('/') to its bytes.
std::map<std::string, Bytes> FolderFiles(const std::string& folder) {
    // The map sorts by path, so two folders compare equal whatever order the file system lists
    // them in. Empty folders leave no trace in it, so a comparison says nothing about them. A
    // folder that does not exist makes the iterator throw, which gtest reports as a failure.
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).generic_string()] = test_bytes::ReadDisk(entry.path().string());
        }
    }
    return files;
}

// Runs a table of command lines and checks only the exit code and the two streams. The test
// creates none of the files it names, so exit 2 instead of 1 shows that the command line itself
// was refused, before the work on a file could fail.
TEST(ToolCommandLine, HelpGoesToStandardOutputAndMisuseToStandardError) {
    enum Expect { kHelp, kMisuse };
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        // Help wins wherever it stands on the line: after complete arguments, as in the qvarpack
        // row, and after incomplete ones, as in the qvlibc row that names a library but no
        // members.
        Expect expect;
    };
    // Several rows sit just past a limit. For --skips these are two and four values where three
    // are needed, and 256 and -1, which do not fit a byte; the value 255 is accepted further down,
    // in the test that wraps a DDS image.
    const Case cases[] = {
        {"qvarpack", {"-h"}, kHelp},
        {"qvarpack", {"--help"}, kHelp},
        {"qvarpack", {"a.qvar", "folder", "--help"}, kHelp},
        {"qvarpack", {"--no-such-option"}, kMisuse},
        {"qvarpack", {}, kMisuse},
        {"qvarpack", {"a.qvar"}, kMisuse},
        {"qvarpack", {"--level", "12", "a.qvar", "folder"}, kMisuse},
        {"qvarpack", {"a.qvar", "folder", "--id"}, kMisuse},
        {"qvarpack", {"--list"}, kMisuse},
        {"qvarpack", {"--list", "a.qvar", "b.qvar"}, kMisuse},
        {"qvarpack", {"--extract", "a.qvar"}, kMisuse},
        {"qvarpack", {"--extract", "a.qvar", "out", "-z"}, kMisuse},
        {"qvarpack", {"--list", "a.qvar", "--extract", "out"}, kMisuse},
        {"qvmodelc", {"-h"}, kHelp},
        {"qvmodelc", {"--help"}, kHelp},
        {"qvmodelc", {"--no-such-option"}, kMisuse},
        {"qvmodelc", {}, kMisuse},
        {"qvmodelc", {"only.qvmodel"}, kMisuse},
        {"qvmodelc", {"-x", "a.qvmodel", "b.Model00p"}, kMisuse},
        {"qvworldc", {"-h"}, kHelp},
        {"qvworldc", {"--help"}, kHelp},
        {"qvworldc", {"--no-such-option"}, kMisuse},
        {"qvworldc", {}, kMisuse},
        {"qvworldc", {"--check"}, kMisuse},
        {"qvworldc", {"a.qvworld", "b", "c", "d", "e"}, kMisuse},
        {"qvsave", {"-h"}, kHelp},
        {"qvsave", {}, kMisuse},
        {"qvsave", {"--dump"}, kMisuse},
        {"qvsave", {"--dump", "a.sav", "b.sav"}, kMisuse},
        {"qvmatc", {"-h"}, kHelp},
        {"qvmatc", {"a.qvmat", "b.Mat00", "--help"}, kHelp},
        {"qvmatc", {}, kMisuse},
        {"qvmatc", {"a.qvmat"}, kMisuse},
        {"qvmatc", {"--check"}, kMisuse},
        {"qvmatc", {"--check", "a.Mat00", "b"}, kMisuse},
        {"qvmatc", {"-x", "a.qvmat"}, kMisuse},
        {"qvlibc", {"-h"}, kHelp},
        {"qvlibc", {"--materials", "out.MatLib00p", "--help"}, kHelp},
        {"qvlibc", {}, kMisuse},
        {"qvlibc", {"--materials"}, kMisuse},
        {"qvlibc", {"--shaders"}, kMisuse},
        {"qvlibc", {"--materials", "out.MatLib00p", "wall.Mat00"}, kMisuse},
        {"qvlibc", {"--materials", "out.MatLib00p", "=wall.Mat00"}, kMisuse},
        {"qvlibc", {"--materials", "out.MatLib00p", "--anims"}, kMisuse},
        {"qvlibc", {"--shaders", "out.ShaderLib00p", "a.fxo"}, kMisuse},
        {"qvlibc", {"--check"}, kMisuse},
        {"qvlibc", {"--check", "a", "b"}, kMisuse},
        {"qvlibc", {"--pack", "a"}, kMisuse},
        {"qvtexc", {"-h"}, kHelp},
        {"qvtexc", {"a.dds", "b.dds", "--skips", "1,1,1", "--help"}, kHelp},
        {"qvtexc", {}, kMisuse},
        {"qvtexc", {"a.dds"}, kMisuse},
        {"qvtexc", {"a.dds", "b.dds", "c.dds"}, kMisuse},
        {"qvtexc", {"--check"}, kMisuse},
        {"qvtexc", {"--check", "a.dds", "b"}, kMisuse},
        {"qvtexc", {"a.dds", "b.dds", "--skips"}, kMisuse},
        {"qvtexc", {"a.dds", "b.dds", "--skips", "1,2"}, kMisuse},
        {"qvtexc", {"a.dds", "b.dds", "--skips", "1,2,3,4"}, kMisuse},
        {"qvtexc", {"a.dds", "b.dds", "--skips", "1,256,0"}, kMisuse},
        {"qvtexc", {"a.dds", "b.dds", "--skips", "1,-1,0"}, kMisuse},
        {"qvtexc", {"a.dds", "b.dds", "--spare", "x"}, kMisuse},
        {"qvtexc", {"-x", "a.dds", "b.dds"}, kMisuse},
        {"qvtexc", {"a.dds", "b.dds", "--format"}, kMisuse},
        {"qvtexc", {"a.dds", "b.dds", "--format", "dxt2"}, kMisuse},
        {"qvtexanim", {"-h"}, kHelp},
        {"qvtexanim", {"10", "a.TxAnm00", "t.dds", "--help"}, kHelp},
        {"qvtexanim", {}, kMisuse},
        {"qvtexanim", {"10", "a.TxAnm00"}, kMisuse},
        {"qvtexanim", {"ten", "a.TxAnm00", "t.dds"}, kMisuse},
        {"qvtexanim", {"-1", "a.TxAnm00", "t.dds"}, kMisuse},
        {"qvtexanim", {"10", "a.TxAnm00", ""}, kMisuse},
    };
    for (const Case& c : cases) {
        // The command line is rebuilt as text only for the failure messages; the tool gets the
        // arguments as a list, so an empty argument such as the last row's stays an argument.
        std::string line = c.tool;
        for (const std::string& arg : c.args) line += " " + arg;
        const ToolRun run = RunTool(c.tool, c.args);
        const std::string usage = std::string("usage: ") + c.tool;
        if (c.expect == kHelp) {
            EXPECT_EQ(run.code, 0) << line;
            // A search backwards from position 0 can match only at position 0, so this asks
            // whether the output starts with the usage line. Anything printed before it gives npos
            // and fails.
            EXPECT_EQ(run.out.rfind(usage, 0), 0u) << line << "\n" << run.out;
            // The help must go on for more than 100 characters after the tool's name. For qvsave
            // the prefix "usage: qvsave" is 13 characters long, so at least 114 are needed.
            EXPECT_GT(run.out.size(), usage.size() + 100) << line << ": no description";
            EXPECT_EQ(run.err, "") << line;
        } else {
            // Exit 2 is kept for a wrong command line. Work that fails on a proper one, such as an
            // unreadable input, ends with 1 in the tests below, so a script can tell the two
            // apart.
            EXPECT_EQ(run.code, 2) << line;
            EXPECT_EQ(run.out, "") << line;
            // The complaint comes first, opened by the tool's name and a colon; the usage text may
            // stand anywhere after it.
            EXPECT_EQ(run.err.rfind(std::string(c.tool) + ": ", 0), 0u) << line << "\n" << run.err;
            EXPECT_NE(run.err.find(usage), std::string::npos) << line << "\n" << run.err;
        }
    }
}

// The first frame comes back as the third, so a tool that dropped duplicates or sorted the names
// would fail. The expected bytes come from texanim_Write itself: the test covers how the tool
// passes on its arguments, not whether the format is right.
TEST(TextureAnimTool, WritesTheFramesInOrderAtTheRate) {
    TempFolder folder;
    const std::string out = folder.Disk("water.TxAnm00");
    const ToolRun run = RunTool("qvtexanim", {"12", out, "textures\\w0.dds", "textures\\w1.dds", "textures\\w0.dds"});
    ASSERT_EQ(run.code, 0) << run.err;
    TexAnimFile expected;
    expected.frameRate = 12;
    expected.frames = {"textures\\w0.dds", "textures\\w1.dds", "textures\\w0.dds"};
    EXPECT_EQ(test_bytes::ReadDisk(out), texanim_Write(expected));
    // The arguments are well formed and only the target folder is absent, so this must end with 1
    // and not with 2.
    const ToolRun failed = RunTool("qvtexanim", {"1", folder.Disk("no/such/folder.TxAnm00"), "t.dds"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_NE(failed.err.find("qvtexanim: cannot write"), std::string::npos) << failed.err;
}

// Ties the help texts to the source languages: a command listed here must be named in its
// compiler's help. Whoever renames a command or its placeholder has to change this table too. The
// spaces around "shadow" make the match ask for the word set apart in a column, not for a mention
// inside a sentence.
TEST(ToolCommandLine, CompilersDescribeTheirSourceFormats) {
    const struct {
        const char* tool;
        std::vector<const char*> commands;
    } cases[] = {
        {"qvmodelc", {"node <name>", "anim <name>", "physnode <node>", "constraint <kind>", "lod <switch distance>",
                      "renderpiece <material slot>", "renderbox <node>", "  shadow  "}},
        {"qvworldc", {"model <name>", "material <name>", "box <min point>", "blocker <point>", "sectors <min point>",
                      "shadow <level>"}},
        {"qvmatc", {"effect NAME", "texture NAME [FILE]", "float3 NAME", "float4 NAME", "int NAME", "bool NAME"}},
        {"qvlibc", {"NAME=FILE", "--anims FILE", "effect NAME", "NAME RATE FRAME..."}},
    };
    for (const auto& c : cases) {
        // The exit code is left unchecked here because the first test already runs these four
        // tools with --help.
        const ToolRun run = RunTool(c.tool, {"--help"});
        for (const char* command : c.commands) EXPECT_NE(run.out.find(command), std::string::npos) << c.tool << ": " << command;
    }
}

// A source compiles into a file that the engine's reader gives back with the
// same parameters; --check prints them in the source's own form, so its
// output compiles again to the same bytes.
TEST(MaterialCompiler, ASourceReadsBackWithTheSameParameters) {
    TempFolder folder;
    // The source mixes the forms the compiler takes: a comment line, bare parameter names, quoted
    // file names, a texture without a file and a negative integer.
    const std::string source =
        "# a wall\n"
        "effect \"effects\\lit.fx\"\n"
        "texture tDiffuse \"textures\\wall.dds\"\n"
        "texture tNone\n"
        "float3 vTint 1 0.5 0.25\n"
        "float4 vColour 0.1 0.2 0.3 0.4\n"
        "int iCount -7\n"
        "float fShine 8\n"
        "bool bLit 1\n";
    test_bytes::WriteDisk(folder.Disk("wall.qvmat"), Bytes(source.begin(), source.end()));
    const ToolRun compiled = RunTool("qvmatc", {folder.Disk("wall.qvmat"), folder.Disk("wall.Mat00")});
    ASSERT_EQ(compiled.code, 0) << compiled.err;
    const ToolRun checked = RunTool("qvmatc", {"--check", folder.Disk("wall.Mat00")});
    ASSERT_EQ(checked.code, 0) << checked.err;
    // The printed form quotes the names and drops the comment. Numbers that a float holds exactly
    // stay short, like 0.25, while 0.1 becomes 0.100000001: nine significant digits are enough to
    // read the same float back.
    EXPECT_EQ(checked.out,
              "effect \"effects\\lit.fx\"\n"
              "texture \"tDiffuse\" \"textures\\wall.dds\"\n"
              "texture \"tNone\"\n"
              "float3 \"vTint\" 1 0.5 0.25\n"
              "float4 \"vColour\" 0.100000001 0.200000003 0.300000012 0.400000006\n"
              "int \"iCount\" -7\n"
              "float \"fShine\" 8\n"
              "bool \"bLit\" 1\n");
    // The printed text goes back in as a source. Were a digit too few printed, 0.1 would come back
    // as a neighbouring float and the byte comparison below would fail.
    test_bytes::WriteDisk(folder.Disk("again.qvmat"), Bytes(checked.out.begin(), checked.out.end()));
    ASSERT_EQ(RunTool("qvmatc", {folder.Disk("again.qvmat"), folder.Disk("again.Mat00")}).code, 0);
    EXPECT_EQ(test_bytes::ReadDisk(folder.Disk("again.Mat00")), test_bytes::ReadDisk(folder.Disk("wall.Mat00")));
}

// Materials from a material file and from a source, texture animations from
// a list, effects from files: --check lists every record as the engine reads
// it, sorted by name.
TEST(LibraryTool, PacksBothKindsOfLibraryAndListsThem) {
    TempFolder folder;
    // This material goes into the library straight from its source, while the plain one is
    // compiled first, so one run takes in both kinds of input.
    const std::string wall = "effect \"effects\\lit.fx\"\nfloat fShine 8\ntexture tDiffuse t.dds\n";
    test_bytes::WriteDisk(folder.Disk("wall.qvmat"), Bytes(wall.begin(), wall.end()));
    const std::string plain = "effect plain.fx\nfloat3 vTint 1 2 3\n";
    test_bytes::WriteDisk(folder.Disk("plain.qvmat"), Bytes(plain.begin(), plain.end()));
    ASSERT_EQ(RunTool("qvmatc", {folder.Disk("plain.qvmat"), folder.Disk("plain.Mat00")}).code, 0);
    // The list covers a comment, a quoted and a bare name, one and two frames, and a rate of 0,
    // which is accepted. The fire animation is listed second here but must come out first.
    const std::string anims = "# animations\n\"textures\\water.TxAnm00\" 12 w0.dds w1.dds\nfire.TxAnm00 0 f.dds\n";
    test_bytes::WriteDisk(folder.Disk("anims.txt"), Bytes(anims.begin(), anims.end()));
    // The --anims option stands between two materials, so it must take just the one argument after
    // it and leave the next NAME=FILE pair to be read as a material.
    const ToolRun packed = RunTool("qvlibc", {"--materials", folder.Disk("lib.MatLib00p"),
                                              "materials\\wall.Mat00=" + folder.Disk("wall.qvmat"), "--anims",
                                              folder.Disk("anims.txt"), "Plain.Mat00=" + folder.Disk("plain.Mat00")});
    ASSERT_EQ(packed.code, 0) << packed.err;
    const ToolRun listed = RunTool("qvlibc", {"--check", folder.Disk("lib.MatLib00p")});
    ASSERT_EQ(listed.code, 0) << listed.err;
    // In this order "materials" comes before "Plain", which fits a comparison that ignores case;
    // by plain byte values the capital P would come first. The parameters inside a material keep
    // the order of their source.
    EXPECT_EQ(listed.out,
              "material \"materials\\wall.Mat00\"\n"
              "effect \"effects\\lit.fx\"\n"
              "float \"fShine\" 8\n"
              "texture \"tDiffuse\" \"t.dds\"\n"
              "material \"Plain.Mat00\"\n"
              "effect \"plain.fx\"\n"
              "float3 \"vTint\" 1 2 3\n"
              "anim \"fire.TxAnm00\" 0 \"f.dds\"\n"
              "anim \"textures\\water.TxAnm00\" 12 \"w0.dds\" \"w1.dds\"\n");

    // Three arbitrary bytes do for an effect: the expected results show that the packer does not
    // look into them. Both entries use the same file, since only names have to differ.
    test_bytes::WriteDisk(folder.Disk("a.fxo"), Bytes{1, 2, 3});
    const ToolRun shaders = RunTool("qvlibc", {"--shaders", folder.Disk("fx.ShaderLib00p"),
                                               "shaders\\a.fx=" + folder.Disk("a.fxo"), "b.fx=" + folder.Disk("a.fxo")});
    ASSERT_EQ(shaders.code, 0) << shaders.err;
    const ToolRun entries = RunTool("qvlibc", {"--check", folder.Disk("fx.ShaderLib00p")});
    ASSERT_EQ(entries.code, 0) << entries.err;
    // The shader entries are expected in the order of the command line, with b.fx second, and the
    // number after each name is the size of its file, here 3 bytes.
    EXPECT_EQ(entries.out, "shader \"shaders\\a.fx\" 3\nshader \"b.fx\" 3\n");
}

// Each row spoils one input and must end with exit 1, a telling message and no library on disk.
// The last part turns to --check, with a library one byte short and with a file that is no library
// at all.
TEST(LibraryTool, RefusesWhatTheEngineWouldNotReadAndWritesNothing) {
    TempFolder folder;
    const std::string good = "effect e.fx\n";
    test_bytes::WriteDisk(folder.Disk("good.qvmat"), Bytes(good.begin(), good.end()));
    // The fault is on the second line, where a word stands in place of the number, so the
    // complaint has to count lines from 1.
    const std::string bad = "effect e.fx\nfloat f x\n";
    test_bytes::WriteDisk(folder.Disk("bad.qvmat"), Bytes(bad.begin(), bad.end()));
    const std::string noFrames = "water.TxAnm00 12\n";
    test_bytes::WriteDisk(folder.Disk("anims.txt"), Bytes(noFrames.begin(), noFrames.end()));
    // The second row gives 'a' and then 'A': names that differ only in case count as the same
    // name, and the message quotes the later one.
    const struct {
        std::vector<std::string> args;
        const char* complaint;
    } cases[] = {
        {{"--materials", folder.Disk("out.MatLib00p"), "a=" + folder.Disk("bad.qvmat")}, "line 2"},
        {{"--materials", folder.Disk("out.MatLib00p"), "a=" + folder.Disk("good.qvmat"), "A=" + folder.Disk("good.qvmat")},
         "the name 'A' is given twice"},
        {{"--materials", folder.Disk("out.MatLib00p"), "--anims", folder.Disk("anims.txt")}, "has no frames"},
        {{"--materials", folder.Disk("out.MatLib00p"), "a=" + folder.Disk("absent.qvmat")}, "cannot read it"},
    };
    // The rows share one folder and one output name, so a library left behind by one row would
    // also fail the rows after it.
    for (const auto& c : cases) {
        const ToolRun run = RunTool("qvlibc", c.args);
        EXPECT_EQ(run.code, 1) << c.complaint;
        EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(folder.Disk("out.MatLib00p"))) << c.complaint;
    }
    // A library cut short is refused by --check with the engine's reason.
    ASSERT_EQ(RunTool("qvlibc", {"--materials", folder.Disk("lib.MatLib00p"), "a=" + folder.Disk("good.qvmat")}).code, 0);
    Bytes bytes = test_bytes::ReadDisk(folder.Disk("lib.MatLib00p"));
    // Taking off only the last byte leaves the start of the file as it was, so the refusal has to
    // come from comparing the counts with the size of the file.
    bytes.resize(bytes.size() - 1);
    test_bytes::WriteDisk(folder.Disk("cut.MatLib00p"), bytes);
    const ToolRun cut = RunTool("qvlibc", {"--check", folder.Disk("cut.MatLib00p")});
    EXPECT_EQ(cut.code, 1);
    EXPECT_NE(cut.err.find("the engine refuses the material library: the counts need more bytes than the file holds"), std::string::npos)
        << cut.err;
    // A material source is neither kind of library, and --check must say so with exit 1 instead of
    // listing nothing and ending with 0.
    const ToolRun neither = RunTool("qvlibc", {"--check", folder.Disk("good.qvmat")});
    EXPECT_EQ(neither.code, 1);
}

// The rows cover a bad number, an unknown command, a second effect, a missing effect, a bool
// outside 0 and 1, a repeated parameter and an integer too large for 32 bits, which must be
// refused and not wrapped. The missing effect belongs to no line, so its message names none.
TEST(MaterialCompiler, ABadSourceNamesItsLineAndWritesNothing) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"effect a.fx\nfloat f one\n", "line 2"},
        {"effect a.fx\nshine f 1\n", "line 2: unknown command 'shine'"},
        {"effect a.fx\neffect b.fx\n", "line 2: the effect is given twice"},
        {"float f 1\n", "the source names no effect"},
        {"effect a.fx\nbool b 2\n", "line 2: a bool is 0 or 1"},
        {"effect a.fx\nint i 1\nint i 2\n", "line 3: the parameter 'i' is given twice"},
        {"effect a.fx\nint i 99999999999\n", "line 2"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each row keeps one row's files from touching the check that the next
        // row wrote nothing.
        TempFolder folder;
        // The length comes from strlen, so the zero that ends the literal does not get into the
        // file.
        test_bytes::WriteDisk(folder.Disk("bad.qvmat"), Bytes(c.source, c.source + std::strlen(c.source)));
        const ToolRun run = RunTool("qvmatc", {folder.Disk("bad.qvmat"), folder.Disk("bad.Mat00")});
        EXPECT_EQ(run.code, 1) << c.source;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.source << "\n" << run.err;
        EXPECT_FALSE(fs::exists(folder.Disk("bad.Mat00"))) << c.source;
    }
    TempFolder folder;
    // --check judges a file by its content: the name ends in .Mat00, and the eight bytes are still
    // refused with exit 1.
    test_bytes::WriteDisk(folder.Disk("not.Mat00"), Bytes{'Q', 'V', 'M', 'I', 2, 0, 0, 0});
    const ToolRun refused = RunTool("qvmatc", {"--check", folder.Disk("not.Mat00")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("is not a material the engine reads"), std::string::npos) << refused.err;
}

// Builds a square test image as DDS bytes. A fourCC of 0 asks for uncompressed texels of 32 bits
// laid out by the masks; any other value names a block format, and the bit count is then 0. The
// callers' 0x31545844 is the text "DXT1" read as a little-endian number, with 0x44 for the D in
// the lowest byte.
Bytes TextureDDS(std::uint32_t fourCC, DDSFixtureKind kind, std::uint32_t side, std::uint32_t levels) {
    // The masks run red, green, blue, alpha, the order in which --check prints them, whatever the
    // array's name suggests.
    const std::uint32_t argb[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    const DDSFixture fixture = dds_MakeFixture(fourCC, fourCC == 0 ? 32 : 0, argb, kind, side, side, 1, levels, 7);
    return dds_WriteFixture(fixture);
}

// The file is the writer's bytes exactly, and --check reads back what went in.
TEST(SaveTool, DumpsASaveAndNamesItsFirstFault) {
    TempFolder folder;
    SaveStreamWriter good;
    // Both streams state a count of one record. This one holds one, while the other writes two
    // after the same count, and that is the fault the dump must name. The block count follows the
    // number of records written.
    good.Head().U32(1).ObjectRecord({}).U32(0xFFFFFFFF).EmptyBlocks(1);
    SaveStreamWriter twoForOne;
    twoForOne.Head().U32(1).ObjectRecord({}).ObjectRecord({}).U32(0xFFFFFFFF).EmptyBlocks(2);
    test_bytes::WriteDisk(folder.Disk("good.sav"), good.Bytes());
    test_bytes::WriteDisk(folder.Disk("bad.sav"), twoForOne.Bytes());
    const ToolRun taken = RunTool("qvsave", {"--dump", folder.Disk("good.sav")});
    EXPECT_EQ(taken.code, 0) << taken.err;
    // The expected text depends on what SaveStreamWriter puts out: no class is passed to
    // ObjectRecord, so 'Crate' comes from its defaults. A change to the writer's head or defaults
    // can call for new text here.
    EXPECT_NE(taken.out.find("record 0 at 79: "), std::string::npos) << taken.out;
    EXPECT_NE(taken.out.find("class 'Crate'"), std::string::npos) << taken.out;
    EXPECT_NE(taken.out.find("check: the save would be taken"), std::string::npos) << taken.out;
    const ToolRun refused = RunTool("qvsave", {"--dump", folder.Disk("bad.sav")});
    EXPECT_EQ(refused.code, 1);
    // The verdict on a refused save belongs to the dump, so it is looked for on standard output
    // although the exit code is 1.
    EXPECT_NE(refused.out.find("check: QV_INVALIDFILE (more records than counted)"), std::string::npos) << refused.out;
}

// Wraps an image that already has its three levels and compares the result with texr_Write byte
// for byte, so the DDS data must pass through unchanged. Then --check has to report the skips and
// the spare value given on the command line, or 0 where the option was left out.
TEST(TextureTool, WrapsADDSImageAndChecksItAsTheEngineReadsIt) {
    const struct {
        std::uint32_t fourCC;
        DDSFixtureKind kind;
        std::vector<std::string> options;
        std::uint8_t skips[3];
        std::uint8_t spare;
        // Only the start of the output is compared, so a row can stop where the rest does not
        // matter; the DXT1 row ends before the device code's value. In the cube row the pitch is
        // four bytes a texel: 16 texels give 64, 8 give 32 and 4 give 16.
        const char* check;
    } cases[] = {
        {0x31545844u, DDSFixtureKind::Texture2D, {"--skips", "2,1,0"}, {2, 1, 0}, 0,
         "texr version 1\nskips 2 1 0\nspare 0\nimage 2d 16x16 faces 1 levels 3\nformat DXT1, device code "},
        {0, DDSFixtureKind::Cube, {"--spare", "9"}, {0, 0, 0}, 9,
         "texr version 1\nskips 0 0 0\nspare 9\nimage cube 16x16 faces 6 levels 3\n"
         "format 4 bytes, masks r 00FF0000 g 0000FF00 b 000000FF a FF000000, device code 21\n"
         "level 0 16x16 pitch 64\nlevel 1 8x8 pitch 32\nlevel 2 4x4 pitch 16\n"},
        {0x31545844u, DDSFixtureKind::Texture2D, {"--skips", "255,0,7", "--spare", "1"}, {255, 0, 7}, 1,
         "texr version 1\nskips 255 0 7\nspare 1\n"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const Bytes dds = TextureDDS(c.fourCC, c.kind, 16, 3);
        test_bytes::WriteDisk(folder.Disk("in.dds"), dds);
        std::vector<std::string> args = {folder.Disk("in.dds"), folder.Disk("out.dds")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun made = RunTool("qvtexc", args);
        ASSERT_EQ(made.code, 0) << made.err;
        // The version is left at its default, which --check prints as 1.
        TexrFile expected;
        std::memcpy(expected.skips, c.skips, 3);
        expected.spare = c.spare;
        expected.dds = dds;
        EXPECT_EQ(test_bytes::ReadDisk(folder.Disk("out.dds")), texr_Write(expected));
        const ToolRun checked = RunTool("qvtexc", {"--check", folder.Disk("out.dds")});
        ASSERT_EQ(checked.code, 0) << checked.err;
        EXPECT_EQ(checked.out.rfind(c.check, 0), 0u) << checked.out;
    }
}

// A chain to 1 x 1 (block formats stop at 4 x 4), in the format asked.
TEST(TextureTool, BuildsTheMipChainAndTheBlockFormatAsked) {
    // Halving 16 gives the sides 16, 8, 4, 2 and 1, hence five levels for plain texels. Block
    // formats end at 4, hence three. Without --mips the image keeps its single level even when
    // --format changes its texels, and a DXT1 input stays DXT1 when only --mips is given.
    const struct {
        std::uint32_t fourCC;
        DDSFixtureKind kind;
        std::vector<std::string> options;
        const char* check;
    } cases[] = {
        {0, DDSFixtureKind::Texture2D, {"--mips"},
         "image 2d 16x16 faces 1 levels 5\n"
         "format 4 bytes, masks r 00FF0000 g 0000FF00 b 000000FF a FF000000, device code 21\n"
         "level 0 16x16 pitch 64\nlevel 1 8x8 pitch 32\nlevel 2 4x4 pitch 16\nlevel 3 2x2 pitch 8\n"
         "level 4 1x1 pitch 4\n"},
        {0, DDSFixtureKind::Texture2D, {"--format", "dxt1"},
         "image 2d 16x16 faces 1 levels 1\nformat DXT1, device code "},
        {0, DDSFixtureKind::Texture2D, {"--mips", "--format", "dxt3"},
         "image 2d 16x16 faces 1 levels 3\nformat DXT3, device code "},
        {0x31545844u, DDSFixtureKind::Texture2D, {"--mips"},
         "image 2d 16x16 faces 1 levels 3\nformat DXT1, device code "},
        {0, DDSFixtureKind::Cube, {"--mips", "--format", "dxt5"},
         "image cube 16x16 faces 6 levels 3\nformat DXT5, device code "},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        // The input has a single level, so any further level in the result was made by the tool.
        test_bytes::WriteDisk(folder.Disk("in.dds"), TextureDDS(c.fourCC, c.kind, 16, 1));
        // The skips are set to unequal values to show that they survive when the image itself is
        // rebuilt.
        std::vector<std::string> args = {folder.Disk("in.dds"), folder.Disk("out.dds"), "--skips", "1,0,3"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun made = RunTool("qvtexc", args);
        ASSERT_EQ(made.code, 0) << made.err;
        const ToolRun checked = RunTool("qvtexc", {"--check", folder.Disk("out.dds")});
        ASSERT_EQ(checked.code, 0) << checked.err;
        // The skips are the same for all rows, so the lines they lead to are put in front of each
        // row's own text.
        const std::string head = "texr version 1\nskips 1 0 3\nspare 0\n";
        EXPECT_EQ(checked.out.rfind(head + c.check, 0), 0u) << c.check << "\n" << checked.out;
    }
    TempFolder folder;
    test_bytes::WriteDisk(folder.Disk("in.dds"), TextureDDS(0, DDSFixtureKind::Texture2D, 16, 1));
    ASSERT_EQ(RunTool("qvtexc", {folder.Disk("in.dds"), folder.Disk("out.dds"), "--mips"}).code, 0);
    const Bytes input = test_bytes::ReadDisk(folder.Disk("in.dds"));
    const Bytes output = test_bytes::ReadDisk(folder.Disk("out.dds"));
    // The top level keeps its texels.
    ASSERT_GE(output.size(), 12 + input.size());
    // The texture file puts 12 bytes before the DDS data, whose own header takes 128. The input
    // holds just the top level after its header, 16 x 16 x 4 = 1024 bytes. The DDS headers are not
    // compared, as the number of levels differs. The size check above keeps the comparison from
    // running past the output's end.
    EXPECT_TRUE(std::equal(input.begin() + 128, input.end(), output.begin() + 12 + 128));
}

// Rows with check false try to wrap the bytes, and rows with check true hand them to --check. The
// volume is a proper image that only --mips cannot handle, so its message differs from that of a
// damaged file.
TEST(TextureTool, RefusesWhatTheEngineWouldNotReadAndWritesNothing) {
    const Bytes dds = TextureDDS(0x31545844u, DDSFixtureKind::Texture2D, 16, 3);
    TexrFile texr;
    texr.dds = dds;
    // A wrapped texture serves both ways: whole, it must be refused as input, so a file cannot be
    // wrapped twice; cut at several places, it feeds --check.
    const Bytes wrapped = texr_Write(texr);
    TexrFile version2 = texr;
    version2.version = 2;
    const std::uint32_t argb[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    const Bytes volume = dds_WriteFixture(dds_MakeFixture(0, 32, argb, DDSFixtureKind::Volume, 8, 8, 4, 1, 3));
    // The cut lengths probe the 12-byte header. With 7 bytes the file is refused as no texture
    // file; with 11 it gets past that test and is refused for lacking an image, the same answer as
    // when only the last byte of the image is gone.
    const struct {
        bool check;
        Bytes input;
        const char* error;
    } cases[] = {
        {false, Bytes(dds.begin(), dds.end() - 1), "is not a DDS image the engine reads"},
        {false, wrapped, "is not a DDS image the engine reads"},
        {false, Bytes{}, "is not a DDS image the engine reads"},
        {false, volume, "--mips builds chains for 2D and cube images only"},
        {true, dds, "is not a texture file"},
        {true, texr_Write(version2), "is not a texture file"},
        {true, Bytes(wrapped.begin(), wrapped.begin() + 7), "is not a texture file"},
        {true, Bytes(wrapped.begin(), wrapped.begin() + 11), "holds no DDS image the engine reads"},
        {true, Bytes(wrapped.begin(), wrapped.end() - 1), "holds no DDS image the engine reads"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        test_bytes::WriteDisk(folder.Disk("in.dds"), c.input);
        const ToolRun run = c.check ? RunTool("qvtexc", {"--check", folder.Disk("in.dds")})
                                    : RunTool("qvtexc", {folder.Disk("in.dds"), folder.Disk("out.dds"), "--mips"});
        EXPECT_EQ(run.code, 1) << c.error;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // A refused file must print nothing on standard output, so no half of a report can be
        // taken for a good one.
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(fs::exists(folder.Disk("out.dds"))) << c.error;
    }
    TempFolder folder;
    // An absent input is told apart from a damaged one by its message, and it too leaves no output
    // file.
    const ToolRun missing = RunTool("qvtexc", {folder.Disk("none.dds"), folder.Disk("out.dds")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(folder.Disk("out.dds")));
}

// The texels of a generated pattern's first level (every face of a cube),
// read back from the texture file the tool wrote.
std::vector<std::uint32_t> PatternTexels(const std::string& source, std::uint32_t texels) {
    // The tool runs without --mips, so the six faces of a cube follow one another with no smaller
    // levels between them and can be read in one stretch.
    TempFolder folder;
    test_bytes::WriteDisk(folder.Disk("in.qvtex"), Bytes(source.begin(), source.end()));
    const ToolRun made = RunTool("qvtexc", {folder.Disk("in.qvtex"), folder.Disk("out.dds")});
    EXPECT_EQ(made.code, 0) << source << made.err;
    const Bytes file = test_bytes::ReadDisk(folder.Disk("out.dds"));
    constexpr std::size_t kHeaders = 12 + 128;  // texture file, then DDS
    std::vector<std::uint32_t> out(texels);
    // Checked before the copy, which would otherwise read past the end of a short file. The empty
    // result matches none of the expected texel lists, so the caller's comparison fails too.
    if (file.size() < kHeaders + 4 * std::size_t{texels}) return {};
    // The bytes are copied straight into 32-bit numbers, so on a little-endian machine a texel
    // stored as blue, green, red, alpha reads as 0xAARRGGBB, the same form as the colours in the
    // pattern source.
    std::memcpy(out.data(), file.data() + kHeaders, 4 * std::size_t{texels});
    return out;
}

// Small images make the rules visible. The ramp's middle lies halfway between 0 and 255, at 127.5,
// and is rounded up to 0x80. A ramp one texel wide runs downwards. The 4 x 2 checker with cells of
// 2 has two equal rows, as both lie in the same row of cells. The frame's first colour fills the
// inside and its second the border.
TEST(TextureTool, GeneratesTheNamedPatterns) {
    const struct {
        const char* source;
        std::vector<std::uint32_t> texels;
    } cases[] = {
        {"solid 2 1 FF102030", {0xFF102030u, 0xFF102030u}},
        {"# a comment\n\nramp 3 1 FF000000 FFFFFFFF  # and another", {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu}},
        {"ramp 1 3 00FF0000 FF0000FF", {0x00FF0000u, 0x80800080u, 0xFF0000FFu}},
        {"checker 4 2 2 FF0000FF ffff0000",
         {0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u}},
        {"frame 3 3 FFFFFFFF FF000000",
         {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFF000000u,
          0xFF000000u}},
        // One texel a face: each face's axis, halved and biased (+X, -X, +Y, -Y, +Z, -Z).
        {"normalize-cube 1",
         {0xFFFF8080u, 0xFF008080u, 0xFF80FF80u, 0xFF800080u, 0xFF8080FFu, 0xFF808000u}},
    };
    for (const auto& c : cases) {
        // The number of texels to read is taken from the row's own list; data after that is not
        // looked at.
        EXPECT_EQ(PatternTexels(c.source, static_cast<std::uint32_t>(c.texels.size())), c.texels) << c.source;
    }
    // Rows run from the top: the top-left texel of +Z looks left and up.
    const std::vector<std::uint32_t> cube = PatternTexels("normalize-cube 2", 4 * 6);
    ASSERT_EQ(cube.size(), 24u);
    // An edge of 2 gives four texels a face, and +Z is the fifth face, so its first texel is
    // number 4 x 4 = 16.
    const std::uint32_t topLeft = cube[4 * 4];
    // Red, green and blue hold x, y and z with 0x80 for zero. Left means x below that, up means y
    // above it, and the face's own direction puts z above it as well. A face stored upside down
    // would fail on green.
    EXPECT_LT((topLeft >> 16) & 0xFF, 0x80u) << std::hex << topLeft;
    EXPECT_GT((topLeft >> 8) & 0xFF, 0x80u) << std::hex << topLeft;
    EXPECT_GT(topLeft & 0xFF, 0x80u) << std::hex << topLeft;

    TempFolder folder;
    // The source ends without a newline and must still be read. An edge of 8 gives the levels 8,
    // 4, 2 and 1, the four that --check reports.
    test_bytes::WriteDisk(folder.Disk("in.qvtex"), Bytes{'n', 'o', 'r', 'm', 'a', 'l', 'i', 'z', 'e', '-', 'c', 'u', 'b', 'e', ' ', '8'});
    ASSERT_EQ(RunTool("qvtexc", {folder.Disk("in.qvtex"), folder.Disk("out.dds"), "--mips"}).code, 0);
    const ToolRun checked = RunTool("qvtexc", {"--check", folder.Disk("out.dds")});
    EXPECT_EQ(checked.out.rfind("texr version 1\nskips 0 0 0\nspare 0\nimage cube 8x8 faces 6 levels 4\n", 0), 0u)
        << checked.out;
}

// The sizes 0 and 4097 lie just outside the range of 1 to 4096, and the message quotes the value
// as it was written. Too few or too many arguments bring up the pattern's form instead, and a
// colour fails both with seven digits and with a letter that is no hex digit.
TEST(TextureTool, RefusesABadPatternAndWritesNothing) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"# nothing\n", "no pattern named"},
        {"stripes 2 2 FF000000", "unknown pattern 'stripes'"},
        {"solid 2 2", "expected: solid W H COLOUR"},
        {"solid 2 2 FF000000 FF000000", "expected: solid W H COLOUR"},
        {"solid 0 2 FF000000", "a side must be 1 to 4096 texels: '0'"},
        {"solid 4097 2 FF000000", "a side must be 1 to 4096 texels: '4097'"},
        {"solid 2 -2 FF000000", "a side must be 1 to 4096 texels: '-2'"},
        {"solid 2 2 FF00000", "a colour is eight hex digits: 'FF00000'"},
        {"ramp 2 2 FF000000 XX000000", "a colour is eight hex digits: 'XX000000'"},
        {"checker 2 2 0 FF000000 FFFFFFFF", "a cell must be 1 to 4096 texels: '0'"},
        {"normalize-cube 8 8", "expected: normalize-cube EDGE"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        test_bytes::WriteDisk(folder.Disk("in.qvtex"), Bytes(c.source, c.source + std::strlen(c.source)));
        const ToolRun run = RunTool("qvtexc", {folder.Disk("in.qvtex"), folder.Disk("out.dds")});
        EXPECT_EQ(run.code, 1) << c.source;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.source << ": " << run.err;
        EXPECT_FALSE(fs::exists(folder.Disk("out.dds"))) << c.source;
    }
}

// Packs a small tree and extracts it again. The tree holds an empty file, folders two levels deep,
// names with capitals, a .dds file to match --store-ext and a file of one repeated byte, so the
// members differ in the ways that matter to packing.
TEST(ArchiveExtract, GivesBackEveryPackedFile) {
    TempFolder folder;
    folder.MakeFolder("source/Textures/Walls");
    folder.MakeFolder("source/sounds");
    test_bytes::WriteDisk(folder.Disk("source/readme.txt"), Bytes{'h', 'i'});
    test_bytes::WriteDisk(folder.Disk("source/empty.dat"), {});
    test_bytes::WriteDisk(folder.Disk("source/Textures/Walls/Stone.dds"), test_bytes::Pattern(70000, 3));
    // The round brackets matter: they make 50000 bytes of value 7, where braces would ask for a
    // list of two values.
    test_bytes::WriteDisk(folder.Disk("source/sounds/step.wav"), Bytes(50000, 7));
    const ToolRun pack = RunTool("qvarpack", {"-z", "--store-ext", "dds", folder.Disk("packed.qvar"), folder.Disk("source")});
    ASSERT_EQ(pack.code, 0) << pack.err;

    // Neither "out" nor "below" exists yet, so the tool has to make the whole path to the target
    // folder.
    const ToolRun extract = RunTool("qvarpack", {"--extract", folder.Disk("packed.qvar"), folder.Disk("out/below")});
    ASSERT_EQ(extract.code, 0) << extract.err;
    EXPECT_EQ(extract.err, "");
    EXPECT_NE(extract.out.find("4 members"), std::string::npos) << extract.out;
    // Comparing the maps checks names, capitals and contents at once, and it also fails on a file
    // too many.
    EXPECT_EQ(FolderFiles(folder.Disk("out/below")), FolderFiles(folder.Disk("source")));

    // A second extraction would overwrite: refused, the first left as it was.
    const ToolRun again = RunTool("qvarpack", {"--extract", folder.Disk("packed.qvar"), folder.Disk("out/below")});
    EXPECT_EQ(again.code, 1);
    // Besides the message, the files are compared once more afterwards, as a tool that complained
    // only after overwriting something would still have done harm.
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    EXPECT_EQ(FolderFiles(folder.Disk("out/below")), FolderFiles(folder.Disk("source")));
}

// The sample archive holds what the build staged for it, compressed.
TEST(ArchiveExtract, TheSampleArchiveComesOutAsItWasStaged) {
    const std::string staging = std::string(QV_TEST_BINARY_DIR) + "/content/archive_staging";
    // Checked first, so that a build without the staging folder fails with a clear message and not
    // with an exception from the folder walk.
    ASSERT_TRUE(fs::is_directory(staging));
    TempFolder folder;
    const ToolRun run = RunTool("qvarpack", {"--extract", SampleArchive(), folder.Disk("sample")});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::map<std::string, Bytes> staged = FolderFiles(staging);
    // Without a lower bound, an empty staging folder and an empty archive would agree and the test
    // would pass without showing anything.
    EXPECT_GT(staged.size(), 5u);
    EXPECT_EQ(FolderFiles(folder.Disk("sample")), staged);
}

// Where the tables of a packed archive lie, and where a name is stored.
std::size_t FileTable(const Bytes& b) { return kArchiveHeaderSize + le_GetU32(b, 8); }
// Finds where a name is stored by trying each byte between the header and the file table. Names
// end with a zero, which strcmp relies on. The search can also hit the tail of a longer name, so
// "txt" would be found inside "cd.txt"; pass whole names that are not the end of another.
std::size_t NameAt(const Bytes& b, const char* name) {
    for (std::size_t at = kArchiveHeaderSize; at < FileTable(b); ++at) {
        if (std::strcmp(reinterpret_cast<const char*>(b.data() + at), name) == 0) return at;
    }
    // The result 0 points into the archive's header, so a damage function would then spoil the
    // wrong bytes; the recorded failure tells that the row proves nothing.
    ADD_FAILURE() << name;
    return 0;
}

// Starts from a good archive, spoils one thing in its bytes and expects the extraction to stop
// before it has made even the target folder. The damage is done to the bytes because the point is
// what the extractor does with such an archive, however it came about.
TEST(ArchiveExtract, HostileNamesWriteNothing) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // Each change overwrites bytes in place, so the archive's length and the offsets into it stay
    // true. Writing two dots and a zero over "cd.txt" ends the name after the dots; "top.bin"
    // turns into "z:opbin". With other lengths, a row could be refused for a broken table and not
    // for its name.
    const Case cases[] = {
        {"a folder level '..'", [](Bytes& b) { std::memcpy(b.data() + NameAt(b, "ab"), "..", 2); }},
        {"a file named '..'", [](Bytes& b) { std::memcpy(b.data() + NameAt(b, "cd.txt"), "..\0", 3); }},
        {"an absolute folder", [](Bytes& b) { b[NameAt(b, "ab")] = '\\'; }},
        {"a slash inside a file name", [](Bytes& b) { b[NameAt(b, "cd.txt") + 2] = '/'; }},
        {"a drive-shaped folder", [](Bytes& b) { std::memcpy(b.data() + NameAt(b, "ab"), "C:", 2); }},
        {"a drive-shaped file in the root", [](Bytes& b) { std::memcpy(b.data() + NameAt(b, "top.bin"), "z:op", 4); }},
        {"a damaged table", [](Bytes& b) { le_PutU32(b, 16, 0xFFFFFFFFu); }},
    };
    // One member lies in a folder and one in the root, which gives the rows both a folder name and
    // a root file to spoil.
    CArchiveWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddMember("ab\\cd.txt", {'h', 'e', 'l', 'l', 'o'}, false, &error)) << error;
    ASSERT_TRUE(writer.AddMember("top.bin", test_bytes::Pattern(4000, 5), true, &error)) << error;
    Bytes sound;
    ASSERT_TRUE(writer.Build(&sound, &error)) << error;
    for (const Case& c : cases) {
        TempFolder folder;
        // Each row works on its own copy, so the damage does not add up from row to row.
        Bytes bytes = sound;
        c.damage(bytes);
        test_bytes::WriteDisk(folder.Disk("hostile.qvar"), bytes);
        const ToolRun run = RunTool("qvarpack", {"--extract", folder.Disk("hostile.qvar"), folder.Disk("out")});
        EXPECT_EQ(run.code, 1) << c.name;
        EXPECT_NE(run.err.find("nothing written"), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_FALSE(fs::exists(folder.Disk("out"))) << c.name;
        // The folder must hold the archive and nothing more, which also catches a file written
        // beside the target folder by a name that climbs out of it.
        EXPECT_EQ(FolderEntries(folder.Disk()), std::vector<std::string>{"hostile.qvar"}) << c.name;
    }
}

// A link below the folder could lead the members out of it.
TEST(ArchiveExtract, ALinkOnTheWayWritesNothing) {
    // The target folder exists beforehand and holds a link named like the first member's folder.
    // Following it would put cd.txt into "elsewhere".
    TempFolder folder;
    folder.MakeFolder("elsewhere");
    folder.MakeFolder("out");
    fs::create_directory_symlink(folder.Disk("elsewhere"), folder.Disk("out/ab"));
    CArchiveWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddMember("ab\\cd.txt", {'x'}, false, &error)) << error;
    // This member has a harmless path, yet it must not be written either: the last check finds
    // only the link in the target, so the refusal has to come before the first write.
    ASSERT_TRUE(writer.AddMember("first.txt", {'y'}, false, &error)) << error;
    ASSERT_TRUE(writer.WriteToFile(folder.Disk("links.qvar"), &error)) << error;
    const ToolRun run = RunTool("qvarpack", {"--extract", folder.Disk("links.qvar"), folder.Disk("out")});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("no folder of its own"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(folder.Disk("elsewhere")));
    EXPECT_EQ(FolderEntries(folder.Disk("out")), std::vector<std::string>{"ab"});
}

// The source written as <name>.qvworld and compiled into the world file
// and its client part beside it.
ToolRun CompileWorld(TempFolder& folder, const std::string& name, const std::string& source) {
    // The files go into the caller's folder under the given name, so a test can compile several
    // worlds side by side and then open or look for the results.
    test_bytes::WriteDisk(folder.Disk(name + ".qvworld"), Bytes(source.begin(), source.end()));
    return RunTool("qvworldc",
                   {folder.Disk(name + ".qvworld"), folder.Disk(name + ".World00p"), folder.Disk(name + ".WorldClient00p")});
}

// A compiled world's client part carries its render geometry: --check reads
// the render section on a recording device and counts what it holds; a cut
// section is refused.
TEST(WorldCompiler, TheClientPartsRenderSectionIsCheckedAsTheRendererReadsIt) {
    // The source has two models and three boxes, each box under a material of its own. The check
    // must report two render trees, the first marked as the main one, and three render objects.
    TempFolder folder;
    const std::string source =
        "model Main 1\n"
        "material materials\\floor.Mat00\n"
        "box -64 -8 -64 64 0 64\n"
        "material materials\\wall.Mat00\n"
        "box -64 0 -64 -56 32 64\n"
        "model Lift\n"
        "movable 0 4 0\n"
        "material materials\\lift.Mat00\n"
        "box -8 0 -8 8 8 8\n"
        "sectors -56 0 -64 64 32 64 0\n";
    const ToolRun compiled = CompileWorld(folder, "w", source);
    ASSERT_EQ(compiled.code, 0) << compiled.err;
    const ToolRun checked = RunTool("qvworldc", {"--check", folder.Disk("w.WorldClient00p")});
    ASSERT_EQ(checked.code, 0) << checked.err;
    EXPECT_NE(checked.out.find("render bsps: 2\n  bsp 0 (main): 2 nodes"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("  bsp 1: 1 nodes, 1 blocks\n"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("render objects: 3, "), std::string::npos) << checked.out;

    Bytes cut = test_bytes::ReadDisk(folder.Disk("w.WorldClient00p"));
    // Half the file is gone, yet --check must still end properly with exit 1 and a reason.
    cut.resize(cut.size() / 2);
    test_bytes::WriteDisk(folder.Disk("cut.WorldClient00p"), cut);
    const ToolRun refused = RunTool("qvworldc", {"--check", folder.Disk("cut.WorldClient00p")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("the render section is cut or damaged"), std::string::npos) << refused.err;
}

// Shadow brushes become shadow blocks the renderer reads; one that makes no
// closed volume is refused naming the file, the line and the open edge, and
// nothing is written.
TEST(WorldCompiler, ShadowBrushesAreCheckedAndAnOpenOneNamesItsEdge) {
    TempFolder folder;
    const std::string source =
        "model Main 1\n"
        "material materials\\floor.Mat00\n"
        "box -64 -8 -64 64 0 64\n"
        "shadow 1\n"
        "box -8 0 -8 8 16 8\n";
    const ToolRun compiled = CompileWorld(folder, "w", source);
    ASSERT_EQ(compiled.code, 0) << compiled.err;
    const ToolRun checked = RunTool("qvworldc", {"--check", folder.Disk("w.WorldClient00p")});
    ASSERT_EQ(checked.code, 0) << checked.err;
    // The two blocks are the floor's and the shadow box's, and only the second counts as shadow.
    EXPECT_NE(checked.out.find("    node 0: 2 blocks (1 shadow)"), std::string::npos) << checked.out;

    // The brush still falls under the "shadow 1" command. Its numbers form four groups of four
    // that point along x and y, both ways, and never along z, so the shape stays open at two ends.
    const std::string open = source + "brush 1 0 0 1 -1 0 0 1 0 1 0 1 0 -1 0 1\n";
    const ToolRun refused = CompileWorld(folder, "open", open);
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find(folder.Disk("open.qvworld") + ": line 6: the shadow brush is no closed mesh: edge ("),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("has no partner"), std::string::npos) << refused.err;
    // Both output files are checked, since a world consists of two parts and a refusal must not
    // leave one of them behind.
    EXPECT_FALSE(fs::exists(folder.Disk("open.World00p")));
    EXPECT_FALSE(fs::exists(folder.Disk("open.WorldClient00p")));
}

// The model's render pieces become its mesh; a LOD naming a render piece
// that is not given is refused with its line, and nothing is written.
TEST(ModelCompiler, LodsNameRenderPiecesThatExist) {
    TempFolder folder;
    const std::string good =
        "node root - 0 0 0 0 0 0 0 1\n"
        "piece body\n"
        "lod 0 0 0 0 0\n"
        "renderpiece 0 root\n"
        "renderbox root -1 -1 -1 1 1 1\n";
    test_bytes::WriteDisk(folder.Disk("good.qvmodel"), Bytes(good.begin(), good.end()));
    const ToolRun made = RunTool("qvmodelc", {folder.Disk("good.qvmodel"), folder.Disk("good.Model00p")});
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_TRUE(fs::exists(folder.Disk("good.Model00p")));
    const std::string bad = good + "lod 100 0 0 0 1\n";
    test_bytes::WriteDisk(folder.Disk("bad.qvmodel"), Bytes(bad.begin(), bad.end()));
    const ToolRun refused = RunTool("qvmodelc", {folder.Disk("bad.qvmodel"), folder.Disk("bad.Model00p")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("line 6: render piece 1 is not given (1 render pieces)"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(folder.Disk("bad.Model00p")));
}

}  // namespace
