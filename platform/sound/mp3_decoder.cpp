/*
 * Cuts a byte stream into MPEG layer 3 frames with libavcodec's parser, decodes them and appends
 * interleaved 16-bit samples to the caller's vector. Feed goes through Parse, Send and Drain;
 * Finish goes through Flush, which pushes out what the parser and then the codec still hold. State
 * carries the library objects, the layout and the sample count between calls. After Finish the
 * codec takes no more packets, so Reset must come before further bytes can yield samples.
 */
#include "platform/sound/mp3_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>

namespace snd {
namespace {

// The parser reads a little past the end of what it is given.
constexpr std::size_t kPadding = AV_INPUT_BUFFER_PADDING_SIZE;
constexpr std::size_t kPiece = 4096;

// Full scale maps to 32767 both ways, so -1.0 gives -32767 and -32768 never comes from float
// input. With the usual rounding mode 0.5 becomes 16383.5 and then 16384.
std::int16_t ToS16(float value) {
    const float scaled = std::nearbyint(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
    return static_cast<std::int16_t>(scaled);
}

// Planar formats keep one buffer per channel, packed ones a single interleaved buffer. For stereo,
// channel 1 at index 5 is element 5 of plane 1 when planar, element 11 of plane 0 when packed.
std::int16_t SampleAt(const AVFrame* frame, int channel, int index, int channels) {
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int plane = planar ? channel : 0;
    const int at = planar ? index : index * channels + channel;
    const std::uint8_t* base = frame->extended_data[plane];
    switch (format) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP: return ToS16(reinterpret_cast<const float*>(base)[at]);
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P: return reinterpret_cast<const std::int16_t*>(base)[at];
    case AV_SAMPLE_FMT_S32:
    // Keeps the upper 16 bits: 0x12345678 gives 0x1234.
    case AV_SAMPLE_FMT_S32P: return static_cast<std::int16_t>(reinterpret_cast<const std::int32_t*>(base)[at] >> 16);
    default: return 0;
    }
}

}  // namespace

// Owns the objects below except codec, which points at the library's own static description and is
// not freed.
struct Mp3Decoder::State {
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    AVCodecParserContext* parser = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<std::uint8_t> padded;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint64_t samples = 0;

    ~State() { Free(); }

    // Copes with a half-built state and with a second call, since the pointers end up null.
    // av_parser_close leaves its pointer as it was, so that one is cleared by hand.
    void Free() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        if (parser) av_parser_close(parser);
        parser = nullptr;
        avcodec_free_context(&context);
    }

    // Overwrites the pointers, so it must run on a new or freed State. On failure whatever was
    // made stays for Free to release.
    bool Start() {
        context = avcodec_alloc_context3(codec);
        parser = av_parser_init(AV_CODEC_ID_MP3);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return context && parser && packet && frame && avcodec_open2(context, codec, nullptr) == 0;
    }

    // Takes every frame the decoder has ready.
    bool Drain(std::vector<std::int16_t>* out) {
        for (;;) {
            const int got = avcodec_receive_frame(context, frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            // A damaged frame is skipped, as players do.
            if (got < 0) return got == AVERROR_INVALIDDATA;
            const int channels = frame->ch_layout.nb_channels;
            const auto rateNow = static_cast<std::uint32_t>(frame->sample_rate);
            if (channels < 1 || channels > 2 || rateNow == 0) return false;
            // The first frame fixes the layout, which outlives Reset; a later frame that differs
            // ends the call with false.
            if (this->channels == 0) {
                this->channels = static_cast<std::uint32_t>(channels);
                this->rate = rateNow;
            } else if (this->channels != static_cast<std::uint32_t>(channels) || this->rate != rateNow) {
                return false;
            }
            const std::uint64_t count = std::uint64_t(frame->nb_samples) * static_cast<std::uint64_t>(channels);
            // Tested before the frame is appended, so one that would pass the cap adds no samples.
            if (samples + count > kMaxSamples) return false;
            samples += count;
            out->reserve(out->size() + static_cast<std::size_t>(count));
            for (int i = 0; i < frame->nb_samples; ++i) {
                for (int c = 0; c < channels; ++c) out->push_back(SampleAt(frame, c, i, channels));
            }
            av_frame_unref(frame);
        }
    }

    // A size of 0 sends a null packet, which tells the codec that the input ended. Draining after
    // each packet keeps the codec ready to accept the next one.
    bool Send(const std::uint8_t* data, int size, std::vector<std::int16_t>* out) {
        packet->data = const_cast<std::uint8_t*>(data);
        packet->size = size;
        const int sent = avcodec_send_packet(context, size > 0 ? packet : nullptr);
        if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR_EOF) return false;
        return Drain(out);
    }

