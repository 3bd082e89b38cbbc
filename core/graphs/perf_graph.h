// One performance graph: a ring of samples (history length x series count,
// one row of series values per sample), the sum of each series over the
// ring, display settings, an optional CSV log, and the render data it holds
// while shown (an image, a texture handle and two glyph texts of the
// renderer). Main thread only.
#pragma once

#include <cstdint>

#include "core/memory/mem.h"
#include "core/os/win32_file.h"
#include "core/render_services/render_services.h"

inline constexpr std::uint32_t kGraphSeriesColour = 0xFFFF0000u;
inline constexpr std::uint32_t kGraphBackground = 0xAF000000u;
inline constexpr std::uint32_t kGraphMaxImageSide = 1024;
inline constexpr std::uint32_t kGraphNameChars = 255;
inline constexpr char kGraphFontTypeface[] = "Ariel";
inline constexpr std::int32_t kGraphFontSize = 14;

class CPerfGraph {
public:
    QV_ENGINE_HEAP_OPERATORS

    // Null when the samples of history x series cannot be counted or had,
    // or a copy fails. One reference.
    static CPerfGraph* Create(const char* name, std::uint32_t historyLength, std::uint32_t seriesCount,
                              std::uint32_t height, std::uint32_t width, const char* info);
    // Releases the render data, closes the log, frees the buffers.
    ~CPerfGraph();
    CPerfGraph(const CPerfGraph&) = delete;
    CPerfGraph& operator=(const CPerfGraph&) = delete;

    // Missing values count as 0; each call writes one CSV line while a log
    // is open.
    void AddValues(const float* values, std::uint32_t count);
    // Sum over the ring / history length (0 without history); false for a
    // series not below the count.
    bool GetAverage(std::uint32_t series, float* average) const;
    bool SetSeriesColour(std::uint32_t series, std::uint32_t colour);
    void SetRange(float a, float b);
    void SetBackground(std::uint32_t colour);
    void SetSecondColour(std::uint32_t colour);
    void SetOption(std::uint32_t value) { option_ = value; }

    // Closes an open log and opens the file anew; false (no log) when it
    // cannot be opened.
    bool StartLog(const char* file);
    void StopLog();
    bool IsLogging() const { return log_.IsOpen(); }

    // Releases old render data and makes it anew; on any failure everything
    // made is released again and false returns.
    bool MakeRenderData();
    void ReleaseRenderData();
    bool HasRenderData() const { return image_ != nullptr; }

    void AddRef() { ++references_; }
    // The count after the release.
    std::int32_t DropRef() { return --references_; }
    std::int32_t GetReferences() const { return references_; }

    const char* GetName() const { return name_; }
    const char* GetInfo() const { return info_; }
    std::uint32_t GetHistoryLength() const { return historyLength_; }
    std::uint32_t GetSeriesCount() const { return seriesCount_; }
    std::uint32_t GetWriteIndex() const { return writeIndex_; }
    float GetSample(std::uint32_t row, std::uint32_t series) const;
    std::uint32_t GetSeriesColour(std::uint32_t series) const;
    std::uint32_t GetBackground() const { return background_; }
    std::uint32_t GetSecondColour() const { return secondColour_; }
    float GetRangeMin() const { return rangeMin_; }
    float GetRangeMax() const { return rangeMax_; }
    std::uint32_t GetRedrawCount() const { return redrawCount_; }
    std::uint32_t GetImageWidth() const { return imageWidth_; }
    std::uint32_t GetImageHeight() const { return imageHeight_; }
    std::uint32_t GetOption() const { return option_; }

private:
    CPerfGraph() = default;
    void RedrawAll() { redrawCount_ = historyLength_; }
    void WriteLogLine(const float* values, std::uint32_t count);

    char* name_ = nullptr;
    char* info_ = nullptr;
    RenderGlyphText* nameText_ = nullptr;
    RenderGlyphText* digitsText_ = nullptr;
    std::int32_t references_ = 1;
    std::uint32_t historyLength_ = 0;
    std::uint32_t seriesCount_ = 0;
    std::uint32_t writeIndex_ = 0;
    float* samples_ = nullptr;
    // Doubles: a float sum that adds and takes away every sample of a long
    // run drifts away from the ring it stands for.
    double* sums_ = nullptr;
    // Samples that are no finite number stay out of the sums, which they
    // would spoil for good; while the ring holds any, its series is summed
    // anew.
    std::uint32_t* nonFinite_ = nullptr;
    std::uint32_t* colours_ = nullptr;
    std::uint32_t background_ = kGraphBackground;
    std::uint32_t secondColour_ = 0;
    float rangeMin_ = 0.0f;
    float rangeMax_ = 100.0f;
    std::uint32_t redrawCount_ = 0;
    std::uint32_t imageHeight_ = 0;
    std::uint32_t imageWidth_ = 0;
    std::uint32_t option_ = 0;
    CWin32WriteFile log_;
    RenderTexture* texture_ = nullptr;
    RenderImage* image_ = nullptr;
};
