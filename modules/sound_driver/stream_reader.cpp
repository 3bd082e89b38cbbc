/*
 * Reads a wave file or memory image and hands out interleaved PCM frames. Start must succeed
 * first: it reads the layout and settles the output format. Plain PCM is copied straight from the
 * source, while IMA ADPCM and MP3 pass through DecodeMore into pending_, from which Read takes its
 * frames. readAt_ counts bytes used of the data chunk, pendingAt_ samples used of pending_, and
 * frameAt_ the frames given out of compressed data. Rewind resets all three, and Seek builds on
 * it.
 */
#include "modules/sound_driver/stream_reader.h"

#include <algorithm>

#include "modules/sound_driver/ima_adpcm.h"
#include "modules/sound_driver/pcm_image.h"
#include "platform/sound/wav_file_writer.h"

namespace snddrv {
namespace {

constexpr std::size_t kMp3Piece = 4096;
// MPEG layer 3 must show its layout within this much data.
constexpr std::uint64_t kMp3ProbeBytes = 64 * 1024;

}  // namespace

std::unique_ptr<StreamReader> StreamReader::Open(const char* path, std::uint32_t offset) {
    std::unique_ptr<StreamReader> reader(new StreamReader());
    if (!reader->file_.Open(path, offset)) return nullptr;
    reader->source_ = &reader->file_;
    if (!reader->Start()) return nullptr;
    return reader;
}

std::unique_ptr<StreamReader> StreamReader::OpenMemory(const void* data, std::size_t size) {
    if (!data) return nullptr;
    std::unique_ptr<StreamReader> reader(new StreamReader());
    reader->memory_ = std::make_unique<MemorySource>(data, size);
    reader->source_ = reader->memory_.get();
    if (!reader->Start()) return nullptr;
    return reader;
}

bool StreamReader::Start() {
    if (ReadWaveLayout(*source_, &layout_) != WaveError::None) return false;
    const QVWaveFormat& format = layout_.format;
    switch (format.formatTag) {
    case kQVWaveFormatPcm:
        format_ = {format.channels, format.bitsPerSample, format.samplesPerSec};
        // Data shorter than one frame is refused; for 16-bit stereo that is less than 4 bytes.
        return layout_.dataSize >= format_.FrameBytes();
    case kQVWaveFormatImaAdpcm:
        // The decoder gives 16-bit samples whatever sample size the header names.
        format_ = {format.channels, 16, format.samplesPerSec};
        // The last block can be padded, so the file's own frame count, when present, tells Read
        // where to stop.
        if (layout_.factFrames) frameEnd_ = layout_.factFrames;
        return true;
    case kQVWaveFormatMpegLayer3:
        mp3_ = snd::Mp3Decoder::Make();
        if (!mp3_) return false;
        // Channels and rate are known only once something has decoded. Samples decoded on the way
        // stay in pending_ and are the first that Read gives out. At 4096 bytes a piece, this
        // gives up after 16 pieces.
        while (mp3_->Channels() == 0 && readAt_ < kMp3ProbeBytes) {
            if (!DecodeMore()) return false;
        }
        if (mp3_->Channels() == 0) return false;
        format_ = {mp3_->Channels(), 16, mp3_->Rate()};
        return true;
    default: return false;
    }
}

// Appends decoded samples to pending_. True means progress, not that samples came out, as the MP3
// decoder may need more data first; callers therefore loop.
bool StreamReader::DecodeMore() {
    const QVWaveFormat& format = layout_.format;
    if (readAt_ >= layout_.dataSize) {
        // The decoder may still hold samples when the data is used up. mp3Done_ makes sure it is
        // flushed once only.
        if (!mp3_ || mp3Done_) return false;
        mp3Done_ = true;
        return mp3_->Finish(&pending_);
    }
    // ADPCM is decoded one whole block at a time; only the last one may be shorter.
    const std::size_t want = mp3_ ? kMp3Piece : format.blockAlign;
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(want, layout_.dataSize - readAt_));
    std::vector<std::uint8_t> bytes(length);
    if (!source_->Read(layout_.dataOffset + readAt_, bytes.data(), length)) return false;
    readAt_ += length;
    if (mp3_) {
        if (mp3_->Feed(bytes.data(), bytes.size(), &pending_)) return true;
        // A change of layout or a failing library ends the stream here.
        readAt_ = layout_.dataSize;
        mp3Done_ = true;
        return false;
    }
    const std::uint32_t perBlock = ImaFramesPerBlock(format.blockAlign, format.channels);
    const std::size_t before = pending_.size();
    // Makes room for a full block, then cuts back to the frames really decoded, since a short
    // block gives fewer.
    pending_.resize(before + std::size_t{perBlock} * format.channels);
    const std::uint32_t frames = ImaDecodeBlock(bytes.data(), bytes.size(), format.channels, perBlock,
                                                pending_.data() + before);
    pending_.resize(before + std::size_t{frames} * format.channels);
    return true;
}