    // False after a Reset that could not start again; Parse and Flush then refuse to work.
    bool Ready() const { return context && parser && packet && frame; }

    bool Parse(const std::uint8_t* data, std::size_t size, std::vector<std::int16_t>* out) {
        if (!Ready()) return false;
        // Pieces are copied so that every one ends in the padding the parser needs.
        while (size > 0) {
            const std::size_t piece = std::min(size, kPiece);
            padded.assign(piece + kPadding, 0);
            std::copy(data, data + piece, padded.begin());
            const std::uint8_t* at = padded.data();
            int left = static_cast<int>(piece);
            while (left > 0) {
                std::uint8_t* frameData = nullptr;
                int frameSize = 0;
                const int used = av_parser_parse2(parser, context, &frameData, &frameSize, at, left, AV_NOPTS_VALUE,
                                                  AV_NOPTS_VALUE, 0);
                if (used < 0) return false;
                at += used;
                left -= used;
                // The frame bytes may lie in the parser's own buffer and last only until the next
                // parse call, so they are sent at once.
                if (frameSize > 0 && !Send(frameData, frameSize, out)) return false;
                // No bytes used and no frame means no progress; without this the loop could go
                // round forever.
                if (used == 0 && frameSize == 0) break;
            }
            data += piece;
            size -= piece;
        }
        return true;
    }

    // The parser holds the last frame back until it is told the input ended.
    bool Flush(std::vector<std::int16_t>* out) {
        if (!Ready()) return false;
        for (;;) {
            std::uint8_t* frameData = nullptr;
            int frameSize = 0;
            av_parser_parse2(parser, context, &frameData, &frameSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (frameSize <= 0) break;
            if (!Send(frameData, frameSize, out)) return false;
        }
        return Send(nullptr, 0, out);
    }
};

std::unique_ptr<Mp3Decoder> Mp3Decoder::Make() {
    static std::once_flag quiet;
    // Damaged input is normal here; the library's complaints are not.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    auto state = std::make_unique<State>();
    state->codec = avcodec_find_decoder(AV_CODEC_ID_MP3);
    if (!state->codec || !state->Start()) return nullptr;
    return std::unique_ptr<Mp3Decoder>(new Mp3Decoder(std::move(state)));
}

Mp3Decoder::Mp3Decoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

Mp3Decoder::~Mp3Decoder() = default;

bool Mp3Decoder::Feed(const std::uint8_t* data, std::size_t size, std::vector<std::int16_t>* out) {
    if (!out || (!data && size)) return false;
    if (size == 0) return true;
    return state_->Parse(data, size, out);
}

bool Mp3Decoder::Finish(std::vector<std::int16_t>* out) {
    if (!out) return false;
    return state_->Flush(out);
}

// A failed restart is not reported here: the state is left empty, and the next Feed with bytes
// returns false. The sample count starts over, so the cap applies anew.
void Mp3Decoder::Reset() {
    const std::uint32_t channels = state_->channels;
    const std::uint32_t rate = state_->rate;
    state_->Free();
    state_->samples = 0;
    // The layout found first still holds for the rest of the stream.
    if (!state_->Start()) state_->Free();
    state_->channels = channels;
    state_->rate = rate;
}

std::uint32_t Mp3Decoder::Channels() const { return state_->channels; }
std::uint32_t Mp3Decoder::Rate() const { return state_->rate; }

}  // namespace snd
