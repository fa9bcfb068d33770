// The property pieces of the mobile detail answer and the food-safety fields.
#include "steps/item_properties.h"

#include <gtest/gtest.h>

#include "text/gbk_literal.h"

namespace lanshan {
namespace {

// The pairs of a small answer, which every search covers whole.
Text pairsOf(const Text& answer) {
  // A search stopped by a regex limit could pass for an answer with fewer properties, so each use
  // of this helper also checks that no limit was hit.
  RegexTrouble trouble;
  Text pairs = propertyPairsOf(answer, trouble);
  EXPECT_FALSE(trouble.limitHit());
  return pairs;
}

// A mobile detail answer (as GBK text) holding the given name/value records.
Text detailWith(const Text& records) {
  return "{\"data\":{\"itemInfoModel\":{\"itemId\":\"1\"},\"props\":[" + records +
         "],\"descInfo\":{\"briefDescUrl\":\"x\"}}}";
}

// Name and value go in unescaped. A quote inside them must arrive already escaped, as in the last
// case of the table below.
Text record(const Text& name, const Text& value) { return "{\"name\":\"" + name + "\",\"value\":\"" + value + "\"}"; }

TEST(PropertyPairs, PiecesOfNamesAndValues) {
  struct Case {
    Text records;
    Text expected;
    const char* what;
  };
  const Case cases[] = {
      {record("品牌"_gbk, "X") + "," + record("颜色分类"_gbk, "红,蓝"_gbk), "品牌:X;颜色分类:红;颜色分类:蓝;"_gbk,
       "one piece per value, in order"},
      {record("a", "x;y"), "a:x//y;", "a semicolon becomes //"},
      {record("a;b", "x"), "a//b:x;", "in names too"},
      {record("a", "p,,q"), "a:p,;a:q;", "a doubled comma stays with the part before it"},
      {record("a", "p,q,"), "a:p;a:q;", "nothing after the last comma is no part"},
      {record("a", ""), "", "an empty value gives no piece"},
      {record("a", "2:3"), "a:2:3;", "a colon stays"},
      {record("a", "say \\\"hi\\\""), "a:say \"hi\";", "escaped quotes are plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(pairsOf(detailWith(c.records)), c.expected) << c.what;
}

TEST(PropertyPairs, NothingOutsideTheListCounts) {
  EXPECT_EQ(pairsOf("{\"other\":[" + record("a", "b") + "]}"), "");
  EXPECT_EQ(pairsOf(""), "");
}

TEST(ReadDate, FormsAndRefusals) {
  struct Case {
    Text text;
    Text expected;  // "" when no date
  };
  // The year passed to readDate only fills in for a missing one: "3-5" becomes 2020-03-05, while
  // "2016/3/1" keeps 2016. 29 February passes for 2016 and is refused for 2015, which is no leap
  // year.
  const Case cases[] = {
      {"2016-01-01", "2016-01-01"},
      {" 2016/3/1 ", "2016-03-01"},
      {"2016年3月1日"_gbk, "2016-03-01"},
      {"20160229", "2016-02-29"},
      {"3-5", "2020-03-05"},
      {"2015-02-29", ""},
      {"2016-13-01", ""},
      {"abc", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const auto date = readDate(c.text, 2020);
    EXPECT_EQ(date ? dateText(*date) : Text(), c.expected) << c.text;
  }
  // 2016 has a 29 February: day 25 plus 8 is 33, less 29 leaves 4 March. In a common year it would
  // be 5 March.
  EXPECT_EQ(dateText(addDays(*readDate("2016-02-25", 2020), 8)), "2016-03-04");
  EXPECT_EQ(dateText(addDays(*readDate("2016-12-31", 2020), 1)), "2017-01-01");
}

class FoodFields : public ::testing::Test {
 protected:
  // Noon on 1 June 2020 at eight hours east of UTC. Dates without a year take 2020 from here, so
  // the results do not depend on the day the test runs.
  FixedClock clock_{instantOf(2020, 6, 1, 12, 0, 0, 0, 8 * 3600)};
};

TEST_F(FoodFields, AFullFoodItem) {
  Text pairs =
      "品牌:X;厂名:甲厂,分厂;厂址:杭州;厂家联系方式:0571;配料表:水;储藏方法:冷藏;保质期:180;"
      "食品添加剂:无;产品标准号:GB1;生产许可证编号:QS1;生产日期:2016-01-01 至 2016-03-01;净含量:500g;"_gbk;
  // This must be asked before the fields are taken, because takeFoodFields removes the deciding
  // labels from pairs.
  ASSERT_TRUE(isFoodItem(pairs));
  const Text food = takeFoodFields(pairs, clock_);
  // The fields come in alphabetical order of their keys, whatever the order of the pairs. The
  // comma in the factory name turns full width, and the supplier repeats the factory.
  EXPECT_EQ(food,
            "contact:0571;design_code:GB1;factory:甲厂，分厂;factory_site:杭州;food_additive:无;mix:水;period:180;"
            "plan_storage:冷藏;prd_license_no:QS1;product_date_end:2016-03-01;product_date_start:2016-01-01;"
            "stock_date_end:2016-03-09;stock_date_start:2016-03-02;supplier:甲厂，分厂;"_gbk);
  EXPECT_EQ(pairs, "品牌:X;净含量:500g;"_gbk);
}

TEST_F(FoodFields, OnlyTheFruitKindMakesFoodWithEveryFieldEmpty) {
  Text pairs = "水果种类:苹果;产地:山东;"_gbk;
  ASSERT_TRUE(isFoodItem(pairs));
  EXPECT_EQ(takeFoodFields(pairs, clock_),
            "contact:;design_code:;factory:;factory_site:;food_additive:;mix:;period:;plan_storage:;prd_license_no:;"
            "product_date_end:;product_date_start:;stock_date_end:;stock_date_start:;;supplier:;");
  // The fruit kind marks the item as food but fills no field, so its piece stays among the
  // properties.
  EXPECT_EQ(pairs, "水果种类:苹果;产地:山东;"_gbk);
}

TEST_F(FoodFields, DatesThatAreNoDatesStayEmptyAndYearlessOnesTakeTheClocksYear) {
  // The first date cannot be read and the second has no year. The stock dates hang on the end date
  // alone, so they are filled although the start stays empty.
  Text pairs = "配料表:水;生产日期:某天 至 3月1日;"_gbk;
  const Text food = takeFoodFields(pairs, clock_);
  EXPECT_NE(food.find("product_date_end:2020-03-01;product_date_start:;stock_date_end:2020-03-09;"
                      "stock_date_start:2020-03-02;supplier:;"),
            Text::npos)
      << food;
  // The production date piece is taken out even though half of it was no date.
  EXPECT_EQ(pairs, "");
}

TEST(IsFoodItem, OnlyTheFourLabels) {
  // Factory and shelf life are food fields that takeFoodFields collects, yet they do not make an
  // item food by themselves.
  EXPECT_FALSE(isFoodItem("品牌:X;厂名:甲;保质期:1;"_gbk));
  for (const Text& label : {"食品添加剂:"_gbk, "配料表:"_gbk, "水果种类:"_gbk, "生产许可证编号:"_gbk}) {
    EXPECT_TRUE(isFoodItem(label + "v;"));
  }
}

TEST(ServiceAddress, HostsAndValues) {
  EXPECT_EQ(serviceAddress("hws.m.taobao.com", "/x?id=1"), "http://hws.m.taobao.com/x?id=1");
  EXPECT_EQ(serviceAddress("http://api.lanshan.test/", "/x"), "http://api.lanshan.test/x");
  EXPECT_EQ(queryValue("50008165"), "50008165");
  // The characters that would end or split a query value are escaped: & to %26, = to %3D, / to %2F
  // and a blank to %20. Dots stay.
  EXPECT_EQ(queryValue("1&x=../a b"), "1%26x%3D..%2Fa%20b");
}

}  // namespace
}  // namespace lanshan
