// MPEG layer 3 through libavcodec's encoder (LAME).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <algorithm>

#include "tools/wave/wave_writer.h"

namespace {

// Owns the three libav objects, so every early return in wave_EncodeMp3 frees them. The free calls
// accept null, which covers an allocation that failed halfway.
struct Encoding {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Encoding() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

bool TakePackets(Encoding& encoding, std::vector<std::uint8_t>* out) {
    for (;;) {
        const int got = avcodec_receive_packet(encoding.context, encoding.packet);
        // EAGAIN means the encoder wants more input and EOF that it has been flushed; both end the
        // draining as a success.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        // Copied before the unref, which gives up the packet's data.
        out->insert(out->end(), encoding.packet->data, encoding.packet->data + encoding.packet->size);
        av_packet_unref(encoding.packet);
    }
}

// The encoder takes the first of its formats that we can write.
bool PickFormat(const AVCodec* codec, AVSampleFormat* format) {
    // The list ends with AV_SAMPLE_FMT_NONE. A codec without a list counts as having no usable
    // format.
    for (const AVSampleFormat* at = codec->sample_fmts; at && *at != AV_SAMPLE_FMT_NONE; ++at) {
        if (*at == AV_SAMPLE_FMT_S16P || *at == AV_SAMPLE_FMT_FLTP || *at == AV_SAMPLE_FMT_S16) {
            *format = *at;
            return true;
        }
    }
    return false;
}

// Planar formats have one buffer per channel, while S16 interleaves all channels in data[0]: in
// stereo, index 3 of channel 1 is element 7. The default case is S16 because PickFormat lets no
// fourth format through.
void PutSample(AVFrame* frame, int channel, int index, int channels, std::int16_t value) {
    switch (static_cast<AVSampleFormat>(frame->format)) {
    case AV_SAMPLE_FMT_S16P: reinterpret_cast<std::int16_t*>(frame->data[channel])[index] = value; break;
    case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(frame->data[channel])[index] = value / 32768.0f; break;
    default: reinterpret_cast<std::int16_t*>(frame->data[0])[index * channels + channel] = value; break;
    }
}

}  // namespace

// Takes interleaved samples and replaces out with the bare MP3 stream. After a failure out may
// hold part of a stream, so the result must be checked.
bool wave_EncodeMp3(const std::vector<std::int16_t>& samples, std::uint32_t channels, std::uint32_t rate,
                    std::uint32_t bitRate, std::vector<std::uint8_t>* out) {
    out->clear();
    // This level is global to the process, so it silences libav for other users too.
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* const codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    if (!codec || (channels != 1 && channels != 2) || !PickFormat(codec, &format)) return false;
    Encoding encoding;
    encoding.context = avcodec_alloc_context3(codec);
    encoding.frame = av_frame_alloc();
    encoding.packet = av_packet_alloc();
    if (!encoding.context || !encoding.frame || !encoding.packet) return false;
    AVCodecContext* const context = encoding.context;
    context->sample_rate = static_cast<int>(rate);
    context->bit_rate = bitRate;
    context->sample_fmt = format;
    av_channel_layout_default(&context->ch_layout, static_cast<int>(channels));
    // The settings above must be in place before this call, and frame_size can be read only after
    // it.
    if (avcodec_open2(context, codec, nullptr) < 0) return false;
    AVFrame* const frame = encoding.frame;
    frame->format = format;
    frame->nb_samples = context->frame_size;
    frame->sample_rate = context->sample_rate;
    // The buffer is sized from the format, sample count and channel layout, so all three are set
    // first.
    if (av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0) {
        return false;
    }
    const std::size_t frames = samples.size() / channels;
    for (std::size_t first = 0; first < frames; first += static_cast<std::size_t>(context->frame_size)) {
        // The encoder may still hold a reference to the last frame's buffer; this makes a fresh
        // one in that case, so queued audio is not overwritten.
        if (av_frame_make_writable(frame) < 0) return false;
        // Only the last frame may be short. With a frame_size of 1152, 2500 sample frames go in as
        // 1152, 1152 and 196.
        const int count = static_cast<int>(std::min<std::size_t>(context->frame_size, frames - first));
        frame->nb_samples = count;
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < static_cast<int>(channels); ++c) {
                PutSample(frame, c, i, static_cast<int>(channels), samples[(first + i) * channels + c]);
            }
        }
        // Taking packets after each frame keeps room in the encoder, which would otherwise answer
        // a later send with EAGAIN.
        if (avcodec_send_frame(context, frame) < 0 || !TakePackets(encoding, out)) return false;
    }
    // A null frame flushes what the encoder still holds back; without it the end of the sound
    // would be lost.
    return avcodec_send_frame(context, nullptr) >= 0 && TakePackets(encoding, out) && !out->empty();
}

bool wave_Mp3(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate,
              std::uint32_t bitRate, WaveFileDesc* out) {
    // Built locally, so the caller's desc is untouched when encoding fails.
    WaveFileDesc desc;
    desc.formatTag = 85;
    desc.channels = channels;
    desc.samplesPerSec = rate;
    desc.avgBytesPerSec = bitRate / 8;
    desc.blockAlign = 1;
    desc.bitsPerSample = 0;
    // The layer-3 extra: id 1, no padding flags, a nominal block, one frame per block, no delay told.
    const std::uint16_t blockSize = static_cast<std::uint16_t>(144 * bitRate / rate);
    // The 16-bit fields go low byte first. At 128000 bits per second and 44100 Hz the block is 144
    // * 128000 / 44100 = 417, stored as A1 01.
    desc.formatExtra = {1, 0, 2, 0, 0, 0, static_cast<std::uint8_t>(blockSize), static_cast<std::uint8_t>(blockSize >> 8),
                        1, 0, 0, 0};
    if (!wave_EncodeMp3(samples, channels, rate, bitRate, &desc.data)) return false;
    *out = std::move(desc);
    return true;
}
