// A client manager over a temporary content folder holding a test client
// module as "GameClient.dll" (and, when asked, the sample models), with the
// test's script registered before the module loads, so the script sees
// every call from the first.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "client/manager/client_mgr.h"
#include "core/startup/client_globals.h"
#include "core/startup/main_window.h"
#include "tests/client/client_test_support.h"
#include "tests/client/support/scripted_client.h"
#include "tests/support/game_call_record.h"

// The models the build compiles for the sample content.
inline std::string CompiledContent(const std::string& relative) {
    return std::string(QV_TEST_BINARY_DIR) + "/content/compiled/" + relative;
}

class ClientFixture : public ::testing::Test {
protected:
    // Models: the sample model and the engine's fallback model join the
    // content folder, where ModelExtraInit finds them.
    void SetUpClient(const char* module = "TestClient.dll", bool sampleModel = true, bool fallbackModel = true) {
        sys_ClearClientGlobals();
        sys_ResetQuitMessage();
        folder_.ContentFolder(module);
        if (sampleModel) CopyContent("models/sample.Model00p");
        if (fallbackModel) CopyContent("engine/default.Model00p");
        manager_ = CreateClientMgr();
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        if (manager_) {
            if (initialised_) manager_->Term();
            DeleteClientMgr(manager_);
        }
        sys_ClearClientGlobals();
        sys_ResetQuitMessage();
    }

    QVResult Init() {
        const char* files[] = {"autoexec.cfg", "display.cfg", "settings.cfg"};
        initialised_ = true;
        return manager_->Init(nullptr, 3, files);
    }
    void Term() {
        manager_->Term();
        initialised_ = false;
    }

    void CopyContent(const std::string& relative) const {
        const std::filesystem::path to = folder_.Disk("content/" + relative);
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(CompiledContent(relative), to);
    }

    // The module's record without the console prints, which come from
    // wherever the engine prints.
    std::vector<std::string> RecordedCalls() const {
        std::istringstream lines(records_.Client());
        std::vector<std::string> calls;
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("OnConsolePrint", 0) != 0) calls.push_back(line);
        }
        return calls;
    }

    WorkingFolder folder_;
    ScriptedClient script_;
    GameCallRecords records_;
    CClientMgr* manager_ = nullptr;
    bool initialised_ = false;
};
