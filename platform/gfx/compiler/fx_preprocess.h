// The first step of reading effect text: every #include "name" (or <name>)
// is replaced by the included file, served by the include handler, and every
// line remembers where it came from, so messages name the file and line the
// author wrote. Other directives stay for the shader compiler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx_effect.h"

namespace gfx::fx {

struct SourceText {
    std::string text;                // the effect with its includes in place
    std::vector<std::string> files;  // 0 is the effect itself, then the includes
    struct Origin {
        std::uint32_t file = 0, line = 1;
    };
    std::vector<Origin> lines;  // per line of text

    // "(line,column): " in the effect, "name(line,column): " in an include.
    std::string Where(std::size_t offset) const;
    std::string WhereLine(std::uint32_t line, std::uint32_t column) const;
    // The 1-based line and column of an offset of text.
    void Position(std::size_t offset, std::uint32_t* line, std::uint32_t* column) const;
};

// Limits on what includes can grow an effect to.
inline constexpr std::uint32_t kMaxIncludeDepth = 16;
inline constexpr std::size_t kMaxEffectTextBytes = 8u << 20;

// False with a message for a missing include, a nesting too deep or text
// that is no effect text (a NUL byte inside it).
bool Preprocess(const char* data, std::size_t size, IInclude* include, SourceText* out, std::string* error);

}  // namespace gfx::fx
