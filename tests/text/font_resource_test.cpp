// Installed fonts on a fake glyph seam: files found through the file
// manager, copies out of archives and their removal, and what a failure
// leaves behind (nothing).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "files/files_test_util.h"
#include "files/manager/file_mgr.h"
#include "render/text/font_resource_mgr.h"
#include "text/support/glyph_fakes.h"

namespace {

using text_test::FakeGlyphRasterizer;

// Offers one font inside an archive and one as a loose file. The manager is declared last and so
// destroyed first, while the fake rasterizer and the folder still exist.
class FontResourceTest : public ::testing::Test {
protected:
    FontResourceTest() {
        // Copies out of archives land in a folder the test can look into.
        if (const char* old = std::getenv("TMPDIR")) oldTemp_ = old;
        // The folder member was already made under the old TMPDIR; only what is created from here
        // on goes to "tmp", which must exist first.
        temp.MakeFolder("tmp");
        ::setenv("TMPDIR", temp.Disk("tmp").c_str(), 1);
        temp.MakeFolder("loose/fonts");
        temp.WriteFile("loose/fonts/loose.bdf", "loose font");
        files_test::WriteArchive(temp, "fonts.qvar", {{"fonts/packed.bdf", files_test::Bytes("packed font")}});
        EXPECT_NE(GetFileMgr().AddTree(temp.Disk("fonts.qvar").c_str()), nullptr);
        EXPECT_NE(GetFileMgr().AddTree(temp.Disk("loose").c_str()), nullptr);
    }
    // Fonts go before the file manager is shut down, and TMPDIR is restored last, so the removals
    // run in the setting the fonts were added in. A TMPDIR that was unset or empty before ends up
    // unset.
    ~FontResourceTest() override {
        fonts.RemoveAll();
        GetFileMgr().Term();
        if (oldTemp_.empty()) {
            ::unsetenv("TMPDIR");
        } else {
            ::setenv("TMPDIR", oldTemp_.c_str(), 1);
        }
    }

    // Looks only into "tmp", so the archive and the loose font do not count.
    std::vector<std::string> TempFiles() const { return FolderEntries(temp.Disk("tmp")); }

    std::string oldTemp_;
    TempFolder temp;
    FakeGlyphRasterizer glyphs;
    CFontResourceMgr fonts;
};

TEST_F(FontResourceTest, AnArchivedFontIsInstalledFromACopyDeletedOnRemoval) {
    InstalledFont* const font = fonts.AddFont("fonts\\packed.bdf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->copied, 1);
    ASSERT_EQ(glyphs.installed, (std::vector<std::string>{font->path}));
    EXPECT_EQ(test_bytes::ReadDisk(font->path), files_test::Bytes("packed font"));
    EXPECT_EQ(TempFiles().size(), 1u);
    // Copied because the handle is no longer valid after RemoveFont, while the path is still
    // needed for the comparison.
    const std::string path = font->path;

    EXPECT_TRUE(fonts.RemoveFont(font));
    EXPECT_EQ(glyphs.removed, (std::vector<std::string>{path}));
    EXPECT_TRUE(TempFiles().empty());
    // The handle is gone: a second removal fails and touches nothing.
    EXPECT_FALSE(fonts.RemoveFont(font));
    EXPECT_EQ(glyphs.removed.size(), 1u);
    EXPECT_EQ(fonts.GetCount(), 0u);
}

TEST_F(FontResourceTest, ALooseFontIsInstalledInPlaceAndKept) {
    InstalledFont* const font = fonts.AddFont("fonts\\loose.bdf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->copied, 0);
    EXPECT_EQ(std::string(font->path), temp.Disk("loose/fonts/loose.bdf"));
    EXPECT_TRUE(fonts.RemoveFont(font));
    // The user's own file must survive the removal; only copies are deleted.
    EXPECT_EQ(test_bytes::ReadDisk(temp.Disk("loose/fonts/loose.bdf")), files_test::Bytes("loose font"));
}

TEST_F(FontResourceTest, FontsThatCannotBeInstalledLeaveNothingBehind) {
    EXPECT_EQ(fonts.AddFont(nullptr), nullptr);
    EXPECT_EQ(fonts.AddFont("fonts\\missing.bdf"), nullptr);
    // The archive does lie one level above the loose tree, so this name would reach a real file if
    // ".." were followed.
    EXPECT_EQ(fonts.AddFont("..\\fonts.qvar"), nullptr);
    EXPECT_TRUE(glyphs.installed.empty());
    // Unlike the names above, this font is found and copied first and refused only by the
    // rasterizer, so the empty folder shows that the copy is cleaned up.
    glyphs.refuseInstall = true;
    EXPECT_EQ(fonts.AddFont("fonts\\packed.bdf"), nullptr);
    EXPECT_TRUE(TempFiles().empty()) << "the copy of a refused font stays behind";
    EXPECT_EQ(fonts.GetCount(), 0u);
}

TEST_F(FontResourceTest, APathLongerThan260CharactersGivesNoHandle) {
    // Folders are added until the disk path has at least 270 characters; "/long.bdf" adds nine
    // more. The file really exists, so the null handle comes from the length and not from a
    // missing file.
    std::string folder = "loose";
    while (temp.Disk(folder).size() < 270) folder += "/deep_folder_name";
    temp.MakeFolder(folder);
    temp.WriteFile(folder + "/long.bdf", "font");
    // Names are relative to the added tree, so the leading "loose/" is dropped.
    std::string name = folder.substr(std::string("loose/").size()) + "/long.bdf";
    std::replace(name.begin(), name.end(), '/', '\\');
    EXPECT_EQ(fonts.AddFont(name.c_str()), nullptr);
    EXPECT_TRUE(glyphs.installed.empty());
}

TEST_F(FontResourceTest, RemoveAllUninstallsEveryFontAndDeletesTheCopies) {
    InstalledFont* const packed = fonts.AddFont("fonts\\packed.bdf");
    // The same font added twice counts as two installations: with the loose font that makes three
    // to uninstall but only two copies on disk.
    InstalledFont* const again = fonts.AddFont("fonts\\packed.bdf");
    InstalledFont* const loose = fonts.AddFont("fonts\\loose.bdf");
    ASSERT_TRUE(packed && again && loose);
    EXPECT_NE(std::string(packed->path), std::string(again->path)) << "each installation has its own copy";
    EXPECT_EQ(TempFiles().size(), 2u);
    fonts.RemoveAll();
    EXPECT_EQ(fonts.GetCount(), 0u);
    EXPECT_EQ(glyphs.removed.size(), 3u);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_FALSE(fonts.RemoveFont(loose));
}

TEST_F(FontResourceTest, AHandleFromElsewhereIsNotRemoved) {
    // A record that AddFont did not hand out is refused, and the font that is installed stays
    // untouched.
    InstalledFont stranger = {};
    ASSERT_NE(fonts.AddFont("fonts\\loose.bdf"), nullptr);
    EXPECT_FALSE(fonts.RemoveFont(&stranger));
    EXPECT_FALSE(fonts.RemoveFont(nullptr));
    EXPECT_EQ(fonts.GetCount(), 1u);
    EXPECT_TRUE(glyphs.removed.empty());
}

}  // namespace
