/*
 * Checks the codecs that shrink vectors, positions, rotations and memory for messages and storage.
 * Each numeric codec is tested both by its exact packed fields, which pin the format, and by a
 * round trip within the error that format allows. Odd input such as NaN or degenerate records must
 * still unpack to finite values. Buffers are packed with zlib, and chunk lists are packed chunk by
 * chunk into blocks that each follow their length, closed by a zero length. A failed call leaves
 * the caller's length or list pointer as it was.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/math/rotation_axes.h"
#include "files/compress/compress.h"
#include "files/streams/streams.h"
#include "qv_memory.h"
#include "files_test_util.h"

namespace {

QV_HOLDER(ICompress, g_RegisteredCompress, kCompressName, kCompressVersion);

const CCompress& Compress() { return GetCompress(); }

TEST(CompressRegistry, TheEngineOffersCCompressAsICompressDefault) {
    ASSERT_NE(g_RegisteredCompress, nullptr);
    // The cast turns the codec's address into that of its ICompress base, so the two pointers can
    // be compared directly.
    EXPECT_EQ(g_RegisteredCompress, static_cast<const ICompress*>(&GetCompress()));
    EXPECT_STREQ(g_RegisteredCompress->GetClassName(), "CCompress");
}

// Keeps the low 16 bits of each minor. The two bits above them are also held in flags, so
// unpacking has to give the same vector from the cut record: 262143 becomes 65535 and gets its top
// bits 3 back from there.
QVCompressedVector CutToMessage(QVCompressedVector packed) {
    packed.minor1 &= 0xFFFF;
    packed.minor2 &= 0xFFFF;
    return packed;
}

bool IsFinite(const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ---- vectors ---------------------------------------------------------------

struct VectorCase {
    QVVector input;
    float major;
    std::uint8_t flags;
    std::uint32_t minor1;
    std::uint32_t minor2;
};

TEST(CompressVector, PacksTheTableAndUnpacksAfterTheMessageCut) {
    const VectorCase cases[] = {
        {{0, 0, 0}, 0.0f, 0x00, 0, 0},
        // minor 1 = 262143 (top bits 3 -> 0x18, opposite sign 0x20), minor 2 = 131071 (top bit 1).
        {{1, -1, 0.5f}, 1.0f, 0x20 | 0x18 | 0x01, 262143, 131071},
        // y major: minors are x then z; both differ in sign from the major.
        {{0.25f, -2, 1}, -2.0f, 0x40 | 0x20 | 0x04 | 0x01, 32767, 131071},
        // z major: minors are x then y.
        {{-3, 1.5f, 6}, 6.0f, 0x80 | 0x20 | 0x08, 131071, 65535},
    };
    // A minor is its share of the major times 262143, cut to a whole number. For (0.25, -2, 1)
    // that is 0.125 * 262143 = 32767.875, so 32767, and 0.5 * 262143 = 131071.5, so 131071. Signs
    // are kept relative to the major: 0x20 for minor 1 and 0x04 for minor 2 mean the opposite
    // sign.
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input.x << ", " << c.input.y << ", " << c.input.z);
        QVCompressedVector packed;
        Compress().CompressVector(packed, c.input);
        EXPECT_EQ(packed.major, c.major);
        EXPECT_EQ(packed.flags, c.flags);
        EXPECT_EQ(packed.minor1, c.minor1);
        EXPECT_EQ(packed.minor2, c.minor2);

        // One step of an 18-bit minor, scaled by the major, with one percent to spare for float
        // rounding. For the zero vector the tolerance is 0, so it has to come back exactly.
        const float tolerance = std::fabs(c.major) * std::ldexp(1.0f, -18) * 1.01f;
        for (const QVCompressedVector& record : {packed, CutToMessage(packed)}) {
            QVVector back;
            Compress().UncompressVector(back, record);
            EXPECT_NEAR(back.x, c.input.x, tolerance);
            EXPECT_NEAR(back.y, c.input.y, tolerance);
            EXPECT_NEAR(back.z, c.input.z, tolerance);
        }
    }
}

TEST(CompressVector, NonFiniteInputsAndRecordsStayFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const QVVector& v : {QVVector{nan, 1, 2}, QVVector{inf, -inf, 3}, QVVector{nan, nan, nan}, QVVector{1, inf, nan}}) {
        QVCompressedVector packed;
        Compress().CompressVector(packed, v);
        EXPECT_TRUE(std::isfinite(packed.major));
        // 262143 is the largest 18-bit value, so a minor made from an infinite ratio may not spill
        // over its field.
        EXPECT_LE(packed.minor1, 262143u);
        EXPECT_LE(packed.minor2, 262143u);
        QVVector back;
        Compress().UncompressVector(back, packed);
        EXPECT_TRUE(IsFinite(back));
    }
    // A record that CompressVector would not make: minors beyond 18 bits, and flags that name y
    // and z as the major at once. Only a finite result is asked for, not a particular one.
    QVCompressedVector hostile;
    hostile.major = -inf;
    hostile.minor1 = 0xFFFFFFFF;
    hostile.minor2 = 0xFFFFFFFF;
    hostile.flags = 0xFF;
    QVVector back;
    Compress().UncompressVector(back, hostile);
    EXPECT_TRUE(IsFinite(back));
    hostile.major = nan;
    Compress().UncompressVector(back, hostile);
    EXPECT_TRUE(IsFinite(back));
}

// ---- positions ---------------------------------------------------------------

class CompressPosition : public ::testing::Test {
protected:
    const QVVector minimum{-100, -50, -200};
    const QVVector maximum{100, 50, 200};
    // One over the box's size per axis: 200, 100 and 400. Packing takes the minimum and this scale
    // while unpacking takes both corners, so all three have to describe the same box.
    const QVVector scale{1.0f / 200, 1.0f / 100, 1.0f / 400};

    QVCompressedPosition Pack(const QVVector& p, bool extended) const {
        QVCompressedPosition packed;
        Compress().CompressPosition(packed, p, minimum, scale, extended);
        return packed;
    }
    QVVector Unpack(const QVCompressedPosition& packed, bool extended) const {
        QVVector p;
        Compress().UncompressPosition(p, packed, minimum, maximum, extended);
        return p;
    }
};

TEST_F(CompressPosition, TheMaximumFillsEveryField) {
    const QVCompressedPosition extended = Pack(maximum, true);
    EXPECT_EQ(extended.x, 65535);
    EXPECT_EQ(extended.y, 65535);
    EXPECT_EQ(extended.z, 65535);
    // The extra byte holds the bits below the 16-bit fields: three for x, two for y and three for
    // z. That makes 19, 18 and 19 bits per axis, and at the maximum all of them are set.
    EXPECT_EQ(extended.extra, 0xFF);
    const QVCompressedPosition shortForm = Pack(maximum, false);
    EXPECT_EQ(shortForm.x, 65535);
    EXPECT_EQ(shortForm.y, 65535);
    EXPECT_EQ(shortForm.z, 65535);
    EXPECT_EQ(shortForm.extra, 0);
    const QVCompressedPosition bottom = Pack(minimum, true);
    EXPECT_EQ(bottom.x, 0);
    EXPECT_EQ(bottom.y, 0);
    EXPECT_EQ(bottom.z, 0);
    EXPECT_EQ(bottom.extra, 0);
}

TEST_F(CompressPosition, PointsOutsideTheBoxPackClamped) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        QVVector outside;
        QVVector clamped;
    };
    const Case cases[] = {
        {{1000, -1000, 200}, {100, -50, 200}},
        {{-101, 51, 0}, {-100, 50, 0}},
        {{inf, -inf, nan}, {100, -50, -200}},  // NaN packs as the bottom
    };
    for (const Case& c : cases) {
        const QVCompressedPosition a = Pack(c.outside, true);
        const QVCompressedPosition b = Pack(c.clamped, true);
        // Each coordinate is clamped by itself, so in the first case x and y move to the box while
        // z stays at 200. Comparing whole records includes the extra byte.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << c.outside.x;
    }
}

TEST_F(CompressPosition, TheShortFormUnpacksToTheCellMiddle) {
    QVCompressedPosition packed;
    packed.x = 1000;
    packed.y = 2000;
    packed.z = 3000;
    packed.extra = 0xFF;  // ignored by the short form
    const QVVector p = Unpack(packed, false);
    // x = 1000 stands for step 1000 * 8 = 8000 of 2^19. The three missing bits make a cell of 8
    // steps, so its middle is at 8004. For y only two bits are missing: 2000 * 4 = 8000 of 2^18,
    // with the middle at 8002.
    EXPECT_FLOAT_EQ(p.x, -100 + (8000 + 4) / 524288.0f * 200);
    EXPECT_FLOAT_EQ(p.y, -50 + (8000 + 2) / 262144.0f * 100);
    EXPECT_FLOAT_EQ(p.z, -200 + (24000 + 4) / 524288.0f * 400);
    const QVVector e = Unpack(packed, true);
    // With all extra bits set the low parts are 7, 3 and 7, giving steps 8007, 8003 and 24007. The
    // added half is the middle of a single fine step.
    EXPECT_FLOAT_EQ(e.x, -100 + (8007 + 0.5f) / 524288.0f * 200);
    EXPECT_FLOAT_EQ(e.y, -50 + (8003 + 0.5f) / 262144.0f * 100);
    EXPECT_FLOAT_EQ(e.z, -200 + (24007 + 0.5f) / 524288.0f * 400);
}

TEST_F(CompressPosition, RoundTripsWithinOneCell) {
    // A fixed seed gives the same points on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        const QVVector p{minimum.x + unit(random) * 200, minimum.y + unit(random) * 100, minimum.z + unit(random) * 400};
        const QVVector fine = Unpack(Pack(p, true), true);
        EXPECT_NEAR(fine.x, p.x, 200.0f / 524287);
        EXPECT_NEAR(fine.y, p.y, 100.0f / 262143);
        EXPECT_NEAR(fine.z, p.z, 400.0f / 524287);
        const QVVector coarse = Unpack(Pack(p, false), false);
        // Without the extra byte a cell is 8 fine steps wide in x and z but 4 in y, hence the
        // different factors.
        EXPECT_NEAR(coarse.x, p.x, 8 * 200.0f / 524287);
        EXPECT_NEAR(coarse.y, p.y, 4 * 100.0f / 262143);
        EXPECT_NEAR(coarse.z, p.z, 8 * 400.0f / 524287);
    }
}

// ---- rotations ---------------------------------------------------------------

struct Axes {
    QVVector right, up, forward;
};

Axes AxesOf(const QVRotation& r) { return {quat_GetRight(r), quat_GetUp(r), quat_GetForward(r)}; }

// A rotation with the given forward and up (made square to forward).
QVRotation FromForwardUp(QVVector forward, QVVector up) {
    forward.Normalize();
    // Takes away the part of up that lies along forward. Forward must not be zero and up must not
    // be parallel to it, as there would be no length left to normalize.
    up = (up - forward * up.Dot(forward)).Normalize();
    return RotationFromAxes(CrossRightHanded(up, forward), up, forward).Normalize();
}

void ExpectSameAxes(const QVRotation& a, const QVRotation& b, float minDot) {
    const Axes x = AxesOf(a);
    const Axes y = AxesOf(b);
    EXPECT_GT(x.right.Dot(y.right), minDot);
    EXPECT_GT(x.up.Dot(y.up), minDot);
    EXPECT_GT(x.forward.Dot(y.forward), minDot);
}

TEST(CompressRotation, RandomRotationsRoundTrip) {
    std::mt19937 random(11);
    std::normal_distribution<float> gauss;
    int marked = 0;
    for (int i = 0; i < 2000; ++i) {
        // Four normal samples scaled to length one are spread evenly over all rotations, so no
        // direction is favoured.
        QVRotation r(gauss(random), gauss(random), gauss(random), gauss(random));
        r.Normalize();
        QVCompressedRotation packed;
        Compress().CompressRotation(r, packed);
        // A negative first byte is the mark of an up axis that can be rebuilt from forward.
        if (packed.bytes[0] < 0) ++marked;
        QVRotation back;
        Compress().UncompressRotation(packed, back);
        ExpectSameAxes(r, back, 0.998f);
    }
    // Upright rotations are rare among random ones, but not absent.
    EXPECT_GT(marked, 0);
}

TEST(CompressRotation, MarksUprightAndUpsideDownAndReadsThemBack) {
    struct Case {
        const char* name;
        QVRotation rotation;
        bool markB0;
        bool markB1;
    };
    const Case cases[] = {
        {"identity", QVRotation::Identity(), true, false},
        {"yawed upright", FromForwardUp({1, 0, 1}, {0, 1, 0}), true, false},
        {"upside down", FromForwardUp({0, 0, 1}, {0, -1, 0}), true, true},
        {"pitched upside down", FromForwardUp({0.3f, 0.2f, -1}, {0, -1, 0}), true, true},
        {"rolled", FromForwardUp({0, 0, 1}, {1, 1, 0}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVCompressedRotation packed;
        Compress().CompressRotation(c.rotation, packed);
        EXPECT_EQ(packed.bytes[0] < 0, c.markB0);
        // The second byte's sign tells which way the rebuilt up axis points: negative means upside
        // down. It comes with a marked first byte in these cases, and a rolled rotation has
        // neither mark.
        EXPECT_EQ(packed.bytes[1] < 0, c.markB1);
        const QVCompressedRotation before = packed;
        QVRotation first;
        QVRotation second;
        Compress().UncompressRotation(packed, first);
        Compress().UncompressRotation(packed, second);
        // The record is read, never restored in place: twice gives the same.
        EXPECT_EQ(std::memcmp(&before, &packed, sizeof packed), 0);
        EXPECT_EQ(first, second);
        ExpectSameAxes(c.rotation, first, 0.998f);
    }
}

TEST(CompressRotation, BytesHoldTheForwardAndUpAxesTruncatedTowardZero) {
    // Worked by hand: b0 = trunc((F.y + 1) x 63.9), b1 = trunc((F.x + 1) x
    // 63.9), b2 = trunc(F.z x 127.9), b3-b5 = trunc(U x 127.9); an up axis
    // that the forward axis rebuilds is marked by negating b0.
    struct Case {
        QVVector forward;
        QVVector up;
        std::int8_t bytes[6];
    };
    // In the first case b0 = trunc(1 * 63.9) = 63, stored as -63 for the mark, b1 = trunc(1.6 *
    // 63.9) = 102 and b2 = trunc(0.8 * 127.9) = 102. The up bytes are written even when the mark
    // is set. In the last case -0.6 * 127.9 = -76.74 gives -76, where rounding down would give
    // -77.
    const Case cases[] = {
        {{0.6f, 0, 0.8f}, {0, 1, 0}, {-63, 102, 102, 0, 127, 0}},
        {{0, -0.6f, 0.8f}, {0, 0.8f, 0.6f}, {-25, 63, 102, 0, 102, 76}},
        {{0, 0, 1}, {0.7071068f, 0.7071068f, 0}, {63, 63, 127, 90, 90, 0}},
        {{0, 0, 1}, {-0.6f, 0.8f, 0}, {63, 63, 127, -76, 102, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.up.x << ", " << c.up.y << ", " << c.up.z);
        QVCompressedRotation packed;
        Compress().CompressRotation(FromForwardUp(c.forward, c.up), packed);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(packed.bytes[i], c.bytes[i]) << "byte " << i;
    }
}

TEST(CompressRotation, AMarkedZeroByteReadsBackAsOne) {
    // Forward tipped almost straight down: byte 0 packs as 0, and the mark
    // stores it as 255. The x of forward is one the bytes hold exactly, so
    // the rebuilt up axis is close enough to be marked.
    const QVRotation r = FromForwardUp({-1.0f / 127, -0.99f, 0.14f}, {0, 1, 0});
    QVCompressedRotation packed;
    Compress().CompressRotation(r, packed);
    ASSERT_EQ(static_cast<std::uint8_t>(packed.bytes[0]), 255);
    QVRotation back;
    Compress().UncompressRotation(packed, back);
    // Zero cannot carry a sign, so the mark turns it into -1 (255 as an unsigned byte), and it is
    // read back as 1. Forward y therefore unpacks as (1/127 - 0.5) * 2, about -0.984, and not as
    // -1.
    QVVector expected{(packed.bytes[1] / 127.0f - 0.5f) * 2, (1 / 127.0f - 0.5f) * 2, packed.bytes[2] / 127.0f};
    expected.Normalize();
    const QVVector forward = quat_GetForward(back);
    EXPECT_NEAR(forward.x, expected.x, 1e-4f);
    EXPECT_NEAR(forward.y, expected.y, 1e-4f);
    EXPECT_NEAR(forward.z, expected.z, 1e-4f);
    // The limit is looser than elsewhere, as reading 0 back as 1 adds to the error of the
    // truncation.
    ExpectSameAxes(r, back, 0.99f);
}

TEST(CompressRotation, DegenerateRecordsGiveTheIdentityAndBadRotationsPack) {
    // Starts with values that are not the identity, so the checks below show that it was written
    // and not just left in place.
    QVRotation back(1, 2, 3, 4);
    const QVCompressedRotation zeros;  // forward (-1, -1, 0) and no up axis
    Compress().UncompressRotation(zeros, back);
    EXPECT_EQ(back, QVRotation::Identity());

    // A forward and an up along the same line leave no direction for the right axis, so no
    // rotation can be built from them.
    QVCompressedRotation parallel;  // up along forward
    parallel.bytes[0] = 127;  // forward (1, 1, 0)
    parallel.bytes[1] = 127;
    parallel.bytes[3] = 127;  // up (1, 1, 0)
    parallel.bytes[4] = 127;
    Compress().UncompressRotation(parallel, back);
    EXPECT_EQ(back, QVRotation::Identity());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const QVRotation& bad : {QVRotation(nan, 0, 0, 1), QVRotation(0, 0, 0, 0)}) {
        QVCompressedRotation packed;
        Compress().CompressRotation(bad, packed);
        Compress().UncompressRotation(packed, back);
        EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.y) && std::isfinite(back.z) && std::isfinite(back.w));
    }
}

// ---- buffers ---------------------------------------------------------------

std::vector<std::uint8_t> Compressible(std::size_t size, std::uint32_t seed = 3) {
    std::vector<std::uint8_t> data(size);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = static_cast<std::uint8_t>('a' + ((state >> 16) & 7));  // three bits of noise a byte
    }
    return data;
}

TEST(CompressBuffer, BoundKeepsTheClassicFormula) {
    std::uint32_t bound = 0;
    EXPECT_TRUE(Compress().CompressBound(0, &bound));
    EXPECT_EQ(bound, 11u);
    EXPECT_TRUE(Compress().CompressBound(65536, &bound));
    // The bound is the size plus size / 4096, size / 16384 and 11: for 65536 that adds 16, 4 and
    // 11. For an empty input only the 11 is left.
    EXPECT_EQ(bound, 65536u + 16 + 4 + 11);
}

TEST(CompressBuffer, RoundTripsAndRefusesSmallTargetsKeepingTheLength) {
    const std::vector<std::uint8_t> data = Compressible(10000);
    std::uint32_t bound = 0;
    Compress().CompressBound(10000, &bound);
    std::vector<std::uint8_t> packed(bound);
    std::uint32_t packedLength = 0;
    ASSERT_TRUE(Compress().CompressBuffer(data.data(), 10000, packed.data(), bound, &packedLength));
    ASSERT_GT(packedLength, 0u);
    EXPECT_LT(packedLength, 10000u);

    std::vector<std::uint8_t> back(10000);
    std::uint32_t backLength = 0;
    ASSERT_TRUE(Compress().UncompressBuffer(packed.data(), packedLength, back.data(), 10000, &backLength));
    EXPECT_EQ(backLength, 10000u);
    EXPECT_EQ(back, data);

    // A value that no call here would produce, so it shows that a refused call leaves the length
    // alone.
    std::uint32_t kept = 12345;
    EXPECT_FALSE(Compress().CompressBuffer(data.data(), 10000, packed.data(), 16, &kept));
    EXPECT_EQ(kept, 12345u);
    // One byte less than the content needs: the call fails and does not report a part of it as
    // success.
    EXPECT_FALSE(Compress().UncompressBuffer(packed.data(), packedLength, back.data(), 9999, &kept));
    EXPECT_EQ(kept, 12345u);
    EXPECT_FALSE(Compress().UncompressBuffer(data.data(), 100, back.data(), 10000, &kept));  // not zlib data
    EXPECT_EQ(kept, 12345u);
}

// ---- chunk lists -------------------------------------------------------------

// A chunk in test memory, of any data size (real chunks come in five sizes).
class TestChunk {
public:
    explicit TestChunk(const std::vector<std::uint8_t>& data)
        : words_((kChunkHeaderSize + data.size() + 7) / 8 + 1) {
        header()->size = static_cast<std::uint32_t>(kChunkHeaderSize + data.size());
        header()->next = nullptr;
        header()->prev = nullptr;
        if (!data.empty()) std::memcpy(ChunkData(header()), data.data(), data.size());
    }
    // Points into the vector's own buffer. That address survives a move of the TestChunk but not a
    // copy, which gets a buffer of its own.
    ChunkHeader* header() { return reinterpret_cast<ChunkHeader*>(words_.data()); }

private:
    std::vector<std::uint64_t> words_;
};

// Call this once the vector has its final contents: the links are raw addresses, and a chunk
// copied later would still point to the old neighbours.
void Link(std::vector<TestChunk>& chunks) {
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) {
        chunks[i].header()->next = chunks[i + 1].header();
        chunks[i + 1].header()->prev = chunks[i].header();
    }
}

std::vector<std::uint8_t> ReadList(ChunkHeader* list, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    IInStream* in = CreateChunkInStream(list);
    EXPECT_NE(in, nullptr);
    // The ASSERT macros return without a value and cannot be used in a function that returns one,
    // so the null case is left by hand.
    if (!in) return {};
    EXPECT_EQ(in->Read(bytes.data(), static_cast<std::uint32_t>(length)), QV_OK);
    in->Release();
    return bytes;
}

class CompressChunkList : public ::testing::Test {
protected:
    // Frees only lists made by the chunk allocator. TestChunk lists own their memory through
    // vectors and must not be put into these members.
    void TearDown() override {
        FreeChunkList(source);
        FreeChunkList(packed);
        FreeChunkList(unpacked);
    }
    ChunkHeader* source = nullptr;
    ChunkHeader* packed = nullptr;
    ChunkHeader* unpacked = nullptr;
};

TEST_F(CompressChunkList, TwoFullChunksPackIntoTwoBlocksAndTheEndMark) {
    const std::uint32_t perChunk = QVChunkClassSize(kChunkOutputClass) - kChunkHeaderSize;
    // An exact multiple of the chunk's data size, so both chunks are full and no third one begins.
    const std::vector<std::uint8_t> data = Compressible(2 * std::size_t{perChunk});
    IOutStream* out = CreateChunkOutStream(&source);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Write(data.data(), static_cast<std::uint32_t>(data.size())), QV_OK);
    out->Release();
    ASSERT_NE(source->next, nullptr);
    ASSERT_EQ(source->next->next, nullptr);

    ASSERT_EQ(Compress().CompressChunkList(source, &packed), 0u);
    IInStream* in = CreateChunkInStream(packed);
    ASSERT_NE(in, nullptr);
    std::uint32_t blocks = 0;
    // Each block is a 4-byte length followed by that many packed bytes, and a length of 0 ends the
    // list. The loop must stop there, since the rest of the last chunk holds no blocks.
    for (std::uint32_t n = 0; in->Read(&n, 4) == QV_OK && n != 0; ++blocks) {
        ASSERT_LT(n, perChunk);
        std::vector<std::uint8_t> block(n);
        ASSERT_EQ(in->Read(block.data(), n), QV_OK);
    }
    EXPECT_FALSE(in->ErrorStatus());
    in->Release();
    EXPECT_EQ(blocks, 2u);

    ASSERT_EQ(Compress().DecompressChunkList(packed, &unpacked), 0u);
    ASSERT_NE(unpacked->next, nullptr);
    EXPECT_EQ(unpacked->next->next, nullptr);
    EXPECT_EQ(ChunkDataSize(unpacked), perChunk);
    EXPECT_EQ(ReadList(unpacked, data.size()), data);
}

TEST_F(CompressChunkList, NoiseThatDoesNotShrinkFailsAndLeavesNoList) {
    // The stream gives the list its first chunk on creation, before any write, which is why its
    // size can be asked for below.
    IOutStream* out = CreateChunkOutStream(&source);
    ASSERT_NE(out, nullptr);
    // The rest of the chunk is whatever the allocator left: fill it all.
    const std::uint32_t size = ChunkDataSize(source);
    const std::vector<std::uint8_t> full = test_bytes::Pattern(size);
    ASSERT_EQ(out->Write(full.data(), size), QV_OK);
    out->Release();
    // 1 is the failure result and 0 success. The caller gets no partly packed list that it would
    // have to free.
    EXPECT_EQ(Compress().CompressChunkList(source, &packed), 1u);
    EXPECT_EQ(packed, nullptr);
}

// The packing of two 256-byte chunks, as bytes.
std::vector<std::uint8_t> PackedSmallList(std::vector<std::uint8_t>* original) {
    // The braces copy the chunks into the vector, so linking them has to wait until afterwards.
    std::vector<TestChunk> chunks{TestChunk(Compressible(256, 5)), TestChunk(Compressible(256, 6))};
    Link(chunks);
    ChunkHeader* packedList = nullptr;
    EXPECT_EQ(GetCompress().CompressChunkList(chunks[0].header(), &packedList), 0u);
    if (!packedList) return {};
    std::vector<std::uint8_t> bytes;
    IInStream* in = CreateChunkInStream(packedList);
    for (std::uint32_t n = 0; in->Read(&n, 4) == QV_OK;) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&n);
        // Keeps the length in front of the block, and the closing zero as well, so the result is
        // the whole packed form without the unused rest of its chunk.
        bytes.insert(bytes.end(), p, p + 4);
        if (n == 0) break;
        std::vector<std::uint8_t> block(n);
        in->Read(block.data(), n);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    in->Release();
    FreeChunkList(packedList);
    if (original) {
        *original = Compressible(256, 5);
        const std::vector<std::uint8_t> second = Compressible(256, 6);
        original->insert(original->end(), second.begin(), second.end());
    }
    return bytes;
}

// The bytes as a list that ends exactly after them: 256-byte chunks, the
// last one shorter.
std::vector<TestChunk> AsExactList(const std::vector<std::uint8_t>& bytes) {
    std::vector<TestChunk> chunks;
    // The second condition runs the loop once for empty input, so there is at least one chunk and
    // callers can use element 0. For 600 bytes the chunks get 256, 256 and 88.
    for (std::size_t at = 0; at < bytes.size() || chunks.empty(); at += 256) {
        const std::size_t end = std::min(bytes.size(), at + 256);
        chunks.emplace_back(std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(at),
                                                      bytes.begin() + static_cast<long>(end)));
    }
    Link(chunks);
    return chunks;
}

TEST_F(CompressChunkList, AnExactListUnpacksAndEveryCutOfItIsRefused) {
    std::vector<std::uint8_t> original;
    const std::vector<std::uint8_t> bytes = PackedSmallList(&original);
    ASSERT_GT(bytes.size(), 256u + 8);
    {
        std::vector<TestChunk> whole = AsExactList(bytes);
        ASSERT_EQ(Compress().DecompressChunkList(whole[0].header(), &unpacked), 0u);
        EXPECT_EQ(ReadList(unpacked, original.size()), original);
        FreeChunkList(unpacked);
        // The loop below expects a null pointer after each refusal, and TearDown would otherwise
        // free the list a second time.
        unpacked = nullptr;
    }
    // The cuts run from nothing at all to one byte short, so a list that lacks just a part of its
    // closing zero is refused too. Because the list ends exactly at the cut, no leftover bytes of
    // a larger chunk can stand in for what is gone.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<TestChunk> list = AsExactList({bytes.begin(), bytes.begin() + static_cast<long>(cut)});
        EXPECT_EQ(Compress().DecompressChunkList(list[0].header(), &unpacked), 1u) << cut;
        EXPECT_EQ(unpacked, nullptr) << cut;
    }
}

TEST_F(CompressChunkList, DamagedOrOversizedBlocksAreRefused) {
    std::vector<std::uint8_t> bytes = PackedSmallList(nullptr);
    ASSERT_FALSE(bytes.empty());
    std::vector<std::uint8_t> damaged = bytes;
    // The first 4 bytes are the block's length and the next 2 the zlib header, so this changes the
    // packed data itself and leaves the length valid.
    damaged[4 + 2] ^= 0x55;  // inside the first block's deflate data
    std::vector<std::uint8_t> oversized = bytes;
    const std::uint32_t huge = 300;  // beyond the 256-byte work buffers
    // Overwrites the first block's length. The source chunks hold 256 bytes each, so a block of
    // 300 has to be refused by its length alone.
    std::memcpy(oversized.data(), &huge, 4);
    for (const std::vector<std::uint8_t>* input : {&damaged, &oversized}) {
        std::vector<TestChunk> list = AsExactList(*input);
        EXPECT_EQ(Compress().DecompressChunkList(list[0].header(), &unpacked), 1u);
        EXPECT_EQ(unpacked, nullptr);
    }
}

}  // namespace
