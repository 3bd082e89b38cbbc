/*
 * Decodes the video stream of a container into BGRA frames, with FFmpeg drawing its bytes from a
 * VideoSource through callbacks. Open builds the demuxer, checks container, codec, frame size and
 * rate, reads the file through once to count its frames, then rewinds. After that each DecodeNext
 * turns the next video packet into one frame in the caller's buffer, and Rewind goes back to the
 * first. The source is borrowed and must live until Close. FFmpeg's objects are kept in members,
 * so Close can also release a half-finished Open.
 */
#include "platform/video/video_decoder.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "qv_video.h"

namespace {

constexpr int kIoBufferBytes = 16 * 1024;

// FFmpeg wants an explicit end code, so a read of 0 bytes becomes AVERROR_EOF and a negative one
// an I/O error.
int ReadSource(void* opaque, std::uint8_t* buffer, int size) {
    const std::int64_t read = static_cast<VideoSource*>(opaque)->Read(buffer, size > 0 ? static_cast<std::uint64_t>(size) : 0);
    if (read < 0) return AVERROR(EIO);
    return read == 0 ? AVERROR_EOF : static_cast<int>(read);
}

std::int64_t SeekSource(void* opaque, std::int64_t offset, int whence) {
    auto* source = static_cast<VideoSource*>(opaque);
    // A size query, not a move: the source's position must stay where it is.
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(source->Size());
    // AVSEEK_FORCE is only a hint from FFmpeg and is taken out, so the source gets a plain
    // SEEK_SET, SEEK_CUR or SEEK_END.
    const std::int64_t at = source->Seek(offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(EINVAL) : at;
}

// The name may itself be a comma-separated list, as demuxer names are when they cover several
// formats; one common entry is enough. A null name is in no list.
bool InList(const char* name, const char* list) {
    return name && av_match_list(name, list, ',') > 0;
}

// A rate the handle can carry: both parts positive.
bool UsableRate(AVRational rate) { return rate.num > 0 && rate.den > 0; }

}  // namespace

// On failure sets the reason, returns false and leaves what was built in the members for
// CloseDemuxer to release. Both Open and Rewind come through here, so the same checks apply each
// time.
bool VideoDecoder::OpenDemuxer(const char** why) {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer) return (*why = "out of memory", false);
    io_ = avio_alloc_context(buffer, kIoBufferBytes, 0, source_, &ReadSource, nullptr, &SeekSource);
    if (!io_) {
        // The buffer belongs to io_ only once the context exists; until then it is freed here.
        av_free(buffer);
        return (*why = "out of memory", false);
    }
    format_ = avformat_alloc_context();
    if (!format_) return (*why = "out of memory", false);
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Nothing reaches a protocol: the bytes come only through the source.
    format_->format_whitelist = av_strdup(kVideoAllowedContainers);
    format_->codec_whitelist = av_strdup(kVideoAllowedCodecs);
    format_->protocol_whitelist = av_strdup("");
    if (!format_->format_whitelist || !format_->codec_whitelist || !format_->protocol_whitelist) {
        return (*why = "out of memory", false);
    }
    if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
        // A failed open frees the context.
        format_ = nullptr;
        return (*why = "not a container the module reads", false);
    }
    if (!InList(format_->iformat->name, kVideoAllowedContainers)) {
        return (*why = "not a container the module reads", false);
    }
    if (avformat_find_stream_info(format_, nullptr) < 0) return (*why = "unreadable stream information", false);
    streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex_ < 0) return (*why = "no video stream", false);
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        // Packets of the other streams are of no use, so the demuxer may drop them; the loops that
        // read packets still check the stream index.
        if (static_cast<int>(i) != streamIndex_) format_->streams[i]->discard = AVDISCARD_ALL;
    }
    return true;
}

