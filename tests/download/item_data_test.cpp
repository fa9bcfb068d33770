// The pipeline head's text rules and the credential source's form.
#include <gtest/gtest.h>

#include <fstream>

#include "steps/credentials.h"
#include "support/scratch_folder.h"
#include "steps/item_data.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

TEST(ItemTitle, TaobaoTitleElement) {
  // The price suffix "-淘宝网" is not part of the title, and the blank inside the name stays.
  EXPECT_EQ(itemTitleOf("<html><title>" + "蓝杉 外套"_gbk + "-淘宝网</title>"_gbk), "蓝杉 外套"_gbk);
}

TEST(ItemTitle, TitleKeyCountsOnlyFromByte5000) {
  // The padding puts the text past 5000 bytes while the key stays near its start, so it is the
  // key's position that rules it out and not the length of the page.
  const Text early = R"({"title":"early"})";
  EXPECT_EQ(itemTitleOf(early + Text(6000, ' ')), "");
  // Here the object opens at offset 6000, past the limit. The upper-case key shows that letter
  // case does not matter.
  EXPECT_EQ(itemTitleOf(Text(6000, ' ') + R"({"TITLE":"late"})"), "late");
}

TEST(ItemTitle, EntitiesOfTheTableOnly) {
  // One &quot; gives two quotes, the way a quote stands inside a package field. &amp; is not in
  // the table and stays as written.
  EXPECT_EQ(decodeTitleEntities("a&quot;b&apos;c&lt;d&gt;e&amp;f"), "a\"\"b'c<d>e&amp;f");
  EXPECT_EQ(decodeTitleEntities("&middot;&rsquo;&mdash;&lsquo;"), "·’—‘"_gbk);
}

TEST(ItemCategory, StatsLinkThenDataAttribute) {
  // The id starts after the escaped underscore %5f and ends before &amp;, so the shop number does
  // not run into it.
  EXPECT_EQ(categoryIdOf(R"(<img src="//log/x.gif?cat=item%5f50000671&amp;shop=1">)"), "50000671");
  EXPECT_EQ(categoryIdOf(R"(<div data-catid="50010850"></div>)"), "50010850");
  EXPECT_EQ(categoryIdOf("none"), "");
}

TEST(Credentials, LinesCommentsAndVersion) {
  const CredentialText parsed = parseCredentialText(
      "# the pool\r\nversion=360\r\n12345699  0123456789abcdef0123456789abcdef\r\n\r\n"
      "  12345688\t fedcba9876543210fedcba9876543210  \nnot-a-credential\nthree words here\n");
  ASSERT_EQ(parsed.credentials.size(), 2U);
  EXPECT_EQ(parsed.credentials[0].appKey, "12345699");
  EXPECT_EQ(parsed.credentials[0].appSecret.reveal(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(parsed.credentials[1].appKey, "12345688");
  EXPECT_EQ(parsed.credentials[1].appSecret.reveal(), "fedcba9876543210fedcba9876543210");
  EXPECT_EQ(parsed.newestVersion, 360);
  // The one-word line and the three-word line count as skipped. The comment, the version and the
  // blank lines do not.
  EXPECT_EQ(parsed.skippedLines, 2);
}

TEST(Credentials, FewerThanTwoFailStartUp) {
  ServiceSettings services;
  HttpClient client;
  services.credential_source = "";
  EXPECT_EQ(loadCredentialPool(services, "/nonexistent", client).status, CredentialLoadStatus::NoSource);
  services.credential_source = "credentials.txt";
  EXPECT_EQ(loadCredentialPool(services, "/nonexistent", client).status, CredentialLoadStatus::Unreadable);

  // A file of the program folder.
  testing::ScratchFolder folder("credentials");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load below reads it.
  std::ofstream(folder / "credentials.txt") << "version=358\n21000099 0123456789abcdef0123456789abcdef\n";
  const CredentialLoad one = loadCredentialPool(services, folder.path(), client);
  EXPECT_EQ(one.status, CredentialLoadStatus::TooFew);
  // A single credential is not handed out: with TooFew the pool stays empty.
  EXPECT_EQ(one.pool.size(), 0);
  // Appending keeps the version line and the first credential, so this load finds two.
  std::ofstream(folder / "credentials.txt", std::ios::app) << "21000088 fedcba9876543210fedcba9876543210\n";
  const CredentialLoad two = loadCredentialPool(services, folder.path(), client);
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two.pool.size(), 2);
  // Positions count from one: at(2) is the second credential in file order.
  EXPECT_EQ(two.pool.at(2).appKey, "21000088");
  EXPECT_EQ(two.newestVersion, 358);
}

}  // namespace
}  // namespace lanshan
