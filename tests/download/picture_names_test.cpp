// Picture names, folders, list entries and the failed-picture test.
#include "steps/picture_names.h"

#include <gtest/gtest.h>

#include <set>

#include "media.h"
#include "text/digest.h"
#include "text/gbk_literal.h"
#include "text/path_text.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

TEST(FailedPicture, NothingThePlaceholderOrAnErrorPage) {
  const Bytes placeholder = sandbox::placeholderGif();  // the servers' own bytes, made apart from ours
  ASSERT_EQ(placeholder.size(), 49U);
  struct Case {
    Bytes bytes;
    bool failed;
  };
  const Case cases[] = {
      {"", true},
      {placeholder, true},
      {"<html><title>404 Not Found</title></html>", true},
      {sandbox::pictureBytes(sandbox::PictureKind::NotFound, "//img.alicdn.com/x.jpg"), true},
      {placeholder.substr(0, 48), false},               // one byte short is another picture
      {placeholder + Bytes(1, '\0'), false},            // and so is one byte more
      {Bytes("GIF89a\0" "404", 10), false},            // "404" after the first zero byte does not count
      {sandbox::pictureBytes(sandbox::PictureKind::Jpeg, "a"), false},
      {sandbox::pictureBytes(sandbox::PictureKind::Png, "a"), false},
      {"<html>gone</html>", false},                     // an error page without "404" is no failure
  };
  for (const Case& c : cases) EXPECT_EQ(isFailedPicture(c.bytes), c.failed) << c.bytes.size();
}

TEST(FolderName, RemovesSeparatorsAndKeepsCharactersWhole) {
  EXPECT_EQ(folderNameOf("a/b\\c.d%e f:g\th*i?j\"k>l<m|n"), "abcdefghijklmn");
  EXPECT_EQ(folderNameOf("../../etc"), "etc");
  EXPECT_EQ(folderNameOf("春装 连衣裙/2016"_gbk), "春装连衣裙2016"_gbk);
  // 0x5C and 0x7C as trail bytes belong to their characters.
  EXPECT_EQ(folderNameOf("\x95\x5C\x81\x7C."), "\x95\x5C\x81\x7C");
  EXPECT_EQ(folderNameOf(" ./\\:*?\"<>|%\t"), "");
}

// Titles that Windows could not take as a folder name come out as names
// that every system can make, and the same name on each of them.
TEST(FolderName, EverySystemCanMakeTheFolder) {
  struct Case {
    std::string title;
    std::string name;
  };
  const Case cases[] = {
      {"a\x01" "b\x1F" "c\x7F", "abc\x7F"},   // control characters go; DEL is a character Windows takes
      {"CON", "CON_"},
      {"con", "con_"},
      {"Aux.txt", "Auxtxt"},               // dots go, so no extension is left to hide the device
      {"nul. ", "nul_"},                   // trailing dot and blank go first
      {"COM1", "COM1_"},
      {"lpt9", "lpt9_"},
      {"CONOUT$", "CONOUT$_"},
      {"COM0", "COM0"},                    // not a device
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      {"<NUL>", "NUL_"},
      {"a\xA2\xE3" "b", "ab"},             // a pair GBK cannot read would become "?"
      {"\xD6\xD0" "a\xD6", "\xD6\xD0" "a"},  // a cut character at the end
      {"\xD6" "1", "1"},                   // a lead byte before no trail byte
      {"连衣裙|2016?"_gbk, "连衣裙2016"_gbk},
  };
  const fs::path scratch = fs::temp_directory_path() / "lanshan-folder-names";
  std::error_code error;
  fs::remove_all(scratch, error);
  ASSERT_TRUE(fs::create_directories(scratch, error)) << error.message();
  for (const Case& c : cases) {
    const Text name = folderNameOf(c.title);
    EXPECT_EQ(name, c.name) << ::testing::PrintToString(c.title);
    const fs::path folder = descriptionPictureFolder(scratch, c.title);
    // Names that differ only in case are one folder on Windows: made once.
    fs::create_directories(folder, error);
    EXPECT_TRUE(!error && fs::is_directory(folder)) << folder << " " << error.message();
  }
  fs::remove_all(scratch, error);
}

