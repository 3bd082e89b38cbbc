// "ShowFileAccess" is read by whichever thread opens a file, while the main
// thread's console may be setting it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/console/console_print.h"
#include "core/console/console_state.h"
#include "files/manager/file_mgr.h"
#include "files/manager/file_settings.h"
#include "files_test_util.h"

namespace {

// Atomic because the print hook runs on the loader thread when an open is traced, while the test's
// own thread reads the count.
std::atomic<int> g_accessLines{0};
void CountAccessLines(const char* text) {
    // A search from the end limited to position 0 matches only a prefix, so other console output
    // is not counted.
    if (std::string(text).rfind("File Access: Read Asset: ", 0) == 0) g_accessLines.fetch_add(1);
}

TEST(FileAccessSettingThreads, LoaderOpensFilesWhileTheConsoleSetsTheSetting) {
    TempFolder folder;
    const std::string archive = files_test::WriteArchive(folder, "a.qvar", {{"m.bin", files_test::Pattern(64, 1), false}});
    ASSERT_NE(GetFileMgr().AddTree(archive.c_str()), nullptr);
    const EngineVarRows rows = GetFileSettingRows();
    ASSERT_EQ(rows.count, 1u);
    // The state is given a pointer to this array, which must therefore outlive it up to con_Term.
    const ConsoleVarDecl decls[] = {rows.rows[0].decl};
    ConsoleState state;
    con_InitState(&state);
    state.varDecls = decls;
    state.varDeclCount = 1;
    ASSERT_TRUE(con_Init(&state));
    con_SetPrintHook(CountAccessLines);

    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::thread loader([&] {
        while (!stop.load()) {
            if (IInStream* stream = GetFileMgr().OpenFile("m.bin")) {
                stream->Release();
                opened.fetch_add(1);
            }
        }
    });
    // Runs at least 2000 changes and goes on until 100 files were opened, so the two threads
    // really overlap even if the loader starts late.
    for (int i = 0; i < 2000 || opened.load() < 100; ++i) {
        con_SetVarString(&state, "ShowFileAccess", i % 2 ? "0" : "1");
    }
    con_SetVarString(&state, "ShowFileAccess", "1");
    // An open already under way may have read the old setting. Of two further opens, the second
    // must have begun after the setting became 1, so at least one is traced.
    const int before = opened.load();
    while (opened.load() < before + 2) std::this_thread::yield();
    stop.store(true);
    // The loader must be finished before the hook, the console state and the mounted tree are
    // taken away.
    loader.join();

    EXPECT_GT(g_accessLines.load(), 0);
    con_SetPrintHook(nullptr);
    con_Term(&state);
    cv::ShowFileAccess = 0;
    GetFileMgr().Term();
}

}  // namespace
