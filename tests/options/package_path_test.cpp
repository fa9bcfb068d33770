// The package path box after a file was chosen.
#include "options/package_path.h"

#include <gtest/gtest.h>

#include "text/gbk_literal.h"

namespace lanshan {
namespace {

TEST(ChoosePackagePath, TextRules) {
  struct Case {
    Text chosen;
    Text box;
    Text root;
    Text name;
  };
  // A path without any dot gets ".csv" added; one with a dot stays as chosen. The root ends with
  // the last separator, "\\" or "/", and the name runs from there to the last dot: "my.items.csv"
  // gives "my.items".
  const Case cases[] = {
      {"D:\\out\\my.items.csv", "D:\\out\\my.items.csv", "D:\\out\\", "my.items"},
      {"D:\\out\\pack", "D:\\out\\pack.csv", "D:\\out\\", "pack"},
      {"/home/u/pack", "/home/u/pack.csv", "/home/u/", "pack"},
      {"pack", "pack.csv", "", "pack"},
      {"D:\\数据\\包.csv"_gbk, "D:\\数据\\包.csv"_gbk, "D:\\数据\\"_gbk, "包"_gbk},
      // A character whose second byte is that of "\\" holds no separator.
      {"D:\\\x95\x5C.csv", "D:\\\x95\x5C.csv", "D:\\", "\x95\x5C"},
  };
  for (const Case& c : cases) {
    const ChosenPackagePath chosen = choosePackagePath(c.chosen);
    EXPECT_FALSE(chosen.refused) << c.chosen;
    EXPECT_EQ(chosen.boxText, c.box);
    EXPECT_EQ(chosen.rootFolder, c.root);
    EXPECT_EQ(chosen.packageName, c.name);
  }
}

TEST(ChoosePackagePath, ANameWithoutItsOwnDotIsRefused) {
  // In the first path the only dot belongs to a folder, so no ".csv" is added and the name has no
  // end. In the second the dot comes straight after the separator, which leaves an empty name.
  for (const Text& chosen : {Text("D:\\my.dir\\pack"), Text("D:\\out\\.csv")}) {
    const ChosenPackagePath result = choosePackagePath(chosen);
    EXPECT_TRUE(result.refused) << chosen;
    EXPECT_EQ(result.packageName, "");
    EXPECT_EQ(result.boxText, "");
    EXPECT_EQ(result.message, "请检查文件名是否正确！"_gbk);
    EXPECT_EQ(result.title, "提示"_gbk);
  }
}

}  // namespace
}  // namespace lanshan
