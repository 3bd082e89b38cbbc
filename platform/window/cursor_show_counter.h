// The system cursor's show counter: the cursor shows while the count is 0 or
// more, as the engine expects of the system it was written for. The fake
// cursor keeps one; the SDL cursor uses the window backend's, which the
// renderer moves too.
#pragma once

#include <cstdint>

class CursorShowCounter {
public:
    // Raises or lowers the count by one; true in *changed when the cursor
    // now shows where it did not, or the other way round.
    std::int32_t Show(bool show, bool* changed) {
        const bool before = IsShown();
        count_ += show ? 1 : -1;
        if (changed) *changed = before != IsShown();
        return count_;
    }
    std::int32_t Count() const { return count_; }
    bool IsShown() const { return count_ >= 0; }

private:
    std::int32_t count_ = 0;
};
