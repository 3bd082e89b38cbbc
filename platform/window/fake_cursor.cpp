/*
 * Keeps the cursors a test makes in a map, under handles counted up from 1, which leaves 0 for a
 * refused image or no cursor set.
 */
#include "platform/window/fake_cursor.h"

std::int32_t FakeCursorBackend::ShowCursor(bool show) {
    ++showCalls_;
    bool changed = false;
    const std::int32_t count = counter_.Show(show, &changed);
    // Hide, hide, show, show counts -1, -2, -1, 0: four calls but two changes.
    if (changed) ++visibilityChanges_;
    return count;
}

PlatformCursorHandle FakeCursorBackend::CreateCursor(const CursorImage& image) {
    if (failCreate_ || image.hotX >= image.width || image.hotY >= image.height) return 0;
    const PlatformCursorHandle handle = next_++;
    cursors_[handle] = image;
    return handle;
}

bool FakeCursorBackend::SetCursor(PlatformCursorHandle cursor) {
    if (!cursors_.count(cursor)) return false;
    current_ = cursor;
    return true;
}

void FakeCursorBackend::DestroyCursor(PlatformCursorHandle cursor) {
    cursors_.erase(cursor);
    if (current_ == cursor) current_ = 0;
}
