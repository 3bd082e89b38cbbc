/*
 * Plain functions play the video module's entries, and the FakeVideoLibrary constructor puts them
 * in a table that BinkLibrary loads in place of a real module. Each fake entry writes a line to a
 * log and answers from one process-wide state, which tests read and steer through the class. Since
 * every new FakeVideoLibrary resets that state, only one should be alive at a time. Its destructor
 * takes the table away again, so the object has to outlive all use of the bound entries.
 */
#include "video/support/fake_video_library.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "render/video/video_texture_mgr.h"

namespace {

// The engine sees only the address of the inner handle, and FakeOf casts it back to the whole, so
// handle has to stay the first member.
struct FakeHandle {
    QVVideoHandle handle{};
    bool paused = false;
};

struct FakeState {
    std::vector<std::string> log;
    std::int32_t waitAnswer = 0;
    std::int32_t doFrameAnswer = 0;
    std::vector<std::string> failingPaths;
    QVVideoAllocFn alloc = nullptr;
    QVVideoFreeFn free = nullptr;
    std::string lastMemory;
};

// The entries' signatures have no room for a context pointer, so they reach their shared state
// through this function.
FakeState& State() {
    static FakeState state;
    return state;
}

// The attribute lets the compiler check the arguments against the format; it needs a declaration
// apart from the definition.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
    // Longer lines are cut to 511 characters, which a test matching a very long path would notice.
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    State().log.emplace_back(line);
}

// "fakevideo 32 16 4 10 1" gives a 32 by 16 video of 4 frames with rate 10/1. The caller owns the
// result and gives it back through FakeClose.
QVVideoHandle* OpenText(const std::string& text) {
    std::istringstream words(text);
    std::string magic;
    auto* fake = new FakeHandle();
    QVVideoHandle& handle = fake->handle;
    words >> magic >> handle.width >> handle.height >> handle.frameCount >> handle.rateNum >> handle.rateDen;
    // A missing or non-numeric field puts the stream in a failed state, so short or empty text
    // yields null, as a wrong first word does.
    if (magic != "fakevideo" || !words) {
        delete fake;
        return nullptr;
    }
    // Frames count from 1, which is also where FakeNextFrame wraps to.
    handle.frameNum = 1;
    return &handle;
}

FakeHandle* FakeOf(QVVideoHandle* video) { return reinterpret_cast<FakeHandle*>(video); }

QVVideoHandle* FakeOpen(const void* source, std::uint32_t flags) {
    std::string text;
    // The flag decides what source points to: a QVVideoMemory block or a null-terminated path.
    if (flags & kQVVideoOpenFromMemory) {
        const auto* memory = static_cast<const QVVideoMemory*>(source);
        text.assign(static_cast<const char*>(memory->data), memory->size);
        State().lastMemory = text;
        Record("OpenMemory(%zu, 0x%x)", text.size(), flags);
    } else {
        const std::string path = static_cast<const char*>(source);
        Record("Open(%s, 0x%x)", path.c_str(), flags);
        // The comparison is exact, including case and separators. It comes after the record, so a
        // refused open still shows in the log.
        for (const std::string& failing : State().failingPaths) {
            if (failing == path) return nullptr;
        }
        std::ifstream file(path, std::ios::binary);
        if (!file) return nullptr;
        std::stringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    return OpenText(text);
}

void FakeClose(QVVideoHandle* video) {
    Record("Close");
    delete FakeOf(video);
}

std::int32_t FakeWait(QVVideoHandle*) {
    Record("Wait");
    return State().waitAnswer;
}

std::int32_t FakeCopyToBuffer(QVVideoHandle* video, void* bits, std::int32_t pitch, std::uint32_t height,
                              std::uint32_t x, std::uint32_t y, std::uint32_t flags) {
    Record("CopyToBuffer(%d, %u, %u, %u, 0x%x)", pitch, height, x, y, flags);
    // The frame number lands in the first pixel, so a test sees what arrived.
    std::memcpy(bits, &video->frameNum, sizeof video->frameNum);
    return 0;
}

std::int32_t FakeDoFrame(QVVideoHandle* video) {
    Record("DoFrame(%u)", video->frameNum);
    return State().doFrameAnswer;
}

void FakeNextFrame(QVVideoHandle* video) {
    Record("NextFrame(%u)", video->frameNum);
    // With 4 frames the number runs 1, 2, 3, 4, 1. FakeDoFrame leaves it alone, so only this and
    // FakeGoto move the position.
    video->frameNum = video->frameNum >= video->frameCount ? 1 : video->frameNum + 1;
}

std::int32_t FakePause(QVVideoHandle* video, std::int32_t pause) {
    Record("Pause(%d)", pause);
    FakeOf(video)->paused = pause != 0;
    return pause;
}

std::int32_t FakeSetVideoOnOff(QVVideoHandle*, std::int32_t on) {
    Record("SetVideoOnOff(%d)", on);
    return on;
}

std::int32_t FakeSetSoundOnOff(QVVideoHandle*, std::int32_t on) {
    Record("SetSoundOnOff(%d)", on);
    return on;
}

void FakeGoto(QVVideoHandle* video, std::uint32_t frame, std::int32_t flags) {
    Record("Goto(%u, %d)", frame, flags);
    video->frameNum = frame;
}

void FakeSetMemory(QVVideoAllocFn alloc, QVVideoFreeFn free) {
    Record("SetMemory");
    State().alloc = alloc;
    State().free = free;
}

// Brings entries of different signatures to the one pointer type the export table holds.
template <class Function>
void* Address(Function function) {
    return reinterpret_cast<void*>(function);
}

}  // namespace

