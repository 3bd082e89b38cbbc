/*
 * Keeps the last historyLength_ rows of samples in a ring, with a running sum for each series, so
 * that an average normally needs no walk over the ring. Create builds a whole graph or none.
 * AddValues overwrites the oldest row, corrects the sums and, while a log is open, writes the row
 * as text. The ring, the sums and the counts of non-finite samples must change together, or
 * GetAverage no longer matches the samples. The display setters mark the whole history for
 * redrawing, and the renderer's objects are made and released as one set.
 */
#include "core/graphs/perf_graph.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "core/base/strings.h"

namespace {

template <typename T>
T* AllocZeroed(std::uint64_t count) {
    // Null can mean that nothing was asked for or that the block could not be had; Create tells
    // the two apart by looking at the count again.
    if (count == 0) return nullptr;
    // Dividing the limit keeps the test itself from overflowing.
    if (count > SIZE_MAX / sizeof(T)) return nullptr;
    void* const block = mem_Alloc(static_cast<std::size_t>(count * sizeof(T)));
    // AddValues subtracts the old row from its first call on, so the samples must start at 0 like
    // the sums.
    if (block) std::memset(block, 0, static_cast<std::size_t>(count * sizeof(T)));
    return static_cast<T*>(block);
}

std::uint32_t Smallest(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

}  // namespace

CPerfGraph* CPerfGraph::Create(const char* name, std::uint32_t historyLength, std::uint32_t seriesCount,
                               std::uint32_t height, std::uint32_t width, const char* info) {
    // The product is counted in 64 bits: 32 bits would wrap into a block
    // smaller than the ring the writes walk.
    const std::uint64_t sampleCount = static_cast<std::uint64_t>(historyLength) * seriesCount;
    if (sampleCount > SIZE_MAX / sizeof(float)) return nullptr;
    CPerfGraph* const graph = new (std::nothrow) CPerfGraph();
    if (!graph) return nullptr;
    graph->historyLength_ = historyLength;
    graph->seriesCount_ = seriesCount;
    graph->name_ = DuplicateString(name);
    graph->info_ = DuplicateString(info);
    graph->samples_ = AllocZeroed<float>(sampleCount);
    graph->sums_ = AllocZeroed<double>(seriesCount);
    graph->colours_ = AllocZeroed<std::uint32_t>(seriesCount);
    graph->nonFinite_ = AllocZeroed<std::uint32_t>(seriesCount);
    // A null pointer is a failure only where something was asked for: a null name or a series
    // count of 0 rightly leaves null. On failure the destructor gives back what was made, while
    // the other pointers are still null.
    const bool made = (graph->name_ || !name) && (graph->info_ || !info) && (graph->samples_ || sampleCount == 0) &&
                      (graph->sums_ || seriesCount == 0) && (graph->colours_ || seriesCount == 0) &&
                      (graph->nonFinite_ || seriesCount == 0);
    if (!made) {
        delete graph;
        return nullptr;
    }
    for (std::uint32_t i = 0; i < seriesCount; ++i) graph->colours_[i] = kGraphSeriesColour;
    // The image is never taller than the history has rows: height 200 with 64 samples gives 64.
    // Either side stops at 1024.
    graph->imageHeight_ = Smallest(Smallest(height, historyLength), kGraphMaxImageSide);
    graph->imageWidth_ = Smallest(width, kGraphMaxImageSide);
    return graph;
}

CPerfGraph::~CPerfGraph() {
    ReleaseRenderData();
    StopLog();
    mem_Free(samples_);
    mem_Free(sums_);
    mem_Free(colours_);
    mem_Free(nonFinite_);
    mem_Free(info_);
    mem_Free(name_);
}

void CPerfGraph::AddValues(const float* values, std::uint32_t count) {
    // Without history there is no row to write, and the remainder at the end would divide by zero.
    if (historyLength_ == 0) return;
    // writeIndex_ is the oldest row, the one replaced now. With 3 series and index 4 the row
    // starts at sample 12.
    float* const row = samples_ + static_cast<std::uint64_t>(writeIndex_) * seriesCount_;
    for (std::uint32_t i = 0; i < seriesCount_; ++i) {
        // Values beyond the series count are ignored.
        const float x = (values && i < count) ? values[i] : 0.0f;
        // The old sample was either added to the sum or counted as non-finite, by this same test,
        // so exactly one of the two is undone. If 5 gives way to infinity, the sum loses 5 and the
        // count rises by 1; the count falls again when that row is next overwritten.
        if (std::isfinite(row[i])) {
            sums_[i] -= static_cast<double>(row[i]);
        } else {
            --nonFinite_[i];
        }
        if (std::isfinite(x)) {
            sums_[i] += static_cast<double>(x);
        } else {
            ++nonFinite_[i];
        }
        row[i] = x;
    }
    if (log_.IsOpen()) WriteLogLine(row, seriesCount_);
    ++redrawCount_;
    writeIndex_ = (writeIndex_ + 1) % historyLength_;
}

void CPerfGraph::WriteLogLine(const float* values, std::uint32_t count) {
    std::string line;
    // Large enough for any finite float under %f: 39 digits, sign, point, 6 decimals, the ", " and
    // the terminator make 50.
    char number[64];
    for (std::uint32_t i = 0; i < count; ++i) {
        SafeSprintf(number, sizeof(number), i ? ", %f" : "%f", static_cast<double>(values[i]));
        line += number;
    }
    line += '\n';
    // Write errors leave the log as it is.
    log_.Write(line.data(), static_cast<std::uint32_t>(line.size()));
}

// Divides by the whole history and not by the rows written so far: in a ring of 4, a single value
// of 8 averages 2.
bool CPerfGraph::GetAverage(std::uint32_t series, float* average) const {
    if (average) *average = 0.0f;
    if (!average || series >= seriesCount_) return false;
    if (historyLength_ == 0) return true;
    double sum = sums_[series];
    // The running sum leaves non-finite samples out. Adding up the ring lets them show in the
    // average as infinity or NaN; once they are overwritten, the running sum serves again.
    if (nonFinite_[series] != 0) {
        sum = 0.0;
        for (std::uint32_t row = 0; row < historyLength_; ++row) sum += GetSample(row, series);
    }
    *average = static_cast<float>(sum / historyLength_);
    return true;
}

bool CPerfGraph::SetSeriesColour(std::uint32_t series, std::uint32_t colour) {
    if (series >= seriesCount_) return false;
    colours_[series] = colour;
    RedrawAll();
    return true;
}

void CPerfGraph::SetRange(float a, float b) {
    rangeMin_ = a < b ? a : b;
    rangeMax_ = a < b ? b : a;
    RedrawAll();
}

void CPerfGraph::SetBackground(std::uint32_t colour) {
    background_ = colour;
    RedrawAll();
}

void CPerfGraph::SetSecondColour(std::uint32_t colour) {
    secondColour_ = colour;
    RedrawAll();
}

float CPerfGraph::GetSample(std::uint32_t row, std::uint32_t series) const {
    if (row >= historyLength_ || series >= seriesCount_) return 0.0f;
    return samples_[static_cast<std::uint64_t>(row) * seriesCount_ + series];
}

std::uint32_t CPerfGraph::GetSeriesColour(std::uint32_t series) const {
    return series < seriesCount_ ? colours_[series] : 0;
}

bool CPerfGraph::StartLog(const char* file) {
    // Comes before the test for null, so a null file ends the current log and starts none.
    StopLog();
    return file && log_.Open(file, false);
}

void CPerfGraph::StopLog() { log_.Close(); }

bool CPerfGraph::MakeRenderData() {
    // Without this a second call would lose the pointers to the objects of the first.
    ReleaseRenderData();
    IRenderServices& renderer = core_GetRenderServices();
    RenderFontRequest font{};
    SafeStrcpy(font.typeface, kGraphFontTypeface, sizeof(font.typeface));
    font.size = kGraphFontSize;
    char16_t wideName[kGraphNameChars + 1] = {};
    for (std::uint32_t i = 0; name_ && name_[i] && i < kGraphNameChars; ++i) {
        // The cast through unsigned char keeps bytes from 0x80 up from turning negative: 0xE9
        // becomes 0x00E9, not 0xFFE9. The loop stops at 255 units, so the last one stays 0 as
        // terminator.
        wideName[i] = static_cast<char16_t>(static_cast<unsigned char>(name_[i]));
    }
    // Each object is made only if the one before it exists, so digitsText_ alone tells at the end
    // whether all four were made.
    image_ = renderer.CreateImage(imageWidth_, imageHeight_);
    if (image_) texture_ = renderer.AllocTexture();
    if (texture_) {
        RedrawAll();
        nameText_ = renderer.CreateGlyphText(wideName, font);
    }
    if (nameText_) digitsText_ = renderer.CreateGlyphText(u"0123456789.-", font);
    if (digitsText_) return true;
    ReleaseRenderData();
    return false;
}

// Releases in the reverse order of creation and accepts a partly made set. Clearing the pointers
// allows repeated calls, as from MakeRenderData and later the destructor, and makes HasRenderData
// report false.
void CPerfGraph::ReleaseRenderData() {
    IRenderServices& renderer = core_GetRenderServices();
    if (digitsText_) renderer.ReleaseGlyphText(digitsText_);
    if (nameText_) renderer.ReleaseGlyphText(nameText_);
    if (texture_) renderer.ReleaseTexture(texture_);
    if (image_) renderer.FreeImage(image_);
    digitsText_ = nameText_ = nullptr;
    texture_ = nullptr;
    image_ = nullptr;
}
