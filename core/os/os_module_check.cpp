// The check of a module file before the loader maps it. The loader trusts
// the program headers and maps each segment's file range; a range past the
// file's end maps pages with no bytes behind them, and the first touch ends
// the process with SIGBUS. Reads go through pread into stack buffers: the
// engine heap checks its own module with this before it can allocate.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/os/os_module.h"

namespace {

#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
#elif defined(__arm__)
constexpr unsigned kMachine = EM_ARM;
#elif defined(__riscv)
constexpr unsigned kMachine = EM_RISCV;
#else
#error "add this machine's ELF machine number"
#endif

constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

// Reads exactly size bytes at the offset.
bool ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// True when [offset, offset + length) lies inside a file of fileSize bytes.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize) {
    return offset <= fileSize && length <= fileSize - offset;
}

bool IsHeaderOfThisMachine(const ElfW(Ehdr)& header) {
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == kClass &&
           header.e_ident[EI_DATA] == kByteOrder && header.e_ident[EI_VERSION] == EV_CURRENT &&
           header.e_type == ET_DYN && header.e_machine == kMachine && header.e_version == EV_CURRENT &&
           header.e_ehsize >= sizeof(ElfW(Ehdr));
}

bool CheckOpenFile(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);

    ElfW(Ehdr) header;
    if (fileSize < sizeof header || !ReadAt(fd, &header, sizeof header, 0)) return false;
    if (!IsHeaderOfThisMachine(header)) return false;
    // PN_XNUM would move the count into a section header: no module of ours
    // has that many, so refuse it rather than follow it.
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum >= PN_XNUM) return false;
    const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * header.e_phentsize;
    if (!Inside(header.e_phoff, tableSize, fileSize)) return false;

    bool loads = false;
    for (std::uint32_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        if (!ReadAt(fd, &segment, sizeof segment, header.e_phoff + std::uint64_t{i} * sizeof segment)) return false;
        if (!Inside(segment.p_offset, segment.p_filesz, fileSize)) return false;
        if (segment.p_type == PT_LOAD) {
            if (segment.p_filesz > segment.p_memsz) return false;
            loads = true;
        }
    }
    return loads;
}

}  // namespace

bool os_IsLoadableModuleFile(const char* diskPath) {
    if (!diskPath || !*diskPath) return false;
    int fd;
    do {
        fd = ::open(diskPath, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    const bool loadable = CheckOpenFile(fd);
    ::close(fd);
    return loadable;
}
