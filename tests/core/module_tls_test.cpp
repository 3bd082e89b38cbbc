#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/os/os_module.h"

namespace {

std::string ModuleFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

// Static, so the leak check sees them held.
void* gHeld[8192];

// A loaded module's TLS block that the heap puts 16 bytes into a page sits
// right after the allocator's header at the page start. A sanitizer that
// takes those bytes for the C library's own TLS header scans a range that is
// not there and crashes the leak check at exit: this test then fails after
// its body has passed.
TEST(ModuleTls, LeakCheckAtExitSurvivesABlockSixteenBytesIntoAPage) {
    const OsModule module = os_LoadLibraryDiskPath((ModuleFolder() + "/TlsTestModule.dll").c_str());
    ASSERT_NE(module, nullptr);
    const auto slot = reinterpret_cast<void* (*)()>(os_GetProcAddress(module, "TlsTestModuleSlot"));
    ASSERT_NE(slot, nullptr);

    // Blocks of the TLS block's size come one after another: stop when the
    // next one starts 16 bytes into a page.
    std::uintptr_t last = 0;
    std::uintptr_t step = 0;
    bool placed = false;
    for (void*& held : gHeld) {
        held = std::malloc(sizeof(void*));
        const auto at = reinterpret_cast<std::uintptr_t>(held);
        if (last != 0 && at > last) step = at - last;
        last = at;
        if (step != 0 && ((at + step) & 0xFFFu) == 0x10u) {
            placed = true;
            break;
        }
    }
    if (!placed) GTEST_SKIP() << "this heap gives no block 16 bytes into a page";
    const auto block = reinterpret_cast<std::uintptr_t>(slot());
    for (void*& held : gHeld) {
        std::free(held);
        held = nullptr;
    }
    if ((block & 0xFFFu) != 0x10u) GTEST_SKIP() << "the loader placed the block elsewhere";
    EXPECT_EQ(*reinterpret_cast<void**>(block), nullptr);
}

}  // namespace
