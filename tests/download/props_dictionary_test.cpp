// The dictionary cache's rules on their own: age, refusals, the archive's
// name, and archives whose entries try to leave the options folder.
#include "steps/props_dictionary.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <list>

#include "core/file_time.h"
#include "options/ini_file.h"
#include "support/scratch_folder.h"
#include "text/digest.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

// These tests call the dictionary's cache and archive functions directly, with no worker and no
// marketplace. The cache half checks how old a file may be, which answers count as refusals, which
// ids may name a file, and how the weekly archive name is made. The archive half builds real ZIP
// files with makeArchive in a scratch folder, unpacks them with extractArchive, and compares the
// reported counts with what lies on disk.
constexpr std::int64_t kDay = 24LL * 3600 * 1000;

void setFileTime(const fs::path& file, std::int64_t unixMillis) { ASSERT_TRUE(setFileWriteMillis(file, unixMillis)); }

TEST(DictionaryCache, ValidForThirtyDaysAfterItsLastWrite) {
  testing::ScratchFolder folder("cache");
  const fs::path file = folder / "50008165.txt";
  ASSERT_TRUE(writeFileWhole(file, "dictionary").ok);
  // A fixed instant keeps the ages exact and independent of the real clock.
  const Instant now{1'700'000'000'000, 8 * 3600};
  struct Case {
    std::int64_t ageMillis;
    bool fresh;
  };
  // The limit is inclusive: exactly 30 days, 2,592,000,000 ms, is still fresh and one second more
  // is not. A file dated a day ahead of the clock counts as fresh too.
  const Case cases[] = {
      {29 * kDay, true}, {30 * kDay, true}, {30 * kDay + 1000, false}, {31 * kDay, false}, {-kDay, true}};
  for (const Case& c : cases) {
    setFileTime(file, now.unixMillis - c.ageMillis);
    const auto bytes = readFreshCache(file, now);
    // The division drops the rest, so the two cases around the limit both print as 30 days.
    EXPECT_EQ(bytes.has_value(), c.fresh) << c.ageMillis / kDay << " days";
    if (bytes) {
      EXPECT_EQ(*bytes, "dictionary");
    }
  }
  EXPECT_FALSE(readFreshCache(folder / "missing.txt", now).has_value());
}

TEST(DictionaryCache, TheThreeRefusals) {
  EXPECT_TRUE(isRefusal("{\"msg\":\"Insufficient isv permissions\"}"));
  EXPECT_TRUE(isRefusal("<h1>502 Bad Gateway</h1>"));
  // This phrase is matched as GBK bytes, the encoding that the literal's suffix produces.
  EXPECT_TRUE(isRefusal("<!-- 登录的错误信息结束 -->"_gbk));
  // Read as GBK, the last byte AD would pair with the following I (49) as one character. A search
  // that steps by GBK characters would miss the phrase, so it has to be found byte by byte.
  EXPECT_TRUE(
      isRefusal("\xE4\xB8\xAD"
                "Insufficient isv permissions"));           // after a UTF-8 character
  EXPECT_FALSE(isRefusal("insufficient ISV permissions"));  // case counts
  EXPECT_FALSE(isRefusal("{\"props\":[]}"));
  EXPECT_FALSE(isRefusal(""));
}

TEST(DictionaryCache, OnlyPlainNumbersNameFiles) {
  // An empty id passes as plain, so callers can't take this check as proof that there is an id.
  for (const char* id : {"50008165", "", "0"}) EXPECT_TRUE(isPlainCategoryId(id)) << id;
  // Besides separators, a trailing space, a sign, a decimal point and a run of 21 digits are
  // refused, though the last holds nothing but digits.
  for (const char* id : {"../x", "1/2", "1\\2", "50008165 ", "-1", "1.5", "/etc/passwd", "123456789012345678901"}) {
    EXPECT_FALSE(isPlainCategoryId(id)) << id;
  }
}

// Two digits make one byte, so "4A" becomes 74. An odd last digit is dropped, and stoi throws on a
// pair that doesn't start with a hex digit.
Bytes fromHex(const Text& hex) {
  Bytes raw;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return raw;
}

