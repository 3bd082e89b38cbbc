// The console window on a scripted renderer and keyboard: a 640 x 480
// screen, glyphs 8 wide and 16 high unless a test says otherwise, and a key
// that types whatever character the test gives it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console_print.h"
#include "core/console/console_settings.h"
#include "core/console/console_view.h"
#include "core/startup/main_window.h"
#include "platform/window/fake_window.h"
#include "qv_key_codes.h"
#include "support/fake_render_services.h"

// The view, the output and the settings are globals that outlast a test, so SetUp gives the
// settings known values and TearDown closes the view again. A test opens the view itself, after
// any change to the settings it wants in force.
class ConsoleViewTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kTypingKey = 0x41;

    void SetUp() override {
        render_.SetScreen(640, 480);
        cv::ConsoleBufferLen = 500;
        cv::ConsoleHistoryLen = 20;
        cv::ConsoleLeft = 0.0f;
        cv::ConsoleTop = 0.0f;
        cv::ConsoleRight = 1.0f;
        cv::ConsoleBottom = 0.5f;
        sys_SetWindowBackend(&window_);
        submitted().clear();
    }
    // The view must let go of the name source here, because the source may be a member of a
    // derived fixture that is about to be destroyed. The window backend goes last, once the view
    // is closed.
    void TearDown() override {
        view().Close(true);
        view().SetNameSource(nullptr);
        view().GetEdit().Clear();
        sys_SetWindowBackend(nullptr);
    }

    static CConsoleView& view() { return con_GetView(); }
    // Record is a plain function with no context argument, so the lines it collects sit in a
    // static list that SetUp empties.
    static std::vector<std::string>& submitted() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Record(const char* line) { submitted().push_back(line); }

    bool Open() { return view().Open(Record, nullptr); }
    void Press(std::uint32_t key, bool ctrl = false) {
        window_.SetKeyDown(QV_KEY_CONTROL, ctrl);
        view().HandleKey(key);
        window_.SetKeyDown(QV_KEY_CONTROL, false);
    }
    void Type(const std::string& text) {
        for (const char c : text) {
            // Going through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9
            // becomes 0x00E9, not 0xFFE9.
            window_.SetKeyChar(kTypingKey, static_cast<char16_t>(static_cast<unsigned char>(c)));
            Press(kTypingKey);
        }
    }
    void Enter(const std::string& text) {
        Type(text);
        Press(QV_KEY_RETURN);
    }
    std::string Line() const { return con_GetView().GetEdit().GetText(); }
    // The output's texts, newest first, empty lines left out.
    static std::vector<std::string> Texts() {
        CConsoleOutput& output = con_GetOutput();
        // The lock is held while the texts are copied, so the result stays usable after it is
        // released.
        CScopedLock lock(output.GetLock());
        std::vector<std::string> texts;
        for (const ConsoleLine* line : output.GetLines()) {
            if (line->text[0]) texts.push_back(line->text);
        }
        return texts;
    }

    FakeRenderServices render_;
    FakeWindowBackend window_;
};
