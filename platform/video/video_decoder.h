// Demuxes and decodes one video stream into 32-bit BGRA frames. Only the
// containers and codecs of a short list are read; everything else is
// refused at open.
#pragma once

#include <cstdint>

#include "platform/video/video_source.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;

struct VideoFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frameCount = 0;
    std::uint32_t rateNum = 0;
    std::uint32_t rateDen = 0;
};

enum class VideoDecodeResult { Decoded, Failed, End };

class VideoDecoder {
public:
    VideoDecoder() = default;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;
    ~VideoDecoder() { Close(); }

    // Reads the source's header and counts its frames with one pass over
    // the packets. False, with why, for anything the module does not play.
    bool Open(VideoSource& source, const char** why);
    void Close();
    const VideoFacts& Facts() const { return facts_; }

    // The next frame's packet: Decoded writes the frame into bgra
    // (width x height x 4 bytes); Failed consumed a packet that did not
    // decode (bgra is written only for a frame of the right size); End has no
    // packet left.
    VideoDecodeResult DecodeNext(std::uint8_t* bgra);
    // Back to before the first frame.
    bool Rewind();

private:
    bool OpenDemuxer(const char** why);
    void CloseDemuxer();
    bool CountFrames(const char** why);
    bool StoreFrame(std::uint8_t* bgra);

    VideoSource* source_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int streamIndex_ = -1;
    VideoFacts facts_;
};

// The containers and codecs the module reads, as FFmpeg names them.
inline constexpr const char* kVideoAllowedContainers = "matroska,bink";
inline constexpr const char* kVideoAllowedCodecs = "ffv1,binkvideo";
