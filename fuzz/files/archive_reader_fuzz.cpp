// Opens arbitrary bytes as an archive and, when they are accepted, finds,
// lists and reads every member the tables name. Nothing may read out of
// bounds, loop or leak, whatever the bytes say.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/archive/archive_tree.h"
#include "files/manager/file_list.h"

namespace {

// Bytes read per input at most, so a member claiming terabytes cannot stall a run.
constexpr std::uint64_t kReadBudget = 4u << 20;

struct InputFile {
    InputFile() {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        path = std::string(base) + "/qv_fuzz_archive_XXXXXX";
        fd = ::mkstemp(path.data());
        if (fd < 0) std::abort();
    }
    ~InputFile() {
        ::close(fd);
        ::unlink(path.c_str());
    }
    void Write(const std::uint8_t* data, std::size_t size) const {
        if (::ftruncate(fd, 0) != 0) std::abort();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t put = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (put <= 0) std::abort();
            done += static_cast<std::size_t>(put);
        }
    }
    std::string path;
    int fd = -1;
};

void ReadMember(CArchiveTree* archive, const std::string& path, std::uint64_t* budget) {
    IInStream* stream = archive->OpenFile(path.c_str());
    if (!stream) std::abort();  // every member the tables name must open
    std::vector<std::uint8_t> block(65536);
    std::uint64_t left = stream->GetLen();
    while (left > 0 && *budget > 0) {
        const std::uint32_t step = static_cast<std::uint32_t>(left < block.size() ? left : block.size());
        const QVResult result = stream->Read(block.data(), step);
        if (result != QV_OK) break;
        left -= step;
        *budget -= step < *budget ? step : *budget;
    }
    if (stream->CanSeek()) {
        stream->SeekTo(stream->GetLen() / 2);
        char text[32];
        stream->ReadString(text, sizeof(text));
    }
    stream->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile input;
    input.Write(data, size);
    CArchiveTree* archive = new CArchiveTree();
    if (archive->Open(input.path.c_str())) {
        std::uint64_t budget = kReadBudget;
        for (std::uint32_t d = 0; d < archive->GetDirCount(); ++d) {
            const ArchiveDirRecord* dir = archive->GetDir(d);
            FileListEntry* list = nullptr;
            archive->ListDirectory(dir->name, &list);
            FileListFree(list);
            for (std::uint32_t f = 0; f < dir->fileCount; ++f) {
                const std::string path = *dir->name ? std::string(dir->name) + "\\" + dir->files[f].name : dir->files[f].name;
                // Unsorted tables may hide a member from the search; that is no fault.
                if (archive->FindFile(path.c_str()) != &dir->files[f]) continue;
                ReadMember(archive, path, &budget);
            }
        }
    }
    archive->Release();
    return 0;
}
