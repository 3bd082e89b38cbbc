/*
 * Loads a small fixture module through the os_ functions, then checks which damaged copies of it
 * are refused. The damage tests read the fixture into a byte vector, shorten it or change a header
 * field, write the result to a temp folder and try to load that file. HeaderOf and SegmentOf copy
 * the ELF structures out of the bytes, and LoaderEnd works out how much of the file a loader
 * needs. A copy that keeps exactly that much must still load.
 */
#include "core/os/os_module.h"

#include <elf.h>
#include <link.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/disk_bytes.h"
#include "support/temp_folder.h"

namespace {

// The fixture module lands next to the test programs.
std::string ModuleFolder() {
    // With an error code the call does not throw; a failure comes back as an empty string, which
    // the first test asserts against before it builds a path.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

TEST(OsModule, LoadsByPathIgnoringCaseAndFindsExports) {
    ASSERT_FALSE(ModuleFolder().empty());
    const std::string path = ModuleFolder() + "\\ostestmodule.DLL";
    // Checked before the load, so that the later true answers can come from this load alone.
    EXPECT_FALSE(os_IsModuleLoaded("OsTestModule.dll"));
    OsModule module = os_LoadLibrary(path.c_str());
    ASSERT_NE(module, nullptr);
    using Answer = int (*)();
    auto answer = reinterpret_cast<Answer>(os_GetProcAddress(module, "OsTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // The fixture gives default visibility to the answer function alone, so this lookup fails as
    // long as the fixture is built with hidden visibility as its default.
    EXPECT_EQ(os_GetProcAddress(module, "OsTestModuleHidden"), nullptr);
    EXPECT_EQ(os_GetProcAddress(module, "Missing"), nullptr);

    EXPECT_TRUE(os_IsModuleLoaded("ostestmodule.dll"));
    EXPECT_TRUE(os_IsModuleLoaded(path.c_str()));
    EXPECT_TRUE(os_FreeLibrary(module));
    // The one reference was given back above, so the module must really be gone and not just
    // marked as free.
    EXPECT_FALSE(os_IsModuleLoaded("OsTestModule.dll"));
}

TEST(OsModule, ABareNameMeansTheCurrentFolder) {
    // A system library is on the search path but not in the current folder.
    EXPECT_EQ(os_LoadLibrary("libc.so.6"), nullptr);
    EXPECT_EQ(os_LoadLibrary(""), nullptr);
    EXPECT_EQ(os_LoadLibrary(nullptr), nullptr);
    EXPECT_EQ(os_LoadLibrary("missing\\Module.dll"), nullptr);
    EXPECT_FALSE(os_FreeLibrary(nullptr));
    EXPECT_EQ(os_GetProcAddress(nullptr, "x"), nullptr);
}

using Bytes = std::vector<unsigned char>;

Bytes FixtureBytes() {
    return test_bytes::ReadDisk(ModuleFolder() + "/OsTestModule.dll");
}

// Copies the header out instead of casting, since a byte vector promises no alignment for it.
// Bytes too short for a header give a zeroed one, whose e_phnum of 0 makes the loops over segments
// run no times.
ElfW(Ehdr) HeaderOf(const Bytes& bytes) {
    ElfW(Ehdr) header{};
    if (bytes.size() >= sizeof header) std::memcpy(&header, bytes.data(), sizeof header);
    return header;
}

// The index must be below e_phnum and the program header table must lie inside the bytes, as
// nothing is checked here.
ElfW(Phdr) SegmentOf(const Bytes& bytes, unsigned index) {
    const ElfW(Ehdr) header = HeaderOf(bytes);
    ElfW(Phdr) segment{};
    std::memcpy(&segment, bytes.data() + header.e_phoff + index * sizeof segment, sizeof segment);
    return segment;
}

// The end of the last byte the loader reads or maps: the header, the
// program header table, and every segment's file range.
std::size_t LoaderEnd(const Bytes& bytes) {
    const ElfW(Ehdr) header = HeaderOf(bytes);
    std::size_t end = header.e_phoff + std::size_t{header.e_phnum} * sizeof(ElfW(Phdr));
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        const ElfW(Phdr) segment = SegmentOf(bytes, i);
        // A segment at offset 0x1000 with 0x200 file bytes needs the file up to 0x1200. Only
        // p_filesz counts, because memory beyond it is filled with zeros and not read from the
        // file.
        end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

// The stream is closed when the function returns, so the bytes are on disk before a caller opens
// the path.
std::string Write(const TempFolder& folder, const std::string& name, const Bytes& bytes) {
    const std::string path = folder.Disk(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Cut at every boundary the loader relies on, and just before it: a file
// that ends before the last byte of any range it maps is refused (mapping
// it would end the process with SIGBUS), and one that keeps every such byte
// still loads, so the check does not refuse what the loader can take.
TEST(OsModuleCheck, RefusesAModuleCutShortAnywhereTheLoaderReads) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    const Bytes whole = FixtureBytes();
    ASSERT_GT(whole.size(), sizeof(ElfW(Ehdr)));
    const ElfW(Ehdr) header = HeaderOf(whole);
    const std::size_t end = LoaderEnd(whole);
    ASSERT_LE(end, whole.size());

    // A set, because segments often share offsets and each length needs to be tried once. The
    // fixed entries cut inside the magic, the identification bytes, the ELF header and the program
    // header table.
    std::set<std::size_t> cuts = {0, 1, SELFMAG, EI_NIDENT, sizeof(ElfW(Ehdr)) - 1, sizeof(ElfW(Ehdr)),
                                  header.e_phoff + sizeof(ElfW(Phdr)),
                                  header.e_phoff + std::size_t{header.e_phnum} * sizeof(ElfW(Phdr)) - 1};
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        const ElfW(Phdr) segment = SegmentOf(whole, i);
        // A segment without file bytes has no last byte; at offset 0 the "- 1" below would wrap to
        // the largest size.
        if (segment.p_filesz == 0) continue;
        cuts.insert(segment.p_offset);
        cuts.insert(segment.p_offset + segment.p_filesz / 2);
        cuts.insert(segment.p_offset + segment.p_filesz - 1);
    }
    cuts.insert(end - 1);
    for (const std::size_t cut : cuts) {
        // A file of at least this length keeps everything the loader needs, so a refusal is not
        // expected of it.
        if (cut >= end) continue;
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string path = Write(folder, "Cut" + std::to_string(cut) + ".dll", Bytes(whole.begin(), whole.begin() + cut));
        EXPECT_FALSE(os_IsLoadableModuleFile(path.c_str()));
        EXPECT_EQ(os_LoadLibrary(path.c_str()), nullptr);
        EXPECT_EQ(os_LoadLibraryDiskPath(path.c_str()), nullptr);
        EXPECT_NE(os_GetModuleLoadError(), nullptr);
    }

    // Ends exactly at the last needed byte. Whatever follows in the whole file, such as section
    // headers placed after the segments, is dropped and must not be missed.
    const std::string kept = Write(folder, "Kept.dll", Bytes(whole.begin(), whole.begin() + end));
    EXPECT_TRUE(os_IsLoadableModuleFile(kept.c_str()));
    OsModule const module = os_LoadLibrary(kept.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_NE(os_GetProcAddress(module, "OsTestModuleAnswer"), nullptr);
    EXPECT_TRUE(os_FreeLibrary(module));
}

// One way to spoil the fixture: the function edits a whole copy in place, and the title tells a
// failed case from the others.
struct DamageCase {
    const char* title;
    void (*damage)(Bytes* bytes);
};

// GoogleTest finds this by its name and prints the title; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.title; }

// Callers name the Field type so that the write is exactly as wide as the header field. Deduced
// from a plain constant it would be an int, and four bytes written to the two-byte e_machine would
// also overwrite part of e_version.
template <typename Field>
void Put(Bytes* bytes, std::size_t offset, Field value) {
    std::memcpy(bytes->data() + offset, &value, sizeof value);
}

// Gives the file offset of one field in one program header. In a 64-bit file with the table at 64
// and entries of 56 bytes, field offset 32 of entry 2 is at 64 + 112 + 32 = 208.
std::size_t SegmentField(const Bytes& bytes, unsigned index, std::size_t fieldOffset) {
    return HeaderOf(bytes).e_phoff + index * sizeof(ElfW(Phdr)) + fieldOffset;
}

// The first loaded segment.
unsigned FirstLoad(const Bytes& bytes) {
    for (unsigned i = 0; i < HeaderOf(bytes).e_phnum; ++i) {
        if (SegmentOf(bytes, i).p_type == PT_LOAD) return i;
    }
    return 0;
}

class OsModuleDamage : public ::testing::TestWithParam<DamageCase> {};

// Headers that are whole but lie about the file, or describe another
// machine's module, are refused before the loader sees them.
TEST_P(OsModuleDamage, IsRefusedBeforeLoading) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    Bytes bytes = FixtureBytes();
    ASSERT_GT(bytes.size(), sizeof(ElfW(Ehdr)));
    // The rest of the file stays whole, so a refusal comes from the changed field.
    GetParam().damage(&bytes);
    const std::string path = Write(folder, "Damaged.dll", bytes);
    EXPECT_FALSE(os_IsLoadableModuleFile(path.c_str()));
    EXPECT_EQ(os_LoadLibrary(path.c_str()), nullptr);
}

// Each case spoils one property. In the wrapping table offset, 2^64 - 17 plus one 56-byte entry
// comes to 39, which would look like a place inside the file if the sum were trusted. Test names
// may hold only letters, digits and underscores, so the generator uses the index and not the
// title, which has spaces.
INSTANTIATE_TEST_SUITE_P(
    OsModuleCheck, OsModuleDamage,
    ::testing::Values(
        DamageCase{"no ELF magic", [](Bytes* b) { (*b)[1] = 'X'; }},
        DamageCase{"another class", [](Bytes* b) { (*b)[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64; }},
        DamageCase{"another byte order", [](Bytes* b) { (*b)[EI_DATA] = (*b)[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB; }},
        DamageCase{"another machine",
                   [](Bytes* b) { Put<ElfW(Half)>(b, offsetof(ElfW(Ehdr), e_machine), EM_SPARC); }},
        DamageCase{"an object file, not a shared object",
                   [](Bytes* b) { Put<ElfW(Half)>(b, offsetof(ElfW(Ehdr), e_type), ET_REL); }},
        DamageCase{"program header size of another layout",
                   [](Bytes* b) { Put<ElfW(Half)>(b, offsetof(ElfW(Ehdr), e_phentsize), sizeof(ElfW(Phdr)) + 8); }},
        DamageCase{"no program headers", [](Bytes* b) { Put<ElfW(Half)>(b, offsetof(ElfW(Ehdr), e_phnum), 0); }},
        DamageCase{"program header table past the end",
                   [](Bytes* b) { Put<ElfW(Off)>(b, offsetof(ElfW(Ehdr), e_phoff), b->size() - 8); }},
        DamageCase{"program header offset that wraps around",
                   [](Bytes* b) { Put<ElfW(Off)>(b, offsetof(ElfW(Ehdr), e_phoff), ~ElfW(Off){0} - 16); }},
        DamageCase{"segment past the end",
                   [](Bytes* b) {
                       // An offset equal to the file size leaves no room for even one byte of the
                       // segment.
                       Put<ElfW(Off)>(b, SegmentField(*b, FirstLoad(*b), offsetof(ElfW(Phdr), p_offset)), b->size());
                   }},
        DamageCase{"segment size that wraps around",
                   [](Bytes* b) {
                       // With an offset of 0x1000 the sum of offset and size would wrap to 0xFFF,
                       // so comparing the sum with the file size does not catch this.
                       Put<ElfW(Xword)>(b, SegmentField(*b, FirstLoad(*b), offsetof(ElfW(Phdr), p_filesz)),
                                        ~ElfW(Xword){0});
                   }},
        DamageCase{"more file bytes than memory",
                   [](Bytes* b) {
                       // ELF requires p_memsz to be at least p_filesz; one byte of memory cannot
                       // hold what the segment brings from the file.
                       Put<ElfW(Xword)>(b, SegmentField(*b, FirstLoad(*b), offsetof(ElfW(Phdr), p_memsz)), 1);
                   }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return "Case" + std::to_string(info.index); });

TEST(OsModule, TheExecutableIsAModule) {
    EXPECT_NE(os_GetExeModule(), nullptr);
    EXPECT_EQ(os_GetExeModule(), os_GetExeModule());
}

}  // namespace
