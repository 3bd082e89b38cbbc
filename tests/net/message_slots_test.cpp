// The message interfaces are called by slot number from the game modules:
// every operation must sit in its slot, the reference-counted base's six
// included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "qv_message.h"

namespace {

// The slot of a virtual member function, from its member pointer: in the
// Itanium C++ ABI that x86 uses, the pointer holds 1 + the slot's byte
// offset in the virtual table.
template <class Member>
std::int64_t SlotOf(Member member) {
    // An Itanium member pointer is two words, the function word and the adjustment to the object
    // pointer; this mirrors that layout so that the first word can be read.
    struct Raw {
        std::uintptr_t ptr;
        std::ptrdiff_t adjust;
    };
    static_assert(sizeof(Member) == sizeof(Raw));
    Raw raw;
    // The bytes are copied because no cast from a member pointer to an integer or to Raw is
    // allowed.
    std::memcpy(&raw, &member, sizeof(raw));
    // No expected slot is negative, so an operation that stops being virtual fails its row.
    if ((raw.ptr & 1) == 0) return -1;  // not a virtual function
    // For slot 7 a 64-bit build holds 1 + 7 * 8 = 57, and (57 - 1) / 8 gives 7; a 32-bit build
    // holds 29, and 28 / 4 gives 7.
    return static_cast<std::int64_t>((raw.ptr - 1) / sizeof(void*));
}

struct Slot {
    const char* name;
    std::int64_t actual;
    std::int64_t expected;
};

// EXPECT_EQ goes on after a mismatch, so an operation inserted in the middle shows up as a run of
// failures from its slot onward.
void ExpectSlots(const Slot* slots, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(slots[i].actual, slots[i].expected) << slots[i].name;
}

#if defined(__x86_64__) || defined(__i386__)
constexpr bool kItaniumX86 = true;
#else
// The tests skip at run time, but SlotOf is still compiled here, so its size check must hold on
// these targets too.
constexpr bool kItaniumX86 = false;
#endif

// Taking &Class::name as a template argument needs a name that is not overloaded.
#define QV_SLOT(Class, name, number) Slot{#name, SlotOf(&Class::name), number}

TEST(MessageSlots, TheReferenceCountedBaseTakesSlotsZeroToFive) {
    if (!kItaniumX86) GTEST_SKIP() << "slot numbers are read the x86 Itanium way";
    const Slot slots[] = {
        QV_SLOT(CRefCounted, ReservedSlot0, 0), QV_SLOT(CRefCounted, AddRef, 1), QV_SLOT(CRefCounted, Release, 2),
        QV_SLOT(CRefCounted, GetRefCount, 3),   QV_SLOT(CRefCounted, DecRef, 4), QV_SLOT(CRefCounted, Free, 5),
    };
    ExpectSlots(slots, std::size(slots));
}

TEST(MessageSlots, WriterOperationsSitAtTheirNumbers) {
    if (!kItaniumX86) GTEST_SKIP() << "slot numbers are read the x86 Itanium way";
    using W = IQVMessageWriter;
    // Numbering goes on from the base's last slot, 5. A row covers just its own operation, so one
    // added after slot 24 goes unnoticed until it gets a row.
    const Slot slots[] = {
        QV_SLOT(W, Reset, 6),
        QV_SLOT(W, Read, 7),
        QV_SLOT(W, Size, 8),
        QV_SLOT(W, WriteBits, 9),
        QV_SLOT(W, WriteBits64, 10),
        QV_SLOT(W, WriteData, 11),
        QV_SLOT(W, WriteMessage, 12),
        QV_SLOT(W, WriteMessageRaw, 13),
        QV_SLOT(W, WriteString, 14),
        QV_SLOT(W, WriteWString, 15),
        QV_SLOT(W, WriteCompressedPosition, 16),
        QV_SLOT(W, WritePackedWorldPos, 17),
        QV_SLOT(W, WriteCompressedRotation, 18),
        QV_SLOT(W, WriteObject, 19),
        QV_SLOT(W, WriteYawByte, 20),
        QV_SLOT(W, WriteIndexedHandle, 21),
        QV_SLOT(W, WriteTimer, 22),
        QV_SLOT(W, WriteCompressedAngles, 23),
        QV_SLOT(W, IsEmpty, 24),
    };
    ExpectSlots(slots, std::size(slots));
}

TEST(MessageSlots, ReaderOperationsSitAtTheirNumbers) {
    if (!kItaniumX86) GTEST_SKIP() << "slot numbers are read the x86 Itanium way";
    using R = IQVMessageReader;
    // The order differs from the writer's: here the angles come before the timer. Each Peek
    // operation sits 14 slots after its Read twin, as with ReadBits at 15 and PeekBits at 29; the
    // angles and the timer have no Peek row.
    const Slot slots[] = {
        QV_SLOT(R, Clone, 6),
        QV_SLOT(R, SubMessage, 7),
        QV_SLOT(R, SubMessageToEnd, 8),
        QV_SLOT(R, Size, 9),
        QV_SLOT(R, Skip, 10),
        QV_SLOT(R, Seek, 11),
        QV_SLOT(R, Tell, 12),
        QV_SLOT(R, BitsLeft, 13),
        QV_SLOT(R, IsAtEnd, 14),
        QV_SLOT(R, ReadBits, 15),
        QV_SLOT(R, ReadBits64, 16),
        QV_SLOT(R, ReadData, 17),
        QV_SLOT(R, ReadMessage, 18),
        QV_SLOT(R, ReadString, 19),
        QV_SLOT(R, ReadWString, 20),
        QV_SLOT(R, ReadCompressedPosition, 21),
        QV_SLOT(R, ReadPackedWorldPos, 22),
        QV_SLOT(R, ReadCompressedRotation, 23),
        QV_SLOT(R, ReadObject, 24),
        QV_SLOT(R, ReadYawByte, 25),
        QV_SLOT(R, ReadIndexedHandle, 26),
        QV_SLOT(R, ReadCompressedAngles, 27),
        QV_SLOT(R, ReadTimer, 28),
        QV_SLOT(R, PeekBits, 29),
        QV_SLOT(R, PeekBits64, 30),
        QV_SLOT(R, PeekData, 31),
        QV_SLOT(R, PeekMessage, 32),
        QV_SLOT(R, PeekString, 33),
        QV_SLOT(R, PeekWString, 34),
        QV_SLOT(R, PeekCompressedPosition, 35),
        QV_SLOT(R, PeekPackedWorldPos, 36),
        QV_SLOT(R, PeekCompressedRotation, 37),
        QV_SLOT(R, PeekObject, 38),
        QV_SLOT(R, PeekYawByte, 39),
        QV_SLOT(R, PeekIndexedHandle, 40),
        QV_SLOT(R, CreateReader, 41),
    };
    ExpectSlots(slots, std::size(slots));
}

}  // namespace
