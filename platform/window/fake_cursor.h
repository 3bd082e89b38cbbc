// A scripted system cursor for tests: the show counter, the cursors made and
// destroyed, and the one set.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/window/cursor_show_counter.h"
#include "platform/window/platform_cursor.h"

class FakeCursorBackend final : public IPlatformCursor {
public:
    // Script.
    void FailCreate(bool fail) { failCreate_ = fail; }

    // What happened.
    std::int32_t Count() const { return counter_.Count(); }
    bool IsShown() const { return counter_.IsShown(); }
    // Calls of ShowCursor, and how often the cursor appeared or went.
    int ShowCalls() const { return showCalls_; }
    int VisibilityChanges() const { return visibilityChanges_; }
    // The live cursors and their images.
    const std::map<PlatformCursorHandle, CursorImage>& Cursors() const { return cursors_; }
    PlatformCursorHandle Current() const { return current_; }

    std::int32_t ShowCursor(bool show) override;
    PlatformCursorHandle CreateCursor(const CursorImage& image) override;
    bool SetCursor(PlatformCursorHandle cursor) override;
    void DestroyCursor(PlatformCursorHandle cursor) override;

private:
    CursorShowCounter counter_;
    int showCalls_ = 0;
    int visibilityChanges_ = 0;
    bool failCreate_ = false;
    PlatformCursorHandle next_ = 1;
    PlatformCursorHandle current_ = 0;
    std::map<PlatformCursorHandle, CursorImage> cursors_;
};