TEST(DictionaryCache, TheArchiveNameChangesWithTheWeek) {
  const Text thisWeek = archiveRequestName("50008165", 23);
  EXPECT_EQ(thisWeek.find_first_not_of("0123456789ABCDEF"), Text::npos);
  // RC4 undoes itself with the same key, so running it over the decoded name gives back the plain
  // file name. The key is the week number as decimal text, and the 16 characters here make 32 hex
  // digits.
  EXPECT_EQ(rc4("23", fromHex(thisWeek)), "50008165.txt.zip");
  EXPECT_NE(archiveRequestName("50008165", 24), thisWeek);
  // A single-digit week is used without a leading zero, and an empty id leaves just the
  // extensions.
  EXPECT_EQ(rc4("1", fromHex(archiveRequestName("", 1))), ".txt.zip");
}

// The file type bits of a Unix symbolic link, as archives made on Unix
// carry them in an entry's external attributes (S_IFLNK there).
constexpr zip_uint32_t kUnixSymbolicLink = 0120000;

// A ZIP archive of (name, content) entries; a content starting with "->" is
// stored as a symbolic link to the rest.
Bytes makeArchive(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(file.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  // A list never moves its elements when it grows, so the pointers handed to libzip stay valid.
  // Being static, it also outlives each call.
  static std::list<std::string> keep;  // libzip reads the buffers at close
  for (const auto& [name, content] : entries) {
    keep.push_back(content.rfind("->", 0) == 0 ? content.substr(2) : content);
    // The final 0 tells libzip not to free the buffer, which belongs to the list.
    zip_source_t* source = zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    EXPECT_GE(index, 0) << name;
    if (content.rfind("->", 0) == 0) {
      // The Unix mode sits in the upper 16 bits of the attributes: 0120777 is A1FF in hex, stored
      // as A1FF0000. The entry's content is then the link's target.
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(kUnixSymbolicLink | 0777) << 16U);
    }
  }
  // Closing is what writes the archive, so the file can be read only after it.
  EXPECT_EQ(zip_close(archive), 0);
  return loadFileBytes(file);
}

// Only category cache files come out of an archive, and never through a
// name or a link that leads elsewhere.
TEST(DictionaryArchive, OnlyCacheFilesAreWrittenAndNeverOutside) {
  testing::ScratchFolder home("archive");
  const fs::path options = home / "options";
  fs::create_directories(options);
  fs::create_directories(home / "elsewhere");
  // A link already inside the options folder would carry link/evil4.txt to the other folder,
  // although that name has no dots and isn't absolute.
  fs::create_directory_symlink(home / "elsewhere", options / "link");
  const fs::path archive = home / "a.zip";
  ASSERT_TRUE(writeFileWhole(options / "options.ini", "[DL_PIC]\r\n").ok);
  makeArchive(archive, {{"50008165.txt", "{dictionary}"},
                        {"50000671.txt", "{another}"},
                        {"../evil.txt", "outside"},
                        {"sub/../../evil2.txt", "outside"},
                        {"/tmp/lanshan-absolute-evil.txt", "outside"},
                        {"C:evil.txt", "outside"},
                        {"..\\evil3.txt", "outside"},
                        {"link/evil4.txt", "through a link"},
                        {"123.txt", "->/etc/passwd"},
                        {"sub/123.txt", "in a folder"},
                        {"options.ini", "[DL_PIC]\r\nqcl=3\r\n"},
                        {"services.ini", "[services]\r\n"}});
  const ArchiveExtraction result = extractArchive(archive, options, "50008165");
  EXPECT_TRUE(result.opened);
  // Of the twelve entries just the two plain category files pass. The entry 123.txt has an
  // acceptable name and is refused for being a link, while sub/123.txt is refused for its folder.
  EXPECT_EQ(result.written, 2);
  EXPECT_EQ(result.refused, 10);
  EXPECT_EQ(loadFileBytes(options / "50008165.txt"), "{dictionary}");
  EXPECT_EQ(loadFileBytes(options / "50000671.txt"), "{another}");
  EXPECT_EQ(loadFileBytes(options / "options.ini"), "[DL_PIC]\r\n");
  EXPECT_FALSE(fs::exists(options / "services.ini"));
  EXPECT_FALSE(fs::exists(options / "123.txt"));
  EXPECT_FALSE(fs::exists(options / "sub"));
  EXPECT_TRUE(fs::is_empty(home / "elsewhere"));
  std::vector<fs::path> outside;
  // The search covers the options folder as well, since on Unix a name such as ..\evil3.txt is an
  // ordinary file name and could have been created there.
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    if (entry.path().filename().string().find("evil") != std::string::npos) outside.push_back(entry.path());
  }
  EXPECT_TRUE(outside.empty()) << outside.front();
  EXPECT_FALSE(fs::exists("/tmp/lanshan-absolute-evil.txt"));
}

