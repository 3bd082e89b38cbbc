/*
 * Turns raw BGRA frames into a finished video file held in memory. video_Encode checks the
 * description, sets up the muxer, its I/O callbacks and the encoder, writes the header, passes
 * each frame through Drain, flushes and writes the trailer; FFmpeg needs that order. WriteBytes
 * and SeekBytes let the muxer treat the out vector as a seekable file. Encoder owns the FFmpeg
 * objects, so an early return through Fail frees them too.
 */
#include "platform/video/writer/video_encoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kIoBufferBytes = 16 * 1024;

// The growing file the muxer writes, seeks included (it goes back to fill
// in sizes and the index).
struct OutputBytes {
    std::vector<std::uint8_t>* bytes;
    std::size_t position = 0;
};

// FFmpeg 5 hands the bytes over as non-const.
int WriteBytes(void* opaque, std::uint8_t* data, int size) {
    auto* out = static_cast<OutputBytes*>(opaque);
    const std::size_t end = out->position + static_cast<std::size_t>(size);
    // Writes over old bytes and grows only as needed: 10 bytes at position 95 of 100 end at 105,
    // so 5 are new. After a seek past the end, resize fills the gap with zeros.
    if (end > out->bytes->size()) out->bytes->resize(end);
    std::memcpy(out->bytes->data() + out->position, data, static_cast<std::size_t>(size));
    out->position = end;
    return size;
}

std::int64_t SeekBytes(void* opaque, std::int64_t offset, int whence) {
    auto* out = static_cast<OutputBytes*>(opaque);
    // AVSEEK_SIZE asks for the length and must leave the position alone.
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(out->bytes->size());
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: break;
        case SEEK_CUR: base = static_cast<std::int64_t>(out->position); break;
        case SEEK_END: base = static_cast<std::int64_t>(out->bytes->size()); break;
        default: return AVERROR(EINVAL);
    }
    if (base + offset < 0) return AVERROR(EINVAL);
    out->position = static_cast<std::size_t>(base + offset);
    return base + offset;
}

struct Encoder {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Encoder() {
        if (format) avformat_free_context(format);
        if (io) {
            // Frees io->buffer and not the pointer first allocated, since FFmpeg may have replaced
            // the buffer, and avio_context_free leaves it to the caller.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

bool Fail(std::string& error, const std::string& what, int code = 0) {
    error = what;
    if (code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        error += std::string(": ") + text;
    }
    return false;
}

// Sends one frame (or, with null, the end) and writes every packet out.
bool Drain(Encoder& encoder, AVStream* stream, const AVFrame* frame, std::string& error) {
    int result = avcodec_send_frame(encoder.codec, frame);
    if (result < 0) return Fail(error, "the encoder refused a frame", result);
    // One packet serves the whole loop, because av_interleaved_write_frame takes over its
    // reference and leaves it blank.
    while ((result = avcodec_receive_packet(encoder.codec, encoder.packet)) >= 0) {
        // One packet per frame, each lasting one frame: the container's
        // duration then tells a reader how many frames there are.
        if (encoder.packet->duration == 0) encoder.packet->duration = 1;
        // Until here times are counted in frames. Writing the header may have given the stream
        // another time base; with 1/1000 s, frame 3 at 10 frames a second goes from 3 to 300.
        av_packet_rescale_ts(encoder.packet, encoder.codec->time_base, stream->time_base);
        encoder.packet->stream_index = stream->index;
        result = av_interleaved_write_frame(encoder.format, encoder.packet);
        if (result < 0) return Fail(error, "the muxer refused a packet", result);
    }
    // EAGAIN means the encoder wants another frame and EOF that the flush is complete, so both are
    // normal ends of the loop.
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? true : Fail(error, "the encoder failed", result);
}

}  // namespace

bool video_Encode(const VideoEncodeDesc& desc, std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    if (desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384) {
        return Fail(error, "frame size out of range");
    }
    // Both values go into the int fields of an AVRational, hence the upper limit.
    if (desc.rateNum == 0 || desc.rateDen == 0 || desc.rateNum > 0x7FFFFFFF || desc.rateDen > 0x7FFFFFFF) {
        return Fail(error, "the rate needs two positive values");
    }
    if (desc.frames.empty()) return Fail(error, "no frames");
    const std::size_t frameBytes = std::size_t{desc.width} * desc.height * 4;
    // Checked up front, because the row copies further down read this many bytes from each frame
    // without looking at its size.
    for (const auto& frame : desc.frames) {
        if (frame.size() != frameBytes) return Fail(error, "a frame does not have width x height x 4 bytes");
    }

    Encoder encoder;
    const AVCodec* const codec = avcodec_find_encoder_by_name(desc.codec.c_str());
    if (!codec) return Fail(error, "no encoder " + desc.codec);
    int result = avformat_alloc_output_context2(&encoder.format, nullptr, desc.container.c_str(), nullptr);
    if (result < 0 || !encoder.format) return Fail(error, "no container " + desc.container, result);
    // The same frames always give the same bytes: no dates, no random ids.
    encoder.format->flags |= AVFMT_FLAG_BITEXACT;

    OutputBytes bytes{&out};
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer) return Fail(error, "out of memory");
    encoder.io = avio_alloc_context(buffer, kIoBufferBytes, 1, &bytes, nullptr, &WriteBytes, &SeekBytes);
    if (!encoder.io) {
        // No context has taken the buffer over yet, so Encoder's destructor cannot free it.
        av_free(buffer);
        return Fail(error, "out of memory");
    }
    encoder.format->pb = encoder.io;
    // Marks pb as the caller's, so that libavformat does not close it.
    encoder.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    AVStream* const stream = avformat_new_stream(encoder.format, nullptr);
    encoder.codec = avcodec_alloc_context3(codec);
    encoder.frame = av_frame_alloc();
    encoder.packet = av_packet_alloc();
    if (!stream || !encoder.codec || !encoder.frame || !encoder.packet) return Fail(error, "out of memory");

