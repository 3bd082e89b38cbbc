// The cursor interface "IQVCursor.Default" (version 0): the game shows or
// hides the system cursor and loads cursor images through it.
#pragma once

#include <cstdint>

#include "qv_registry.h"
#include "qv_result.h"

inline constexpr const char* kCursorName = "IQVCursor.Default";
inline constexpr std::uint32_t kCursorVersion = 0;

struct CursorHandle;

class IQVCursor : public IQVInterface {
public:
    // Mode 0 hides the system cursor, 1 shows it; other values are kept
    // without changing the cursor.
    virtual QVResult SetCursorMode(std::uint32_t mode, bool force) = 0;               // 1
    virtual QVResult GetCursorMode(std::uint32_t* mode) = 0;                          // 2
    virtual QVResult IsCursorModeAvailable(std::uint32_t mode) = 0;                   // 3
    virtual QVResult LoadCursorFromFile(const char* fileName, CursorHandle** out) = 0; // 4
    virtual QVResult FreeCursor(CursorHandle* cursor) = 0;                            // 5
    virtual QVResult SetCursor(CursorHandle* cursor) = 0;                             // 6
    // Applies the current mode's visibility again.
    virtual QVResult RefreshCursor() = 0;                                             // 7

protected:
    ~IQVCursor() = default;
};
