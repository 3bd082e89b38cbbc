// Device textures from images, texture files and texture references on the
// recording device: the first level chosen, group offsets, the "TEXR"
// container and its every cut, the skip by texture detail, shapes that make
// no texture, and what each kind of reference binds.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/console/console_state.h"
#include "files/resources/resource_table.h"
#include "files/streams/streams.h"
#include "render/console/render_console_vars.h"
#include "render/image/dds.h"
#include "render/support/renderer_fixture.h"
#include "support/print_capture.h"
#include "render/targets/render_target.h"
#include "render/textures/render_context.h"
#include "render/textures/render_target_texture.h"
#include "render/textures/render_texture.h"
#include "render/textures/texture_ref.h"
#include "render/textures/texture_resource_type.h"
#include "tools/dds/dds_fixture.h"
#include "tools/texture/texr_writer.h"

namespace {

// The tests build DDS bytes in memory, wrap them in the "TEXR" container and send them through the
// resource type in two steps: Load reads the bytes into a pooled file record, and Finalize turns
// the record into a texture. A record must end in either Finalize or Discard, and a texture in
// Free; the in-use counts of both pools show whether failures leak. Images also go straight to the
// texture pool, and the choice of first level and the group offsets are checked on their own as
// tables. Reference tests then follow what each kind binds and releases.
constexpr std::uint32_t kArgbMasks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};

// Zero levels asks for the full chain, down to 1 x 1 for the uncompressed formats; the table below
// relies on this when it expects level 4 of a 16 x 16 image.
std::unique_ptr<CTextureImage> Image(const CPixelFormat& format, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t levels = 0) {
    auto image = std::make_unique<CTextureImage>();
    EXPECT_TRUE(image->Create(format, width, height, levels));
    return image;
}

std::vector<std::uint8_t> ArgbDDS(DDSFixtureKind kind, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                  std::uint32_t depth = 1) {
    return dds_WriteFixture(dds_MakeFixture(0, 32, kArgbMasks, kind, width, height, depth, levels, 7));
}

// The skips are stored from texture detail 2 down to 0, so skips[0] belongs to detail 2 and
// skips[2] to detail 0. The parameters follow that same order.
std::vector<std::uint8_t> Texr(const std::vector<std::uint8_t>& dds, std::uint8_t skip2 = 0, std::uint8_t skip1 = 0,
                               std::uint8_t skip0 = 0) {
    TexrFile file;
    file.skips[0] = skip2;
    file.skips[1] = skip1;
    file.skips[2] = skip0;
    file.dds = dds;
    return texr_Write(file);
}

}  // namespace

