// qvtexc: wraps a DDS image the engine reads in a "TEXR" texture file with
// its mip-skip bytes, a full mip chain and a block format when asked, or
// with --check reads a texture file through the engine's reader and prints
// its fields. Bad input writes nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/streams/streams.h"
#include "render/image/dds.h"
#include "render/textures/texture_resource_type.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_usage.h"
#include "tools/qvtexc/texture_pattern.h"
#include "tools/qvtexc/texture_rebuild.h"
#include "tools/texture/texr_writer.h"

namespace {

const ToolUsage kUsage = {
    "qvtexc",
    "usage: qvtexc <input.dds|pattern.qvtex> <output.dds> [--skips HIGH,MEDIUM,LOW] [--spare N]\n"
    "              [--mips] [--format dxt1|dxt3|dxt5]\n"
    "       qvtexc --check <texture.dds>\n"
    "       qvtexc -h | --help\n",
    "Writes a texture file: \"TEXR\", version 1, the mip levels to skip when\n"
    "\"LODTextures\" is 2 (HIGH), 1 (MEDIUM) or anything else (LOW), a spare\n"
    "byte, then the DDS file. The input must be a DDS image the engine reads,\n"
    "or a \".qvtex\" source naming a generated A8R8G8B8 pattern, one line of:\n"
    "  solid W H COLOUR | ramp W H FROM TO | checker W H CELL FIRST SECOND |\n"
    "  frame W H INSIDE BORDER | normalize-cube EDGE\n"
    "(colours AARRGGBB in hex; a ramp of width 1 runs top to bottom).\n"
    "Skips and the spare byte are 0 to 255 and default to 0.\n"
    "Without --mips and --format the input's bytes go in unchanged. --mips\n"
    "replaces the levels below the top by a full chain boxed down from it (2D\n"
    "and cube images); --format stores the image in that block format.\n"
    "--check prints a texture file's header and image as the engine reads them.\n",
};

IInStream* OpenBytes(const std::string& bytes) {
    return CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
}

bool ParseByte(const std::string& text, std::uint8_t* value) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const int number = std::atoi(text.c_str());
    if (number > 255) return false;
    *value = static_cast<std::uint8_t>(number);
    return true;
}

bool ParseSkips(const std::string& text, std::uint8_t skips[3]) {
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',', start);
        if ((i < 2) != (comma != std::string::npos)) return false;
        const std::size_t end = i < 2 ? comma : text.size();
        if (!ParseByte(text.substr(start, end - start), &skips[i])) return false;
        start = end + 1;
    }
    return true;
}

// The DDS image the engine would read from these bytes, or false.
bool ReadsAsDDS(const std::string& bytes, CTextureImage& image) {
    if (bytes.size() > 0xFFFFFFFFu) return false;
    IInStream* const stream = OpenBytes(bytes);
    const bool read = stream && r_ReadDDS(stream, image);
    if (stream) stream->Release();
    return read;
}

int Compile(const char* inputPath, const char* outputPath, const TexrFile& settings, const TextureRebuild& rebuild) {
    std::string bytes;
    if (!tool_ReadFile(inputPath, bytes)) {
        std::fprintf(stderr, "qvtexc: cannot read %s\n", inputPath);
        return kToolExitFailed;
    }
    CTextureImage image;
    std::string error;
    const bool pattern = std::string(inputPath).ends_with(kPatternExtension);
    if (pattern && !tex_MakePattern(bytes, image, &error)) {
        std::fprintf(stderr, "qvtexc: %s: %s\n", inputPath, error.c_str());
        return kToolExitFailed;
    }
    if (!pattern && !ReadsAsDDS(bytes, image)) {
        std::fprintf(stderr, "qvtexc: %s is not a DDS image the engine reads\n", inputPath);
        return kToolExitFailed;
    }
    TexrFile file = settings;
    if (!pattern && !rebuild.mips && !rebuild.convert) {
        file.dds.assign(bytes.begin(), bytes.end());
    } else if (!tex_Rebuild(image, rebuild, &file.dds, &error)) {
        std::fprintf(stderr, "qvtexc: %s: %s\n", inputPath, error.c_str());
        return kToolExitFailed;
    }
    return tool_WriteFile("qvtexc", outputPath, texr_Write(file));
}