    const AVRational rate{static_cast<int>(desc.rateNum), static_cast<int>(desc.rateDen)};
    AVCodecContext* const context = encoder.codec;
    context->width = static_cast<int>(desc.width);
    context->height = static_cast<int>(desc.height);
    context->pix_fmt = AV_PIX_FMT_BGRA;
    // One tick is one frame, which lets the frame index serve as pts.
    context->time_base = av_inv_q(rate);
    context->framerate = rate;
    context->gop_size = 1;
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_BITEXACT;
    // Such containers store the codec's header once, outside the packets. The flag must be set
    // before avcodec_open2, where the encoder acts on it.
    if (encoder.format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (desc.codec == "ffv1") {
        // Version 3 checks every slice with a CRC.
        av_opt_set_int(context->priv_data, "slicecrc", 1, 0);
        context->level = 3;
    }
    result = avcodec_open2(context, codec, nullptr);
    if (result < 0) return Fail(error, "the encoder does not start", result);
    // Copied after the open, as the encoder fills in its extradata there.
    result = avcodec_parameters_from_context(stream->codecpar, context);
    if (result < 0) return Fail(error, "the stream takes no parameters", result);
    stream->time_base = context->time_base;
    stream->avg_frame_rate = rate;
    stream->r_frame_rate = rate;

    result = avformat_write_header(encoder.format, nullptr);
    if (result < 0) return Fail(error, "the container header was refused", result);

    AVFrame* const frame = encoder.frame;
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = context->width;
    frame->height = context->height;
    result = av_frame_get_buffer(frame, 0);
    if (result < 0) return Fail(error, "out of memory", result);
    for (std::size_t i = 0; i < desc.frames.size(); ++i) {
        // The encoder may still hold a reference to the previous picture's buffer; this gives the
        // frame a new one in that case, so the held pixels are not overwritten.
        result = av_frame_make_writable(frame);
        if (result < 0) return Fail(error, "out of memory", result);
        const std::uint8_t* source = desc.frames[i].data();
        for (std::uint32_t row = 0; row < desc.height; ++row) {
            // Copied row by row, since linesize may include padding: 5 pixels are 20 bytes, but
            // their line may take more.
            std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(row) * frame->linesize[0],
                        source + std::size_t{row} * desc.width * 4, std::size_t{desc.width} * 4);
        }
        frame->pts = static_cast<std::int64_t>(i);
        if (!Drain(encoder, stream, frame, error)) return false;
    }
    // The null frame makes the encoder give up packets it still holds, which must reach the muxer
    // before the trailer.
    if (!Drain(encoder, stream, nullptr, error)) return false;
    result = av_write_trailer(encoder.format);
    if (result < 0) return Fail(error, "the container trailer was refused", result);
    // Moves what may be left in the I/O buffer into out; freeing that buffer would not write it.
    avio_flush(encoder.io);
    return true;
}