FakeVideoLibrary::FakeVideoLibrary(const char* missing) {
    // The reset has to come before the load, which calls FakeSetMemory; done later it would wipe
    // the allocator just received.
    State() = FakeState();
    const BinkTestExport all[] = {
        {kQVVideoOpenName, Address(&FakeOpen)},
        {kQVVideoCloseName, Address(&FakeClose)},
        {kQVVideoWaitName, Address(&FakeWait)},
        {kQVVideoCopyToBufferName, Address(&FakeCopyToBuffer)},
        {kQVVideoDoFrameName, Address(&FakeDoFrame)},
        {kQVVideoNextFrameName, Address(&FakeNextFrame)},
        {kQVVideoPauseName, Address(&FakePause)},
        {kQVVideoSetVideoOnOffName, Address(&FakeSetVideoOnOff)},
        {kQVVideoSetSoundOnOffName, Address(&FakeSetSoundOnOff)},
        {kQVVideoGotoName, Address(&FakeGoto)},
        {kQVVideoSetMemoryName, Address(&FakeSetMemory)},
    };
    for (const BinkTestExport& entry : all) {
        // A null missing keeps all eleven entries.
        if (!missing || std::strcmp(missing, entry.name) != 0) exports_.push_back(entry);
    }
    // The table is passed as a bare pointer without a count, so a null name marks its end.
    exports_.push_back({nullptr, nullptr});
    // Loading an already loaded library does nothing, so the old binding has to go first. The
    // library is given the vector's own storage, so exports_ must not grow after this.
    BinkLibrary::Instance().Unload();
    BinkLibrary::Instance().SetTestExports(exports_.data());
    BinkLibrary::Instance().Load();
}

FakeVideoLibrary::~FakeVideoLibrary() {
    // The textures go first, while the entries are still bound for any video they hold. The table
    // pointer is cleared last, before exports_ is destroyed.
    CVideoTextureMgr::Instance().Term();
    BinkLibrary::Instance().Unload();
    BinkLibrary::Instance().SetTestExports(nullptr);
}

std::string FakeVideoLibrary::VideoText(std::uint32_t width, std::uint32_t height, std::uint32_t frames,
                                        std::uint32_t rateNum, std::uint32_t rateDen) {
    // The order of the fields has to match the reads in OpenText.
    return "fakevideo " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(frames) + " " +
           std::to_string(rateNum) + " " + std::to_string(rateDen);
}

// This refers to the live log, so later calls appear in it and ClearLog empties it; copy it to
// keep a snapshot.
const std::vector<std::string>& FakeVideoLibrary::Log() const { return State().log; }
void FakeVideoLibrary::ClearLog() { State().log.clear(); }

std::size_t FakeVideoLibrary::Count(const std::string& prefix) const { return Lines(prefix).size(); }

// "Open" also matches "OpenMemory(...", while "Open(" picks only opens by path. An empty prefix
// matches every line.
std::vector<std::string> FakeVideoLibrary::Lines(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : State().log) {
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    }
    return lines;
}

void FakeVideoLibrary::SetWaitAnswer(std::int32_t answer) { State().waitAnswer = answer; }
void FakeVideoLibrary::SetDoFrameAnswer(std::int32_t answer) { State().doFrameAnswer = answer; }
void FakeVideoLibrary::FailPath(const std::string& path) { State().failingPaths.push_back(path); }
QVVideoAllocFn FakeVideoLibrary::Alloc() const { return State().alloc; }
QVVideoFreeFn FakeVideoLibrary::Free() const { return State().free; }
std::string FakeVideoLibrary::LastMemory() const { return State().lastMemory; }
