// Whole video files held in memory for the module to play from, shared by
// name (letter case ignored) with a count of references. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct VideoFileEntry {
    char* name;  // the name asked for
    std::uint32_t references;
    std::uint8_t* bytes;
    std::uint32_t size;
};

class VideoFileCache {
public:
    static VideoFileCache& Instance();

    VideoFileCache() = default;
    VideoFileCache(const VideoFileCache&) = delete;
    VideoFileCache& operator=(const VideoFileCache&) = delete;
    ~VideoFileCache() { Clear(); }

    // The cached entry with one more reference, or the file read whole: its
    // detail-level name first, then the name itself. False, with a console
    // line, when neither opens, the file is 4 GiB or more, or it cannot be
    // read.
    bool Open(const char* name, VideoFileEntry** out);
    // One reference less; the last frees the entry.
    void Release(VideoFileEntry* entry);
    VideoFileEntry* Find(const char* name) const;
    // Frees every entry (tests, exit).
    void Clear();
    std::size_t Count() const { return entries_.size(); }

private:
    std::vector<VideoFileEntry*> entries_;
};
