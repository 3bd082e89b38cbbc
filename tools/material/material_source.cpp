/*
 * Parses material source text into a MaterialDesc. CompileMaterialSource hands a command callback
 * to source_CompileLines; the callback reads the first word, handles the effect itself and passes
 * the parameter kinds to Parameter. They share one CSourceWords, which supplies the words and
 * takes the failure messages. Parameters are appended in source order.
 */
#include "tools/material/material_source.h"

#include <cerrno>
#include <cstdlib>

#include "tools/common/source_words.h"

const char* const kMaterialSourceFormat =
    "A material source: one command per line, '#' starts a comment line; quote a word with blanks.\n"
    "  effect NAME              the effect file the material draws with (required, once)\n"
    "  texture NAME [FILE]      a texture parameter; without FILE it holds none\n"
    "  float3 NAME X Y Z        a vector of three floats\n"
    "  float4 NAME X Y Z W      a vector of four floats\n"
    "  int NAME N               a 32-bit integer\n"
    "  float NAME F             a float\n"
    "  bool NAME 0|1            a flag\n"
    "Parameter names are matched to the effect's parameters with letter case; a material has at\n"
    "most 255 parameters, and an effect name at most 260 characters.\n";

namespace {

constexpr std::size_t kMaxParams = 255;
constexpr std::size_t kMaxEffectName = 260;
// The largest length that fits the 16-bit length field of a material file. WriteMaterialFile would
// cut a longer text, so it is refused here.
constexpr std::size_t kMaxText = 0xFFFF;

bool SignedInteger(CSourceWords& words, std::int32_t& out) {
    std::string word;
    if (!words.Word(word)) return false;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    // A nonzero *end catches trailing characters as in "12x". Both range tests are needed:
    // 3000000000 gives ERANGE where long has 32 bits, but converts and then exceeds INT32_MAX
    // where it has 64.
    if (word.empty() || *end || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return words.Fail("'" + word + "' is not a 32-bit integer");
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

// The name is checked before the value is read, and the parameter is appended only once its value
// has been read, so a failing line adds nothing to out.
bool Parameter(CSourceWords& words, const std::string& kind, MaterialDesc& out) {
    std::string name;
    if (!words.Word(name)) return false;
    if (name.empty() || name.size() > kMaxText) return words.Fail("a parameter name must have 1 to 65535 characters");
    for (const MaterialParamDesc& param : out.params) {
        // The comparison is exact, so "Color" and "color" are two parameters.
        if (param.name == name) return words.Fail("the parameter '" + name + "' is given twice");
    }
    // Tested before the append: with 254 held one more is accepted, with 255 held it is refused.
    if (out.params.size() >= kMaxParams) return words.Fail("more than 255 parameters");
    float v[4] = {};
    if (kind == "texture") {
        std::string file;
        // Asking More first makes the file optional; without one the name stays empty.
        if (words.More() && !words.Word(file)) return false;
        if (file.size() > kMaxText) return words.Fail("a texture name longer than 65535 characters");
        out.params.push_back(MaterialParamDesc::Texture(name, file));
    } else if (kind == "float3") {
        if (!words.Number(v[0]) || !words.Number(v[1]) || !words.Number(v[2])) return false;
        out.params.push_back(MaterialParamDesc::Float3(name, v[0], v[1], v[2]));
    } else if (kind == "float4") {
        if (!words.Number(v[0]) || !words.Number(v[1]) || !words.Number(v[2]) || !words.Number(v[3])) return false;
        out.params.push_back(MaterialParamDesc::Float4(name, v[0], v[1], v[2], v[3]));
    } else if (kind == "int") {
        std::int32_t value = 0;
        if (!SignedInteger(words, value)) return false;
        out.params.push_back(MaterialParamDesc::Int(name, value));
    } else if (kind == "float") {
        if (!words.Number(v[0])) return false;
        out.params.push_back(MaterialParamDesc::Float(name, v[0]));
    } else {
        // This branch takes any remaining kind as a bool. It relies on the caller's list of words,
        // so a new kind needs a branch here as well as an entry there.
        std::uint32_t flag = 0;
        if (!words.Integer(flag)) return false;
        if (flag > 1) return words.Fail("a bool is 0 or 1");
        out.params.push_back(MaterialParamDesc::Bool(name, flag != 0));
    }
    return true;
}

}  // namespace

// The output is reset first. After a failure it still holds what the earlier lines gave, so use it
// only when the result is true.
bool CompileMaterialSource(const std::string& text, MaterialDesc& out, std::string& error) {
    out = MaterialDesc();
    CSourceWords words;
    bool haveEffect = false;
    const auto command = [&]() -> bool {
        std::string name;
        if (!words.Word(name)) return false;
        if (name == "effect") {
            if (haveEffect) return words.Fail("the effect is given twice");
            if (!words.Word(out.effect)) return false;
            if (out.effect.empty() || out.effect.size() > kMaxEffectName) {
                return words.Fail("an effect name must have 1 to 260 characters");
            }
            haveEffect = true;
            return true;
        }
        if (name == "texture" || name == "float3" || name == "float4" || name == "int" || name == "float" ||
            name == "bool") {
            return Parameter(words, name, out);
        }
        return words.Fail("unknown command '" + name + "'");
    };
    if (!source_CompileLines(text, words, command, error)) return false;
    // Known only after the last line, so the message is set directly and belongs to no line.
    if (!haveEffect) {
        error = "the source names no effect";
        return false;
    }
    return true;
}