std::uint32_t StreamReader::ReadPcm(std::uint32_t frames, std::vector<std::uint8_t>* out) {
    const std::uint32_t frameBytes = format_.FrameBytes();
    // Capping readAt_ keeps the unsigned subtraction from wrapping. Only whole frames count: 10
    // bytes left at 4 bytes a frame give 2 frames, and the odd 2 bytes are never read.
    const std::uint64_t left = (layout_.dataSize - std::min<std::uint64_t>(readAt_, layout_.dataSize)) / frameBytes;
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, left));
    if (count == 0) return 0;
    const std::size_t before = out->size();
    out->resize(before + std::size_t{count} * frameBytes);
    if (!source_->Read(layout_.dataOffset + readAt_, out->data() + before, std::size_t{count} * frameBytes)) {
        // A failed read leaves out as it was and moves to the end of the data, so later reads
        // return 0 as well.
        out->resize(before);
        readAt_ = layout_.dataSize;
        return 0;
    }
    readAt_ += std::uint64_t{count} * frameBytes;
    return count;
}

// May return fewer frames than asked for. Zero means the end, which a looping Stream answers with
// Rewind.
std::uint32_t StreamReader::Read(std::uint32_t frames, std::vector<std::uint8_t>* out) {
    if (layout_.format.formatTag == kQVWaveFormatPcm) return ReadPcm(frames, out);
    if (frameAt_ >= frameEnd_) return 0;
    frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, frameEnd_ - frameAt_));
    const std::uint32_t channels = format_.channels;
    // The decoding happens in the condition. It stops when enough frames wait or nothing more can
    // be decoded, and what there is gets handed out.
    while ((pending_.size() - pendingAt_) / channels < frames && DecodeMore()) {
    }
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(frames, (pending_.size() - pendingAt_) / channels));
    const std::size_t before = out->size();
    out->resize(before + std::size_t{count} * channels * 2);
    snd::WriteSampleBytes(pending_.data() + pendingAt_, std::size_t{count} * channels, out->data() + before);
    pendingAt_ += std::size_t{count} * channels;
    frameAt_ += count;
    // Used samples are dropped only once they make up more than half, so the rest is not moved on
    // every read. With 5000 of 8000 used, 3000 move to the front; with 3000 used, all stay.
    if (pendingAt_ * 2 > pending_.size()) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_));
        pendingAt_ = 0;
    }
    return count;
}

void StreamReader::Rewind() {
    readAt_ = 0;
    frameAt_ = 0;
    pending_.clear();
    pendingAt_ = 0;
    if (mp3_) {
        mp3_->Reset();
        // Lets the decoder be flushed again at the end of the next pass.
        mp3Done_ = false;
    }
}

void StreamReader::Seek(std::uint64_t frame) {
    Rewind();
    const QVWaveFormat& format = layout_.format;
    if (format.formatTag == kQVWaveFormatPcm) {
        // A position past the end lands on the end, where the next read returns 0.
        readAt_ = std::min<std::uint64_t>(frame * format_.FrameBytes(), layout_.dataSize);
        return;
    }
    std::uint64_t skip = frame;
    if (format.formatTag == kQVWaveFormatImaAdpcm) {
        // Blocks decode independently, so the seek jumps to the one holding the frame. With 505
        // frames a block, frame 1200 lies in block 2, which starts at frame 1010, leaving 190 to
        // skip.
        const std::uint32_t perBlock = ImaFramesPerBlock(format.blockAlign, format.channels);
        const std::uint64_t block = frame / perBlock;
        readAt_ = std::min<std::uint64_t>(block * format.blockAlign, layout_.dataSize);
        frameAt_ = block * perBlock;
        skip = frame - frameAt_;
    }
    // The rest is decoded and dropped.
    std::vector<std::uint8_t> dropped;
    // For MP3 the skip runs from the very start, so a far seek costs the decoding of all before
    // it. Pieces of 4096 frames bound the memory used.
    while (skip > 0) {
        dropped.clear();
        const std::uint32_t got = Read(static_cast<std::uint32_t>(std::min<std::uint64_t>(skip, 4096)), &dropped);
        if (got == 0) return;
        skip -= got;
    }
}

}  // namespace snddrv