// A few packed megabytes can unpack to gigabytes of other categories: the
// wanted category's entry comes out first wherever it lies, and the rest
// only within the archive's bounds of size and count.
TEST(DictionaryArchive, ABombWritesTheWantedEntryAndStaysWithinItsBounds) {
  constexpr std::size_t kMiB = 1024 * 1024;
  struct Case {
    const char* what;
    std::size_t others;     // entries besides the wanted one, placed before it
    std::size_t otherSize;  // bytes of each
    std::size_t wantedSize;
    int written;  // files the extraction writes, the wanted one included
  };
  // In the second case the wanted 10 MiB come first and two others follow, 30 MiB in all; a fourth
  // file would break the byte bound. In the last case the wanted entry itself is too large, yet
  // the two small ones are still written.
  const Case cases[] = {
      {"entries larger than a dictionary", 3, kLargestDictionary + 1, 100, 1},
      {"entries that together pass the byte bound", 6, 10 * kMiB, 10 * kMiB, 3},
      {"more entries than the file bound", 100, 10, 10, kMostArchiveFiles},
      {"a wanted entry larger than a dictionary", 2, 10, kLargestDictionary + 1, 2},
  };
  for (const Case& c : cases) {
    testing::ScratchFolder home("bomb");
    const fs::path options = home / "options";
    fs::create_directories(options);
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i < c.others; ++i) {
      // Names such as 1000.txt are valid category files, so these entries can be refused only for
      // size or number.
      entries.emplace_back(std::to_string(1000 + i) + ".txt", std::string(c.otherSize, '7'));
    }
    // The wanted entry goes in last, so unpacking in archive order would use up the bounds before
    // reaching it.
    entries.emplace_back("50008165.txt", std::string(c.wantedSize, 'w'));
    makeArchive(home / "a.zip", entries);

    const ArchiveExtraction result = extractArchive(home / "a.zip", options, "50008165");
    EXPECT_EQ(result.written, c.written) << c.what;
    // Every entry is counted exactly once, as written or as refused.
    EXPECT_EQ(result.written + result.refused, static_cast<int>(entries.size())) << c.what;
    EXPECT_EQ(result.gotWanted, c.wantedSize <= kLargestDictionary) << c.what;
    EXPECT_EQ(fs::exists(options / "50008165.txt"), result.gotWanted) << c.what;
    std::uint64_t onDisk = 0;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(options)) {
      onDisk += entry.file_size();
      ++files;
    }
    // As many files as were reported written means that a refused entry leaves no partial file
    // behind.
    EXPECT_EQ(files, c.written) << c.what;
    EXPECT_EQ(onDisk, result.bytesWritten) << c.what;
    EXPECT_LE(onDisk, kMostArchiveBytes) << c.what;
  }
}

TEST(DictionaryArchive, BytesThatAreNoArchiveExtractNothing) {
  testing::ScratchFolder home("archive");
  // The bytes start with the signature of a ZIP entry, so the signature alone must not be enough
  // for the archive to count as opened.
  ASSERT_TRUE(writeFileWhole(home / "a.zip", "PK\x03\x04 not really").ok);
  const ArchiveExtraction result = extractArchive(home / "a.zip", home.path(), "1");
  EXPECT_FALSE(result.opened);
  EXPECT_EQ(result.written, 0);
}

}  // namespace
}  // namespace lanshan
