// The cursor interface "IQVCursor.Default" (version 0): one static object,
// registered at start, working on the cursor backend start-up was given.
// The window procedure calls RefreshCursor whenever the application becomes
// active again.
#pragma once

#include <cstdint>

#include "platform/window/platform_cursor.h"
#include "qv_cursor.h"

// A loaded cursor: the game holds it until FreeCursor.
struct CursorHandle {
    PlatformCursorHandle cursor = 0;
};

class CQVCursor final : public IQVCursor {
public:
    const char* GetClassName() const override;
    QVResult SetCursorMode(std::uint32_t mode, bool force) override;
    QVResult GetCursorMode(std::uint32_t* mode) override;
    QVResult IsCursorModeAvailable(std::uint32_t mode) override;
    // QV_FILENOTFOUND when no tree holds the file; QV_ERROR for a file that
    // is damaged, cut short or unsupported, with nothing kept and any
    // temporary copy gone; QV_OUTOFMEMORY when the handle cannot be had.
    QVResult LoadCursorFromFile(const char* fileName, CursorHandle** out) override;
    QVResult FreeCursor(CursorHandle* cursor) override;
    QVResult SetCursor(CursorHandle* cursor) override;
    QVResult RefreshCursor() override;

    // Back to mode 0 (tests).
    void Reset() { mode_ = 0; }

private:
    // Mode 0 lowers the system's show counter until it is negative, mode 1
    // raises it until it is 0 or more; other modes leave it.
    void ApplyVisibility(std::uint32_t mode);

    std::uint32_t mode_ = 0;
};

// The registered object.
CQVCursor& cursor_GetCursor();