TEST(FolderName, DescriptionPicturesStayInsideThePictureFolder) {
  const fs::path pictures = "/data/pkg/csv1";
  EXPECT_EQ(descriptionPictureFolder(pictures, "夏装 T恤"_gbk), pictures / fs::path(u8"夏装T恤"));
  // A title made only of removed characters: the picture folder itself.
  EXPECT_EQ(descriptionPictureFolder(pictures, "../.."), pictures);
  EXPECT_TRUE(isInsideFolder(descriptionPictureFolder(pictures, "..\\..\\x"), pictures));

  struct Case {
    fs::path path;
    bool inside;
  };
  const Case cases[] = {
      {"/data/pkg/csv1/a.tbi", true},   {"/data/pkg/csv1", true},        {"/data/pkg/csv1/t/../a.jpg", true},
      {"/data/pkg/csv1/../x.tbi", false}, {"/data/pkg/csv10/a.tbi", false}, {"/etc/passwd", false},
      {"relative/a.tbi", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isInsideFolder(c.path, pictures), c.inside) << c.path;
}

TEST(PictureNames, DescriptionPicturesAreNamedByAddressAndBytes) {
  const Text address = "img.alicdn.com/imgextra/i1/1/O1CN0d1desc.jpg";
  const Bytes jpeg = sandbox::pictureBytes(sandbox::PictureKind::Jpeg, "x");
  EXPECT_EQ(descriptionPictureName(address, jpeg), md5Hex(address, true) + ".jpg");
  EXPECT_EQ(descriptionPictureName(address, jpeg).size(), 20U);
  // Bytes of no known kind give a longer name: the sign for a second fetch.
  EXPECT_GT(descriptionPictureName(address, "<html>oops</html>").size(), 20U);
  EXPECT_GT(descriptionPictureName(address, "").size(), 20U);
}

TEST(PictureNames, NamesOfOneMillisecondStayDistinct) {
  const Instant at{1459386307123, 8 * 3600};
  FixedClock clock(at);
  const Text title = "春装"_gbk;
  PictureNamer namer(clock, title, "520000000001");
  // The first name is the plain rule: time, title and id.
  const Text first = namer.next();
  EXPECT_EQ(first, md5Hex("1459386307123" + title + "520000000001"));
  std::set<Text> names{first};
  for (int i = 0; i < 7; ++i) names.insert(namer.next());
  EXPECT_EQ(names.size(), 8U);
  for (const Text& name : names) EXPECT_EQ(name.size(), 32U);

  // A later clock reading is taken as it is.
  clock.advanceMillis(1000);
  EXPECT_EQ(namer.next(), md5Hex("1459386308123" + title + "520000000001"));

  // A name whose file is already there is passed over.
  PictureNamer other(clock, title, "520000000002");
  const Text taken = md5Hex("1459386308123" + title + "520000000002");
  EXPECT_EQ(other.next([&](const Text& name) { return name == taken; }),
            md5Hex("1459386308124" + title + "520000000002"));
}

TEST(PictureList, EntriesOfBothLayouts) {
  EXPECT_EQ(mainPictureEntry("n0", 0, PackageFormat::TA4), "n0:0:0:|;");
  EXPECT_EQ(mainPictureEntry("n2", 2, PackageFormat::TA5), "n2:1:2:|;");
  EXPECT_EQ(salesPictureEntry("c1", "1627207:28341", true), "c1:1:0:1627207:28341|;");
  EXPECT_EQ(salesPictureEntry("c1", "1627207:28341", false), "c1:2:0:1627207:28341|;");

  // A 5.x item with three main pictures and two colours: five entries.
  Text picture;
  const char* const names[] = {"m0", "m1", "m2"};
  for (int k = 0; k < 3; ++k) picture += mainPictureEntry(names[k], k, PackageFormat::TA5);
  picture += salesPictureEntry("c1", "1627207:28341", false) + salesPictureEntry("c2", "1627207:28320", false);
  EXPECT_EQ(picture, "m0:1:0:|;m1:1:1:|;m2:1:2:|;c1:2:0:1627207:28341|;c2:2:0:1627207:28320|;");
}

TEST(PictureList, OnlyPidVidPairsEnterTheList) {
  for (const char* good : {"1627207:28341", "20509:3232480"}) EXPECT_TRUE(isPidVid(good)) << good;
  for (const char* bad : {"", "1627207", ":1", "1:", "1:2|;x:3:0:", "a:b", "1:2:3", "1:2,"}) {
    EXPECT_FALSE(isPidVid(bad)) << bad;
  }
}

TEST(PictureList, LocalReferencesAreFileAddresses) {
  EXPECT_EQ(fileReference("/data/pkg/csv1/t/a.jpg"), "file:///data/pkg/csv1/t/a.jpg");
  // Built from UTF-8: a narrow string would be read in the system's own
  // encoding, which on Windows is no UTF-8.
  EXPECT_EQ(fileReference(pathFromUtf8("/data/春装/a.jpg")), "file:///data/春装/a.jpg"_gbk);
  EXPECT_EQ(pathText(pathFromUtf8("/data/春装/a.jpg")), "/data/春装/a.jpg"_gbk);
}

}  // namespace
}  // namespace lanshan