TEST(TextureMips, FirstLevelAsATable) {
    struct Case {
        const char* what;
        const CPixelFormat* format;
        std::uint32_t side, levels, maxSide;
        std::int32_t requested, expected;
    };
    // A level n has side >> n pixels: 1024 >> 8 is 4, where a DXT chain stops because its blocks
    // are 4 x 4, and 2048 >> 2 is 512, the first that fits the maximum. DXT5 at 64 goes no lower
    // than 4, so a maximum of 2 leaves nothing and the answer is -1.
    const Case cases[] = {
        {"DXT 1024 with skip 20: the 4 x 4 level", &CPixelFormat::GetDXT1(), 1024, 0, 16384, 20, 8},
        {"2048 with a 512 maximum", &CPixelFormat::GetDXT1(), 2048, 0, 512, 0, 2},
        {"a negative skip is 0", &CPixelFormat::GetA8R8G8B8(), 256, 0, 16384, -3, 0},
        {"the skip itself", &CPixelFormat::GetA8R8G8B8(), 256, 0, 16384, 3, 3},
        {"past the last level: the last", &CPixelFormat::GetA8R8G8B8(), 16, 0, 16384, 30, 4},
        {"nothing fits", &CPixelFormat::GetDXT5(), 64, 0, 2, 0, -1},
        {"wanted level too small: the last fitting", &CPixelFormat::GetDXT1(), 16, 3, 16384, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = Image(*c.format, c.side, c.side, c.levels);
        EXPECT_EQ(r_ChooseFirstMip(c.requested, *image, c.maxSide, c.maxSide), c.expected);
    }
    // An image without levels has no first level to offer, which gives the same -1 as a chain in
    // which nothing fits.
    CTextureImage empty;
    EXPECT_EQ(r_ChooseFirstMip(0, empty, 16384, 16384), -1);
}

namespace {

class Textures : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        // Texture detail is a global console variable that the tests overwrite, so its value is
        // kept here and put back in TearDown.
        lod_ = g_CV_LODTextures.value;
    }
    void TearDown() override {
        g_CV_LODTextures.value = lod_;
        EXPECT_EQ(CTextureResourceType::RecordsInUse(), 0u) << "file records left taken";
        r_FreeSceneResources();
        Renderer::TearDown();
    }
    // Load (and Finalize when it loaded) through the resource type.
    void* LoadBytes(const std::vector<std::uint8_t>& bytes) {
        // The stream is released as soon as Load returns, so the record has to hold all that
        // Finalize needs. A result that is not null is a pooled record, and the caller owes it a
        // Finalize or a Discard.
        IInStream* const stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
        void* const loaded = type_.Load(stream, nullptr);
        stream->Release();
        return loaded;
    }
    // Null can come from either step: bytes that Load rejects, or a record that Finalize makes no
    // texture from. The name matters only to Finalize, and the default has no group suffix, so it
    // adds no offset to the skip.
    CRenderTexture* LoadTexture(const std::vector<std::uint8_t>& bytes, const char* name = "t.dds") {
        void* const loaded = LoadBytes(bytes);
        return loaded ? static_cast<CRenderTexture*>(type_.Finalize(loaded, nullptr, name)) : nullptr;
    }
    CTextureResourceType type_;
    std::int32_t lod_ = 0;
};

}  // namespace

