/*
 * Turns the text form of a video into a VideoDesc, which video_writer can render and encode. Each
 * line runs one command that writes straight into the result, and later commands lean on what
 * earlier ones left there: a nonzero width means the size is known, and a rectangle goes to the
 * last frame added. Checks that need the whole text come after the last line.
 */
#include "tools/video/video_source.h"

#include "qv_video.h"
#include "tools/common/source_words.h"

const char* const kVideoSourceFormat =
    "A video source: one command per line, '#' starts a comment line.\n"
    "  size W H                 frame width and height in pixels, 1-2048 (required first)\n"
    "  rate NUM DEN             NUM / DEN frames per second (default 10 1)\n"
    "  frame R G B              a new frame filled with this colour (0-255 each)\n"
    "  rect X Y W H R G B       a rectangle on the last frame, clipped to it\n"
    "The video is written as FFV1 in Matroska, lossless: a player shows exactly these colours.\n";

namespace {

bool Colour(CSourceWords& words, std::uint32_t& out) {
    std::uint32_t r = 0, g = 0, b = 0;
    if (!words.Integer(r) || !words.Integer(g) || !words.Integer(b)) return false;
    if (r > 255 || g > 255 || b > 255) return words.Fail("a colour part is above 255");
    // Packs the parts as 0xRRGGBB: 255 128 0 becomes 0xFF8000. The range check above keeps a part
    // from spilling into its neighbour.
    out = r << 16 | g << 8 | b;
    return true;
}

}  // namespace

bool CompileVideoSource(const std::string& text, VideoDesc& out, std::string& error) {
    // Starts from the defaults, so a source without a 'rate' line gets 10 / 1. On failure the
    // caller is left with whatever was parsed so far.
    out = VideoDesc();
    CSourceWords words;
    const auto command = [&]() -> bool {
        std::string name;
        if (!words.Word(name)) return false;
        if (name == "size") {
            // Width doubles as the mark that a size was given, which works because a width of 0 is
            // refused below.
            if (out.width) return words.Fail("the size is given twice");
            if (!words.Integer(out.width) || !words.Integer(out.height)) return false;
            if (out.width == 0 || out.height == 0) return words.Fail("a side of 0 pixels");
            if (out.width > kQVVideoMaxSide || out.height > kQVVideoMaxSide) {
                return words.Fail("a side above " + std::to_string(kQVVideoMaxSide) + " pixels, which no video may have");
            }
            return true;
        }
        if (out.width == 0) return words.Fail("'size' must come first");
        if (name == "rate") {
            if (!words.Integer(out.rateNum) || !words.Integer(out.rateDen)) return false;
            return out.rateNum && out.rateDen ? true : words.Fail("a rate value of 0");
        }
        if (name == "frame") {
            VideoFrameDesc frame;
            if (!Colour(words, frame.fill)) return false;
            out.frames.push_back(frame);
            return true;
        }
        if (name == "rect") {
            if (out.frames.empty()) return words.Fail("'rect' before the first 'frame'");
            VideoRectDesc rect;
            if (!words.Integer(rect.x) || !words.Integer(rect.y) || !words.Integer(rect.width) ||
                !words.Integer(rect.height) || !Colour(words, rect.colour)) {
                return false;
            }
            // Position and size are stored as written, even far outside the frame;
            // RenderVideoFrame does the clipping.
            out.frames.back().rects.push_back(rect);
            return true;
        }
        return words.Fail("unknown command '" + name + "'");
    };
    if (!source_CompileLines(text, words, command, error)) return false;
    // Text with nothing but comments breaks no rule line by line, so the required commands are
    // checked here.
    if (out.width == 0) return (error = "no 'size' line", false);
    if (out.frames.empty()) return (error = "no 'frame' line", false);
    return true;
}
