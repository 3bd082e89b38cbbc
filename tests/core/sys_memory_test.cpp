/*
 * Checks how an out-of-memory condition reaches the code that caused it. A thread arms an exit;
 * from then on a failure on that thread raises a flag and throws, while a failure on another
 * thread raises the flag and returns, or throws a plain std::bad_alloc when it comes through the
 * new handler. The flag and the armed state outlive a single call, so the fixture resets them
 * around each test.
 */
#include "core/memory/sys_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <thread>

#include "core/os/sys_system.h"

namespace {

class OutOfMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { sys_ClearOutOfMemory(); }
    void TearDown() override {
        sys_DisarmOutOfMemoryExit();
        sys_ClearOutOfMemory();
    }
};

// These ones also run calls on a second thread.
using OutOfMemoryThreads = OutOfMemoryTest;

// Which exception, if any, a call threw.
enum class Thrown { Nothing, Exit, BadAlloc };

// QVOutOfMemoryExit is itself a std::bad_alloc, so its catch clause must come first; the other way
// round, an exit would be counted as BadAlloc.
template <typename F>
Thrown Call(F f) {
    try {
        f();
    } catch (const QVOutOfMemoryExit&) {
        return Thrown::Exit;
    } catch (const std::bad_alloc&) {
        return Thrown::BadAlloc;
    }
    return Thrown::Nothing;
}

// Call runs inside the thread because an exception leaving a thread function ends the program. The
// join finishes the write to thrown before it is read here.
template <typename F>
Thrown CallOnOtherThread(F f) {
    Thrown thrown = Thrown::Nothing;
    std::thread([&] { thrown = Call(f); }).join();
    return thrown;
}

TEST_F(OutOfMemoryTest, TheArmedThreadUnwinds) {
    sys_ArmOutOfMemoryExit();
    EXPECT_TRUE(sys_IsOutOfMemoryExitArmed());
    EXPECT_EQ(Call([] { sys_OutOfMemory(); }), Thrown::Exit);
    EXPECT_TRUE(sys_IsOutOfMemory());
    // The exit is a std::bad_alloc as well.
    try {
        sys_OutOfMemory();
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "Out of memory");
    }
}

TEST_F(OutOfMemoryThreads, OtherThreadsOnlyRaiseTheFlag) {
    sys_ArmOutOfMemoryExit();
    EXPECT_EQ(CallOnOtherThread([] { sys_OutOfMemory(); }), Thrown::Nothing);
    EXPECT_TRUE(sys_IsOutOfMemory());
    sys_ClearOutOfMemory();
    EXPECT_FALSE(sys_IsOutOfMemory());

    // Without an armed thread nobody unwinds.
    sys_DisarmOutOfMemoryExit();
    EXPECT_FALSE(sys_IsOutOfMemoryExitArmed());
    EXPECT_EQ(Call([] { sys_OutOfMemory(); }), Thrown::Nothing);
    EXPECT_TRUE(sys_IsOutOfMemory());
}

int g_previousCalls = 0;
void PreviousHandler() { ++g_previousCalls; }

// sys_Init makes the first install. The install and remove pair that follows takes the count from
// 1 to 2 and back to 1, so the handler stays until sys_Term removes the last one and restores
// PreviousHandler.
TEST_F(OutOfMemoryThreads, NewHandlerIsCountedAndPutBack) {
    std::set_new_handler(&PreviousHandler);
    ASSERT_EQ(sys_Init(), 0u);
    std::new_handler ours = std::get_new_handler();
    EXPECT_NE(ours, &PreviousHandler);
    sys_InstallNewHandler();
    sys_RemoveNewHandler();
    EXPECT_EQ(std::get_new_handler(), ours);  // still one install active

    sys_ArmOutOfMemoryExit();
    EXPECT_EQ(Call(ours), Thrown::Exit);
    // Elsewhere the allocation that called the handler fails.
    EXPECT_EQ(CallOnOtherThread(ours), Thrown::BadAlloc);
    EXPECT_TRUE(sys_IsOutOfMemory());

    sys_Term();
    EXPECT_EQ(std::get_new_handler(), &PreviousHandler);
    sys_RemoveNewHandler();  // unmatched: changes nothing
    EXPECT_EQ(std::get_new_handler(), &PreviousHandler);
    std::set_new_handler(nullptr);
    EXPECT_EQ(g_previousCalls, 0);
}

TEST_F(OutOfMemoryTest, AllocMem) {
    EXPECT_EQ(sys_AllocMem(0), nullptr);
    EXPECT_EQ(sys_AllocMemClear(0), nullptr);
    EXPECT_FALSE(sys_IsOutOfMemory());

    auto* block = static_cast<unsigned char*>(sys_AllocMemClear(4096));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
    sys_FreeMem(block);
    sys_FreeMem(nullptr);
}

TEST_F(OutOfMemoryThreads, FailedAllocMemTakesTheExit) {
#if defined(QV_SANITIZED)
    GTEST_SKIP() << "sanitizer allocators abort on impossible sizes";
#endif
    // Half the range of size_t is more than an allocator can supply, so the request fails without
    // using up real memory.
    const std::size_t impossible = std::numeric_limits<std::size_t>::max() / 2;
    sys_ArmOutOfMemoryExit();
    EXPECT_EQ(Call([&] { sys_AllocMem(impossible); }), Thrown::Exit);
    sys_ClearOutOfMemory();
    // Starts as a non-null value so that the null seen afterwards must come from the call's
    // return.
    void* result = reinterpret_cast<void*>(1);
    EXPECT_EQ(CallOnOtherThread([&] { result = sys_AllocMemClear(impossible); }), Thrown::Nothing);
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(sys_IsOutOfMemory());
}

}  // namespace
