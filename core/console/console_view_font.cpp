// The console font: one glyph text of the console's character set, whose
// glyph rectangles give the width table and the line height.
#include <cstring>

#include "core/base/strings.h"
#include "core/console/console_view.h"

namespace {

// Keeps a glyph measure inside the 16-bit fields instead of letting it wrap: -3 becomes 0 and
// 70000 becomes 65535.
std::uint16_t ClampToU16(std::int64_t value) {
    return static_cast<std::uint16_t>(value < 0 ? 0 : (value > 0xFFFF ? 0xFFFF : value));
}

}  // namespace

bool CConsoleView::CreateFont() {
    ReleaseFont();
    RenderFontRequest request{};
    SafeStrcpy(request.typeface, typeface_, sizeof(request.typeface));
    request.size = static_cast<std::int32_t>(fontSize_);
    request.style = 0;
    constexpr std::size_t kCount = sizeof(kConsoleFontCharacters) - 1;
    char16_t characters[kCount + 1];
    for (std::size_t i = 0; i < kCount; ++i) characters[i] = static_cast<char16_t>(kConsoleFontCharacters[i]);
    characters[kCount] = 0;

    IRenderServices& renderer = core_GetRenderServices();
    // The old font is already gone, so a failure here leaves font_ null while the widths and line
    // height keep their previous values.
    font_ = renderer.CreateGlyphText(characters, request);
    if (!font_) return false;
    std::memset(glyphWidths_, 0, sizeof(glyphWidths_));
    // Starting at 1 keeps the line height usable as a divisor for the visible line count, even
    // when no glyph reports a rectangle.
    lineHeight_ = 1;
    for (std::size_t i = 0; i < kCount; ++i) {
        RenderRect rect{};
        // Glyphs are asked for by position in the character set, but widths are stored by
        // character code: 'a' is glyph 1 and fills entry 97.
        if (!renderer.GetCharacterRect(font_, static_cast<std::uint32_t>(i), &rect)) continue;
        glyphWidths_[static_cast<unsigned char>(kConsoleFontCharacters[i])] =
            ClampToU16(static_cast<std::int64_t>(rect.right) - rect.left);
        const std::uint16_t height = ClampToU16(static_cast<std::int64_t>(rect.bottom) - rect.top + 1);
        if (height > lineHeight_) lineHeight_ = height;
    }
    return true;
}

void CConsoleView::ReleaseFont() {
    if (!font_) return;
    core_GetRenderServices().ReleaseGlyphText(font_);
    font_ = nullptr;
}
