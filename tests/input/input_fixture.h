// The input manager over the fake input system, with a main window handle
// to acquire for, and the few lookups the tests share.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "client/input/input_accessibility.h"
#include "client/input/input_mgr.h"
#include "client/input/input_settings.h"
#include "core/base/wide_text.h"
#include "core/startup/client_globals.h"
#include "platform/window/fake_input.h"

namespace input_test {

inline constexpr PlatformWindowHandle kWindow = 7;

// Type ids of the fake keyboard and mouse.
inline constexpr std::uint32_t KeyId(std::uint32_t scanCode) { return plat_InputTypeId(kInputTypePushButton, scanCode); }
inline constexpr std::uint32_t kMouseX = plat_InputTypeId(kInputTypeRelativeAxis, 0);
inline constexpr std::uint32_t kMouseY = plat_InputTypeId(kInputTypeRelativeAxis, 1);
inline constexpr std::uint32_t kMouseWheel = plat_InputTypeId(kInputTypeRelativeAxis, 2);
inline constexpr std::uint32_t MouseButtonId(std::uint32_t button) {
    return plat_InputTypeId(kInputTypePushButton, button);
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        sys_ClearClientGlobals();
        g_ClientGlobals.mainWindow = kWindow;
        input_ForgetAccessibilityKeys();
        cv::InputDebug = 0;
        cv::InputBuffer = 256;
        platform_.SetLog(&log_);
    }
    void TearDown() override {
        if (manager_) {
            manager_->Term();
            manager_->Destroy();
        }
        manager_ = nullptr;
        input_ForgetAccessibilityKeys();
        sys_ClearClientGlobals();
    }

    // Makes the manager and runs Init; its answer.
    bool Start() {
        manager_ = CreateInputMgr(&platform_);
        return manager_ && manager_->Init();
    }

    std::uint32_t Find(std::uint32_t device, const std::u16string& name) {
        std::uint32_t object = 0;
        EXPECT_EQ(manager_->FindObject(device, name.c_str(), &object), QV_OK) << WideToUtf8(name);
        return object;
    }

    // The value, or NaN when the manager does not give one.
    float Value(std::uint32_t device, std::uint32_t object) {
        float value = 0;
        if (manager_->GetObjectValue(device, object, &value) != QV_OK) return std::numeric_limits<float>::quiet_NaN();
        return value;
    }

    FakeInputBackend platform_;
    std::vector<std::string> log_;
    CInputMgr* manager_ = nullptr;
};

}  // namespace input_test