TEST_F(Textures, GroupOffsetsAsATable) {
    ConsoleState* const console = con_GetClientConsole();
    con_SetVarFloat(console, "TextureGroupOffseta", 2);
    // The fraction is there to show that an offset is cut to a whole number, not rounded: 3.9
    // counts as 3.
    con_SetVarFloat(console, "TextureGroupOffsetb", 3.9f);
    struct Case {
        const char* name;
        std::int32_t expected;
    };
    // Each underscore followed by exactly one letter names a group, and the offsets add up:
    // "rock_a_b" gives 2 + 3 = 5 and "_a_a" gives 2 + 2 = 4. "_ab" is two letters and counts as
    // none, "_c" has no variable set, and the extension is optional.
    const Case cases[] = {
        {"rock_a_b.dds", 5}, {"rock_ab.dds", 0}, {"rock_c.dds", 0}, {"tex\\wall_a.dds", 2},
        {"rock_a", 2},       {"rock_", 0},       {"_a_a.dds", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(r_GetTextureGroupOffset(c.name), c.expected) << c.name;
    EXPECT_EQ(r_GetTextureGroupOffset(nullptr), 0);

    // The variable is named with the letter as written.
    static std::vector<std::string> asked;
    // The list is static because the lambda below must convert to a plain function pointer and so
    // cannot capture; being static, it also keeps its entries if the test is repeated in one
    // process.
    asked.clear();
    auto* const before = g_RenderBridge.GetConsoleVar;
    g_RenderBridge.GetConsoleVar = [](const char* name) -> ConsoleVar* {
        asked.emplace_back(name);
        return nullptr;
    };
    // A variable that is not found counts as 0. "_dd" is never looked up, so two names are asked
    // for and not three.
    EXPECT_EQ(r_GetTextureGroupOffset("Rock_B_c_dd.dds"), 0);
    // The bridge is global, so the real lookup goes back before anything else can call it.
    g_RenderBridge.GetConsoleVar = before;
    EXPECT_EQ(asked, (std::vector<std::string>{"TextureGroupOffsetB", "TextureGroupOffsetc"}));
}

TEST_F(Textures, TheSkipByteFollowsTextureDetail) {
    // Five levels run from 16 down to 1. Detail 2 skips two of them, detail 1 skips one and detail
    // 0 none.
    const std::vector<std::uint8_t> file = Texr(ArgbDDS(DDSFixtureKind::Texture2D, 16, 16, 5), 2, 1, 0);
    struct Case {
        std::int32_t lod;
        std::uint16_t width;
        std::uint32_t levels;
    };
    // A skip of 2 leaves 16 >> 2 = 4 pixels a side and 5 - 2 = 3 levels. Detail 7 has no skip byte
    // of its own and loads the full size, as detail 0 does.
    for (const Case& c : {Case{2, 4, 3}, Case{1, 8, 4}, Case{0, 16, 5}, Case{7, 16, 5}}) {
        g_CV_LODTextures.value = c.lod;
        CRenderTexture* const texture = LoadTexture(file);
        ASSERT_NE(texture, nullptr) << c.lod;
        EXPECT_EQ(texture->width, c.width) << c.lod;
        EXPECT_EQ(texture->kind, texkind::TEXTURE_2D);
        EXPECT_EQ(texture->texture->GetLevelCount(), c.levels);
        std::uint64_t bytes = 0;
        // The sum covers just the levels that were kept: for a width of 4 it is 4 * (16 + 4 + 1) =
        // 84 bytes. The side is unsigned and 1 / 2 is 0, which ends the loop.
        for (std::uint32_t side = c.width; side >= 1; side /= 2) bytes += 4ull * side * side;
        EXPECT_EQ(texture->memorySize, bytes);
        EXPECT_EQ(type_.GetMemory(texture), bytes + 20);
        type_.Free(texture, nullptr);
    }
    EXPECT_EQ(CTexturePool::Instance().InUse(), 0u);
}

TEST_F(Textures, TheGroupOffsetAddsToTheFileSkip) {
    con_SetVarFloat(con_GetClientConsole(), "TextureGroupOffsetq", 1);
    g_CV_LODTextures.value = 0;
    // The file's skips are all 0, so the offset of 1 alone takes the width from 16 to 8.
    CRenderTexture* const texture = LoadTexture(Texr(ArgbDDS(DDSFixtureKind::Texture2D, 16, 16, 5)), "wall_q.dds");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 8);
    type_.Free(texture, nullptr);
}

TEST_F(Textures, BadHeadersAndEveryCutLoadNothingAndLeakNothing) {
    const std::vector<std::uint8_t> good = Texr(ArgbDDS(DDSFixtureKind::Texture2D, 8, 4, 2));
    // The plain bytes are a valid DDS without the container around it, which the loader must
    // refuse as well.
    std::vector<std::uint8_t> magic = good, version = good, plain = ArgbDDS(DDSFixtureKind::Texture2D, 8, 4, 2);
    magic[0] = 'X';
    version[4] = 2;
    for (const auto* bad : {&magic, &version, &plain}) EXPECT_EQ(LoadBytes(*bad), nullptr);
    // The cuts run from an empty stream to one byte short of the whole file. The assertions stop
    // at the first bad cut, since a leaked record would make the later ones fail too.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const std::vector<std::uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        ASSERT_EQ(LoadBytes(part), nullptr) << "cut at " << cut;
        ASSERT_EQ(CTextureResourceType::RecordsInUse(), 0u) << "cut at " << cut;
    }
    void* const loaded = LoadBytes(good);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(CTextureResourceType::RecordsInUse(), 1u);
    // Discard is the other way to end a record, for a load that will not be finalised; TearDown
    // checks that it went back to the pool.
    type_.Discard(loaded, nullptr);
}

