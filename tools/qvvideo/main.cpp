// qvvideo: compiles a video source text (--help prints its format) into a
// video the engine plays, or with --check reads a video through the video
// module's code and prints what it holds.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/video/video_stream.h"
#include "tools/video/video_source.h"
#include "tools/video/video_writer.h"

namespace {

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: qvvideo <source> <output.bik>\n"
                 "       qvvideo --check <video>\n"
                 "       qvvideo -h | --help\n");
}

int Compile(const char* sourcePath, const char* outputPath) {
    std::ifstream source(sourcePath, std::ios::binary);
    if (!source) {
        std::fprintf(stderr, "qvvideo: cannot read %s\n", sourcePath);
        return 1;
    }
    std::stringstream text;
    text << source.rdbuf();
    VideoDesc video;
    std::string error;
    if (!CompileVideoSource(text.str(), video, error)) {
        std::fprintf(stderr, "%s: %s\n", sourcePath, error.c_str());
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    if (!WriteVideoFile(video, bytes, error)) {
        std::fprintf(stderr, "%s: %s\n", sourcePath, error.c_str());
        return 1;
    }
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "qvvideo: cannot write %s\n", outputPath);
        std::remove(outputPath);
        return 1;
    }
    return 0;
}

int Check(const char* path) {
    QVVideoHandle* const video = video_Open(path, kQVVideoOpenDefault);
    if (!video) {
        const char* const why = video_LastOpenError();
        std::fprintf(stderr, "qvvideo: %s is refused: %s\n", path, why ? why : "unknown");
        return 1;
    }
    std::printf("%s: %u x %u, %u frames at %u/%u per second\n", path, video->width, video->height, video->frameCount,
                video->rateNum, video->rateDen);
    std::uint32_t failed = 0;
    for (std::uint32_t i = 0; i < video->frameCount; ++i) {
        if (video_DoFrame(video) != 0) ++failed;
        video_NextFrame(video);
    }
    video_Close(video);
    if (failed) {
        std::fprintf(stderr, "qvvideo: %u frames of %s do not decode\n", failed, path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        Usage(stdout);
        std::fputs(kVideoSourceFormat, stdout);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--check") return Check(argv[2]);
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        Usage(stderr);
        return 2;
    }
    return Compile(argv[1], argv[2]);
}