void VideoDecoder::CloseDemuxer() {
    // Goes before io_, which the demuxer still points to. With custom I/O FFmpeg leaves io_ to its
    // owner, hence the separate release below.
    if (format_) avformat_close_input(&format_);
    format_ = nullptr;
    if (io_) {
        // Freed through io_ and not through the pointer first allocated, because FFmpeg may have
        // replaced the buffer meanwhile.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    io_ = nullptr;
}

// Counts packets without decoding them and leaves the demuxer at the end of the file, so a Rewind
// has to follow. Needs the rate in facts_ for the check against the duration.
bool VideoDecoder::CountFrames(const char** why) {
    std::uint64_t count = 0;
    int result = 0;
    while ((result = av_read_frame(format_, packet_)) >= 0) {
        if (packet_->stream_index == streamIndex_) ++count;
        av_packet_unref(packet_);
        if (count > 0x7FFFFFFF) return (*why = "too many frames", false);
    }
    if (result != AVERROR_EOF) return (*why = "damaged packets", false);
    if (count == 0) return (*why = "no frames", false);
    // A cut file still demuxes what it has: it is known short by the
    // duration or the frame count its header gives.
    const AVStream* const stream = format_->streams[streamIndex_];
    if (stream->nb_frames > 0 && count < static_cast<std::uint64_t>(stream->nb_frames)) {
        return (*why = "frames missing", false);
    }
    if (format_->duration > 0) {
        // The duration is in units of 1/AV_TIME_BASE second: 10 s at 30000/1001 is 10000000 *
        // 30000 / (1001 * 1000000) = 299.7, so 300 frames are expected. More frames than expected
        // are accepted.
        const std::int64_t expected = av_rescale_rnd(format_->duration, facts_.rateNum,
                                                     std::int64_t{facts_.rateDen} * AV_TIME_BASE, AV_ROUND_NEAR_INF);
        if (expected > 0 && count < static_cast<std::uint64_t>(expected)) return (*why = "frames missing", false);
    }
    facts_.frameCount = static_cast<std::uint32_t>(count);
    return true;
}

bool VideoDecoder::Open(VideoSource& source, const char** why) {
    // Damaged input is expected here and answered by refusing it; FFmpeg's
    // own complaints would only reach the engine's standard error.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    const char* ignored = nullptr;
    if (!why) why = &ignored;
    // Drops an earlier video first; source_ is set after it because Close clears it.
    Close();
    source_ = &source;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) return (*why = "out of memory", Close(), false);
    if (!OpenDemuxer(why)) return (Close(), false);

    const AVStream* const stream = format_->streams[streamIndex_];
    const AVCodecParameters* const parameters = stream->codecpar;
    const AVCodec* const codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec || !InList(codec->name, kVideoAllowedCodecs)) return (*why = "not a codec the module reads", Close(), false);
    if (parameters->width <= 0 || parameters->height <= 0 ||
        parameters->width > static_cast<int>(kQVVideoMaxSide) || parameters->height > static_cast<int>(kQVVideoMaxSide)) {
        return (*why = "frame size out of range", Close(), false);
    }
    AVRational rate = stream->avg_frame_rate;
    // The average rate is preferred; the stream's base rate stands in when the average is unknown,
    // and without either the file is refused.
    if (!UsableRate(rate)) rate = stream->r_frame_rate;
    if (!UsableRate(rate)) return (*why = "no frame rate", Close(), false);
    // Has to be filled in before CountFrames, which reads the rate.
    facts_.width = static_cast<std::uint32_t>(parameters->width);
    facts_.height = static_cast<std::uint32_t>(parameters->height);
    facts_.rateNum = static_cast<std::uint32_t>(rate.num);
    facts_.rateDen = static_cast<std::uint32_t>(rate.den);

    codec_ = avcodec_alloc_context3(codec);
    if (!codec_ || avcodec_parameters_to_context(codec_, parameters) < 0) return (*why = "out of memory", Close(), false);
    // One packet in, one frame out: no frame threads, whose delay would
    // shift every frame number.
    codec_->thread_count = 1;
    if (avcodec_open2(codec_, codec, nullptr) < 0) return (*why = "the decoder does not start", Close(), false);

    if (!CountFrames(why) || !Rewind()) return (Close(), false);
    return true;
}