TEST_F(Textures, ShapesAndFormatsThatMakeNoTexture) {
    // A cube whose faces are not square, and a volume.
    std::vector<std::uint8_t> cube = ArgbDDS(DDSFixtureKind::Cube, 8, 8, 1);
    DDSFixture wide = dds_MakeFixture(0, 32, kArgbMasks, DDSFixtureKind::Cube, 8, 4, 1, 1, 3);
    EXPECT_EQ(LoadTexture(Texr(dds_WriteFixture(wide))), nullptr);
    EXPECT_EQ(LoadTexture(Texr(ArgbDDS(DDSFixtureKind::Volume, 4, 4, 1, 4))), nullptr);
    EXPECT_EQ(CTexturePool::Instance().CreateFromImage(*Image(CPixelFormat::GetDXN(), 8, 8, 1)), nullptr)
        << "no device code";
    // The square cube is the control: it differs from the refused one in shape, so the refusal
    // above is not about cubes as such.
    CRenderTexture* const square = LoadTexture(Texr(cube));
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->kind, texkind::CUBE);
    type_.Free(square, nullptr);
    EXPECT_EQ(CTexturePool::Instance().InUse(), 0u);
}

TEST_F(Textures, ACreationTheDeviceRefusesPrintsItsMessage) {
    PrintCapture prints;
    // Only the next call of that name fails, so each failure is armed right before the creation it
    // is meant for.
    gfx::recording::FailNextTries(Shell(), "CreateTexture", 1);
    EXPECT_EQ(CTexturePool::Instance().CreateFromImage(*Image(CPixelFormat::GetA8R8G8B8(), 32, 16)), nullptr);
    gfx::recording::FailNextTries(Shell(), "CreateCubeTexture", 1);
    CTextureImage cube;
    ASSERT_TRUE(cube.CreateCube(CPixelFormat::GetA8R8G8B8(), 8, 1));
    EXPECT_EQ(CTexturePool::Instance().CreateFromImage(cube), nullptr);
    std::vector<std::string> messages;
    // Other lines may be printed meanwhile, so just the creation messages are kept. Their number
    // is asserted before they are indexed.
    for (const std::string& line : prints.Lines()) {
        if (line.find("Unable to create") != std::string::npos) messages.push_back(line);
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("Unable to create (32x16) texture surface."), std::string::npos);
    EXPECT_NE(messages[1].find("Unable to create (8) cube texture surface."), std::string::npos);
    EXPECT_EQ(CTexturePool::Instance().InUse(), 0u);
}

TEST_F(Textures, ReferenceLoadsByExtensionAndReleasesWhatItHeld) {
    CTextureRef ref;
    ref.Clear();
    // The extension is matched without regard to case.
    ASSERT_TRUE(ref.Load("tex\\Wall.DDS")) << "a missing file still gives a resource";
    EXPECT_EQ(ref.GetKind(), texref::RESOURCE);
    CResource* const resource = ref.GetResource();
    ASSERT_NE(resource, nullptr);
    // GetResource adds a reference for its caller, which is why the test has to release the
    // resource itself further down.
    EXPECT_EQ(resource->GetRefCount(), 2u) << "the reference's and ours";
    EXPECT_EQ(ref.GetTexture(nullptr, nullptr), nullptr) << "not loaded";
    // A load that fails still lets go of what the reference held; it does not keep the earlier
    // texture.
    EXPECT_FALSE(ref.Load("x.tga"));
    EXPECT_EQ(ref.GetKind(), texref::NONE);
    EXPECT_EQ(ref.GetObject(), nullptr);
    EXPECT_EQ(resource->GetRefCount(), 1u) << "the old resource was released";
    resource->Release();
    EXPECT_FALSE(ref.Load("anim.TxAnm00")) << "no such animation";
    EXPECT_FALSE(ref.Load(""));
    EXPECT_FALSE(ref.Load(nullptr));
    EXPECT_EQ(ref.GetKind(), texref::NONE);
}