const char* KindName(ImageKind kind) {
    switch (kind) {
        case ImageKind::Texture2D: return "2d";
        case ImageKind::Cube: return "cube";
        case ImageKind::Volume: return "volume";
        case ImageKind::Empty: break;
    }
    return "empty";
}

std::string FormatName(const CPixelFormat& format) {
    char text[96];
    if (format.IsCompressed()) {
        const std::uint32_t code = format.GetFourCC();
        std::snprintf(text, sizeof(text), "%c%c%c%c", static_cast<char>(code), static_cast<char>(code >> 8),
                      static_cast<char>(code >> 16), static_cast<char>(code >> 24));
    } else {
        std::snprintf(text, sizeof(text), "%u bytes, masks r %08X g %08X b %08X a %08X", format.GetBytesPerPixel(),
                      format.GetMask(kChannelRed), format.GetMask(kChannelGreen), format.GetMask(kChannelBlue),
                      format.GetMask(kChannelAlpha));
    }
    return text;
}

void PrintRecord(const TextureFileRecord& record) {
    const CTextureImage& image = record.image;
    std::uint32_t width = 0, height = 0, faces = 0, levels = 0;
    image.GetDimensions(&width, &height, &faces, &levels);
    std::uint32_t code = 0;
    std::printf("texr version %u\n", kTexrVersion);
    std::printf("skips %u %u %u\n", record.skips[0], record.skips[1], record.skips[2]);
    std::printf("spare %u\n", record.spare);
    std::printf("image %s %ux%u faces %u levels %u\n", KindName(image.GetKind()), width, height, faces, levels);
    std::printf("format %s", FormatName(image.GetFormat()).c_str());
    if (r_FindD3DFormat(image.GetFormat(), &code)) {
        std::printf(", device code %u\n", code);
    } else {
        std::printf(", no device format\n");
    }
    for (std::uint32_t i = 0; i < image.GetSurfaceCount(); ++i) {
        const ImageSurface* const surface = image.GetSurface(i);
        if (surface->face != 0) continue;
        std::printf("level %u %ux%u pitch %u\n", surface->level, surface->width, surface->height, surface->pitch);
    }
}

int Check(const char* path) {
    std::string bytes;
    if (!tool_ReadFile(path, bytes)) {
        std::fprintf(stderr, "qvtexc: cannot read %s\n", path);
        return kToolExitFailed;
    }
    if (bytes.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "qvtexc: %s is too large\n", path);
        return kToolExitFailed;
    }
    IInStream* const stream = OpenBytes(bytes);
    TextureFileRecord record;
    const bool head = stream && r_ReadTexrHead(stream);
    const bool body = head && r_ReadTexrBody(stream, record);
    if (stream) stream->Release();
    if (!head) {
        std::fprintf(stderr, "qvtexc: %s is not a texture file (no \"TEXR\" version 1 header)\n", path);
        return kToolExitFailed;
    }
    if (!body) {
        std::fprintf(stderr, "qvtexc: %s holds no DDS image the engine reads\n", path);
        return kToolExitFailed;
    }
    PrintRecord(record);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (tool_WantsHelp(argc, argv)) return tool_PrintHelp(kUsage);
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--check") {
        if (argc != 3) return tool_Misuse(kUsage, "--check takes one texture file");
        return Check(argv[2]);
    }
    std::vector<const char*> files;
    TexrFile settings;
    TextureRebuild rebuild;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mips") {
            rebuild.mips = true;
        } else if (arg == "--format") {
            if (i + 1 >= argc) return tool_Misuse(kUsage, "--format needs a value");
            rebuild.convert = tex_ParseFormatName(argv[++i], &rebuild.format);
            if (!rebuild.convert) return tool_Misuse(kUsage, "unknown format '%s'", argv[i]);
        } else if (arg == "--skips" || arg == "--spare") {
            if (i + 1 >= argc) return tool_Misuse(kUsage, "%s needs a value", arg.c_str());
            const std::string value = argv[++i];
            const bool parsed = arg == "--skips" ? ParseSkips(value, settings.skips) : ParseByte(value, &settings.spare);
            if (!parsed) return tool_Misuse(kUsage, "bad value '%s' for %s", value.c_str(), arg.c_str());
        } else if (!arg.empty() && arg[0] == '-') {
            return tool_Misuse(kUsage, "unknown option '%s'", arg.c_str());
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return tool_Misuse(kUsage, "expected an input and an output file");
    return Compile(files[0], files[1], settings, rebuild);
}