void VideoDecoder::Close() {
    CloseDemuxer();
    if (codec_) avcodec_free_context(&codec_);
    if (packet_) av_packet_free(&packet_);
    if (frame_) av_frame_free(&frame_);
    if (scaler_) sws_freeContext(scaler_);
    codec_ = nullptr;
    packet_ = nullptr;
    frame_ = nullptr;
    scaler_ = nullptr;
    streamIndex_ = -1;
    source_ = nullptr;
    facts_ = {};
}

// Rebuilds the demuxer from byte 0 instead of seeking by timestamp, so the next packet is the
// first again. The decoder and facts_ are kept.
bool VideoDecoder::Rewind() {
    if (!source_ || !codec_) return false;
    const int index = streamIndex_;
    CloseDemuxer();
    if (source_->Seek(0, SEEK_SET) != 0) return false;
    const char* why = nullptr;
    // The codec was set up for this one stream, so a different choice on reopening is a failure.
    if (!OpenDemuxer(&why) || streamIndex_ != index) return false;
    // Drops pictures and state left from the old position, which must not carry over into the
    // first frame.
    avcodec_flush_buffers(codec_);
    return true;
}

// Writes width * height * 4 bytes, rows packed from the top: 640 x 480 takes 2560 bytes a row and
// 1228800 in all.
bool VideoDecoder::StoreFrame(std::uint8_t* bgra) {
    // The caller's buffer is sized by facts_, so a frame that changes size in mid-stream is
    // refused before anything is written.
    if (frame_->width != static_cast<int>(facts_.width) || frame_->height != static_cast<int>(facts_.height)) return false;
    const auto format = static_cast<AVPixelFormat>(frame_->format);
    // Returns the same scaler while size and format stay the same and replaces it when they
    // change. Source and target sizes are equal, so only the pixel format is converted.
    scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, format, frame_->width, frame_->height,
                                   AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler_) return false;
    std::uint8_t* planes[4] = {bgra, nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(facts_.width * 4), 0, 0, 0};
    if (sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides) != frame_->height) {
        return false;
    }
    // A source without alpha leaves the padding byte undefined: opaque.
    const AVPixFmtDescriptor* const descriptor = av_pix_fmt_desc_get(format);
    if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_ALPHA)) {
        const std::size_t pixels = std::size_t{facts_.width} * facts_.height;
        for (std::size_t i = 0; i < pixels; ++i) bgra[i * 4 + 3] = 0xFF;
    }
    return true;
}

// Skips packets of other streams until a video packet comes, and returns after that one whatever
// its outcome. A read error counts as End, just like the end of the file.
VideoDecodeResult VideoDecoder::DecodeNext(std::uint8_t* bgra) {
    if (!format_ || !codec_) return VideoDecodeResult::End;
    for (;;) {
        const int read = av_read_frame(format_, packet_);
        if (read < 0) return VideoDecodeResult::End;
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_);
            continue;
        }
        const int sent = avcodec_send_packet(codec_, packet_);
        // Released before the result is looked at, so the failed return does not keep the packet's
        // data; the decoder holds its own reference if it needs one.
        av_packet_unref(packet_);
        if (sent < 0) return VideoDecodeResult::Failed;
        const int received = avcodec_receive_frame(codec_, frame_);
        // A packet that yields no frame at once is a failure too, since each packet has to stand
        // for one frame number.
        if (received < 0) return VideoDecodeResult::Failed;
        const bool stored = StoreFrame(bgra);
        av_frame_unref(frame_);
        return stored ? VideoDecodeResult::Decoded : VideoDecodeResult::Failed;
    }
}