TEST_F(Textures, GetTexturePerKind) {
    CRenderTarget* flat = nullptr;
    CRenderTarget* cube = nullptr;
    // This target is made with a last-frame texture and the cube below without one, which gives
    // the two outcomes of sampling a target while drawing into it.
    ASSERT_TRUE(CRenderTargetMgr::Get().CreateTarget(&r_GetDevice(), 64, 64, target::LAST_FRAME, &flat));
    ASSERT_TRUE(CRenderTargetMgr::Get().CreateTarget(&r_GetDevice(), 32, 32, target::CUBE, &cube));
    ASSERT_NE(flat->GetLastFrameTexture(), nullptr);
    CRenderContext intoFlat, intoCube, elsewhere;
    intoFlat.target = flat;
    intoCube.target = cube;
    CRenderTargetTexture handle;
    handle.target = flat;
    // The handle lives on the stack, so the test holds a reference of its own: the count goes to 2
    // while the texture reference holds it and back to 1, never to 0.
    handle.AddRef();

    CTextureRef ref;
    ref.Clear();
    EXPECT_EQ(ref.GetTexture(&elsewhere, nullptr), nullptr) << "kind 0";
    struct Case {
        const char* what;
        void (*set)(CTextureRef&, CRenderTarget*, CRenderTarget*, CRenderTargetTexture*);
        const CRenderContext* context;
        gfx::IBaseTexture* expected;
    };
    // A target cannot be read while it is being drawn into, so when the context's target is the
    // one referred to, its last frame is bound instead, or nothing if it has none. In any other
    // context its own texture is bound.
    const Case cases[] = {
        {"target elsewhere", [](CTextureRef& r, CRenderTarget* f, CRenderTarget*, CRenderTargetTexture*) { r.SetRenderTarget(f); },
         &elsewhere, flat->GetTexture()},
        {"target into itself", [](CTextureRef& r, CRenderTarget* f, CRenderTarget*, CRenderTargetTexture*) { r.SetRenderTarget(f); },
         &intoFlat, flat->GetLastFrameTexture()},
        {"cube elsewhere", [](CTextureRef& r, CRenderTarget*, CRenderTarget* c, CRenderTargetTexture*) { r.SetRenderTarget(c); },
         &elsewhere, cube->GetCubeTexture()},
        {"cube into itself without a last frame", [](CTextureRef& r, CRenderTarget*, CRenderTarget* c, CRenderTargetTexture*) { r.SetRenderTarget(c); },
         &intoCube, nullptr},
        {"handle elsewhere", [](CTextureRef& r, CRenderTarget*, CRenderTarget*, CRenderTargetTexture* h) { r.SetRenderTargetHandle(h); },
         &elsewhere, flat->GetTexture()},
        {"handle into itself", [](CTextureRef& r, CRenderTarget*, CRenderTarget*, CRenderTargetTexture* h) { r.SetRenderTargetHandle(h); },
         &intoFlat, flat->GetLastFrameTexture()},
    };
    // One reference serves all the cases, so each set also has to release what the case before
    // left in it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(ref, flat, cube, &handle);
        EXPECT_EQ(ref.GetTexture(c.context, nullptr), c.expected);
    }
    EXPECT_EQ(handle.used, 1) << "sampling through the handle marks it";
    // The last two cases both set this handle, yet the count is 2 and not 3: setting it again
    // released the earlier hold.
    EXPECT_EQ(handle.references, 2);
    EXPECT_EQ(ref.GetRenderTarget(), nullptr) << "getters answer only their own kind";
    EXPECT_EQ(ref.GetRenderTargetHandle(), &handle);
    ref.Release();
    EXPECT_EQ(handle.references, 1);
    ref.SetRenderTarget(nullptr);
    EXPECT_EQ(ref.GetKind(), texref::NONE);

    // A loaded texture file.
    g_CV_LODTextures.value = 0;
    CRenderTexture* const texture = LoadTexture(Texr(ArgbDDS(DDSFixtureKind::Texture2D, 8, 8, 1)));
    ASSERT_NE(texture, nullptr);
    type_.Free(texture, nullptr);
    flat->Release();
    cube->Release();
}
