#include "tools/qvtexc/texture_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

constexpr std::uint32_t kMaxSide = 4096;

// The source's words, without comments; empty lines dropped.
std::vector<std::string> PatternWords(const std::string& source) {
    std::vector<std::string> words;
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream split(line);
        std::string word;
        while (split >> word) words.push_back(word);
    }
    return words;
}

bool ParseSide(const std::string& text, std::uint32_t* side) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long value = std::stoul(text);
    if (value == 0 || value > kMaxSide) return false;
    *side = static_cast<std::uint32_t>(value);
    return true;
}

bool ParseColour(const std::string& text, std::uint32_t* colour) {
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    *colour = static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
    return true;
}

std::uint8_t Channel(std::uint32_t colour, int shift) { return static_cast<std::uint8_t>(colour >> shift); }

std::uint32_t Mix(std::uint32_t from, std::uint32_t to, std::uint32_t step, std::uint32_t steps) {
    std::uint32_t mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t a = Channel(from, shift), b = Channel(to, shift);
        const std::uint32_t value = steps == 0 ? a : (a * (steps - step) + b * step + steps / 2) / steps;
        mixed |= value << shift;
    }
    return mixed;
}

std::uint8_t Biased(double component) {
    return static_cast<std::uint8_t>(std::lround((component * 0.5 + 0.5) * 255.0));
}

// The direction through texel (x, y) of a face, in the device's face order
// (+X, -X, +Y, -Y, +Z, -Z) with rows from the top.
void FaceDirection(std::uint32_t face, std::uint32_t x, std::uint32_t y, std::uint32_t edge, double out[3]) {
    const double s = 2.0 * (x + 0.5) / edge - 1.0, t = 2.0 * (y + 0.5) / edge - 1.0;
    const double directions[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
    const double length = std::sqrt(directions[face][0] * directions[face][0] +
                                    directions[face][1] * directions[face][1] +
                                    directions[face][2] * directions[face][2]);
    for (int i = 0; i < 3; ++i) out[i] = directions[face][i] / length;
}

bool Fill(CTextureImage& image, std::uint32_t face, const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& texel) {
    std::uint32_t width = 0, height = 0, pitch = 0;
    std::uint8_t* data = nullptr;
    if (!image.LockSurface(face, 0, &width, &height, &pitch, &data)) return false;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t colour = texel(x, y);
            std::memcpy(data + std::size_t{y} * pitch + std::size_t{x} * 4, &colour, 4);
        }
    }
    return image.UnlockSurface(face, 0);
}

bool Fail(CTextureImage& image, std::string* error, const std::string& why) {
    image.Free();
    *error = why;
    return false;
}

}  // namespace

bool tex_MakePattern(const std::string& source, CTextureImage& image, std::string* error) {
    image.Free();
    const std::vector<std::string> words = PatternWords(source);
    if (words.empty()) return Fail(image, error, "no pattern named");
    const std::string& name = words[0];
    const struct {
        const char* name;
        std::size_t words;
        const char* form;
    } kPatterns[] = {
        {"solid", 4, "solid W H COLOUR"},
        {"ramp", 5, "ramp W H FROM TO"},
        {"checker", 6, "checker W H CELL FIRST SECOND"},
        {"frame", 5, "frame W H INSIDE BORDER"},
        {"normalize-cube", 2, "normalize-cube EDGE"},
    };
    const auto* pattern = std::find_if(std::begin(kPatterns), std::end(kPatterns),
                                       [&name](const auto& p) { return name == p.name; });
    if (pattern == std::end(kPatterns)) return Fail(image, error, "unknown pattern '" + name + "'");
    if (words.size() != pattern->words) return Fail(image, error, std::string("expected: ") + pattern->form);

    const CPixelFormat& argb = CPixelFormat::GetA8R8G8B8();
    std::uint32_t width = 0, height = 0;
    if (!ParseSide(words[1], &width)) return Fail(image, error, "a side must be 1 to 4096 texels: '" + words[1] + "'");
    if (name == "normalize-cube") {
        if (!image.CreateCube(argb, width, 1)) return Fail(image, error, "the cube could not be made");
        for (std::uint32_t face = 0; face < 6; ++face) {
            const bool filled = Fill(image, face, [face, width](std::uint32_t x, std::uint32_t y) {
                double direction[3];
                FaceDirection(face, x, y, width, direction);
                return 0xFF000000u | std::uint32_t{Biased(direction[0])} << 16 | std::uint32_t{Biased(direction[1])} << 8 |
                       Biased(direction[2]);
            });
            if (!filled) return Fail(image, error, "the cube could not be filled");
        }
        return true;
    }
    if (!ParseSide(words[2], &height)) return Fail(image, error, "a side must be 1 to 4096 texels: '" + words[2] + "'");
    std::vector<std::uint32_t> colours;
    std::uint32_t cell = 0;
    for (std::size_t i = 3; i < words.size(); ++i) {
        if (name == "checker" && i == 3) {
            if (!ParseSide(words[i], &cell)) return Fail(image, error, "a cell must be 1 to 4096 texels: '" + words[i] + "'");
            continue;
        }
        std::uint32_t colour = 0;
        if (!ParseColour(words[i], &colour)) return Fail(image, error, "a colour is eight hex digits: '" + words[i] + "'");
        colours.push_back(colour);
    }
    std::function<std::uint32_t(std::uint32_t, std::uint32_t)> texel;
    if (name == "solid") {
        texel = [&](std::uint32_t, std::uint32_t) { return colours[0]; };
    } else if (name == "ramp") {
        texel = [&](std::uint32_t x, std::uint32_t y) {
            return width == 1 ? Mix(colours[0], colours[1], y, height - 1) : Mix(colours[0], colours[1], x, width - 1);
        };
    } else if (name == "checker") {
        texel = [&](std::uint32_t x, std::uint32_t y) { return ((x / cell + y / cell) & 1) ? colours[1] : colours[0]; };
    } else {
        texel = [&](std::uint32_t x, std::uint32_t y) {
            const bool border = x == 0 || y == 0 || x + 1 == width || y + 1 == height;
            return border ? colours[1] : colours[0];
        };
    }
    if (!image.Create(argb, width, height, 1) || !Fill(image, 0, texel)) {
        return Fail(image, error, "the image could not be made");
    }
    return true;
}
