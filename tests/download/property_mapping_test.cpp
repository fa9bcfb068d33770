// The first stage of the property mapping over a small dictionary and page
// snippets: page values, item properties, free text, removal settings.
#include <gtest/gtest.h>

#include "rules/rules_file.h"
#include "steps/mapping_patterns.h"
#include "steps/property_mapping.h"
#include "steps/steps.h"
#include "mapping_fixtures.h"
#include "text/charset.h"
#include "text/markers.h"
#include "text/text.h"

namespace lanshan {
namespace {

using testing::smallDictionary;
using testing::taobaoValues;
using testing::tmallValues;

// Each record gets its own dictionary text, which tests below clear, append to or put records in
// front of without touching another test.
ItemRecord itemWith(const Text& page, bool tmall, const Text& propertyPairs = {}) {
  ItemRecord record;
  record.pageText = page;
  record.isTmall = tmall;
  record.PropsDictionary = smallDictionary();
  record.propertyPairs = propertyPairs;
  return record;
}

// ---- page sales-property values ----

TEST(SalesPropertyMapping, StandardAliasedAndUnknownValuesOfBothLayouts) {
  // Both layouts are held to the same expected texts, so a difference between the Tmall and Taobao
  // readings fails; the printed flag tells which one.
  for (const bool tmall : {false, true}) {
    testing::TestLiveSettings live;
    RegexTrouble trouble;
    ItemRecord record = itemWith(tmall ? tmallValues() : taobaoValues(), tmall);
    mapping::mapSalesProperties(record, live, trouble);
    // Every value is listed; the standard 黑色 nowhere else, the seller's own
    // name of a known colour as an alias, values of pids the dictionary does
    // not know as custom values.
    EXPECT_EQ(record.salesPropList, "1627207:28341;1627207:28320;1627975:3232480;5919063:6536025;") << tmall;
    EXPECT_EQ(record.propAlias, "1627207:28320:雪白;"_gbk) << tmall;
    EXPECT_EQ(record.input_custom_cpv, "1627975:3232480:自家的颜色;5919063:6536025:套餐一;"_gbk) << tmall;
  }
}

// A page of a later year lists some properties in the described form and
// others only in a later one: every value comes out, each once, the
// described form's first; a later form's value only when a combination
// names it.
TEST(SalesPropertyMapping, ValuesOfEveryFormOnOnePageComeOut) {
  // The colour carries its name in a title attribute. The package below has no title, just a class
  // and a role, so its name has to come from the span.
  const Text tmallColours = "<li data-value=\"1627207:28341\" title=\"黑色\">\n<a href=\"#\" style=\"x\">\n"
                            "<span>黑色</span>\n</a>\n</li>\n"_gbk;
  const Text tmallPackage = "<li data-value=\"5919063:6536025\" class=\"tb-selected\">\n"
                            "<a href=\"#\" role=\"button\">\n<span>官方标配</span>\n</a>\n</li>\n"_gbk;
  const Text taobaoList = "<li data-value=\"1627207:28341\" class=\"J_SKU\"><a href=\"javascript:;\">"
                          "<span>黑色</span></a></li>\n"_gbk;
  // This value has no list item at all; its pair and its name stand in the memo map alone.
  const Text memoOnly = ",propertyMemoMap: {\"1627207:3232483\":\"夜光\"}\n"_gbk;
  struct Case {
    const char* what;
    bool tmall;
    Text page;
    Text salesPropList;
    Text custom;
  };
  // The first two rows share their list items and differ in the skuMap: once it names
  // 5919063:6536025 and the value comes out, once it does not and the value is dropped. In the
  // third row the memo value is listed but not custom, because the dictionary knows the pid
  // 1627207.
  const std::vector<Case> cases = {
      {"Tmall: a property only in the saved-list form beside one in the described form", true,
       tmallColours + tmallPackage + "\"skuMap\":{\";1627207:28341;5919063:6536025;\":{}}天猫Tmall"_gbk,
       "1627207:28341;5919063:6536025;", "5919063:6536025:官方标配;"_gbk},
      {"Tmall: a later-form value that no combination names is left out", true,
       tmallColours + tmallPackage + "\"skuMap\":{\";1627207:28341;\":{}}天猫Tmall"_gbk, "1627207:28341;", ""},
      {"Taobao: a value only in the memo map beside a listed one", false,
       taobaoList + memoOnly + "skuMap : {\";1627207:28341;\":{},\";1627207:3232483;\":{}}"_gbk,
       "1627207:28341;1627207:3232483;", ""},
  };
  for (const Case& c : cases) {
    testing::TestLiveSettings live;
    RegexTrouble trouble;
    ItemRecord record = itemWith(c.page, c.tmall);
    mapping::mapSalesProperties(record, live, trouble);
    EXPECT_EQ(record.salesPropList, c.salesPropList) << c.what;
    // Both sides are turned into UTF-8 so that a mismatch prints as readable text instead of GBK
    // bytes.
    EXPECT_EQ(gbkToUtf8(record.input_custom_cpv), gbkToUtf8(c.custom)) << c.what;
  }
}

TEST(SalesPropertyMapping, ShownNamesAreDecodedAndShortened) {
  struct Case {
    Text shown;
    bool dropLong;
    Text kept;
  };
  // A decoded double quote becomes two single quotes, while the angle brackets come back as
  // themselves. The cut counts characters, not bytes: nine characters are 18 bytes in GBK, and the
  // eight that stay are 16. Without the option the ninth stays.
  const Case cases[] = {
      {"&quot;经典&quot;&lt;款&gt;"_gbk, false, "''经典''<款>"_gbk},
      {"一二三四五六七八九"_gbk, true, "一二三四五六七八"_gbk},  // nine characters
      {"一二三四五六七八"_gbk, true, "一二三四五六七八"_gbk},    // eight stay
      {"一二三四五六七八九"_gbk, false, "一二三四五六七八九"_gbk},
  };
  for (const Case& c : cases) {
    testing::TestLiveSettings live;
    RegexTrouble trouble;
    live.options.dropLongCustomPropNames = c.dropLong;
    ItemRecord record = itemWith({}, false);
    // Hands over pair and name directly, so the record needs no page. The pair 28320 is known
    // under another name than these, which sends each shown name to propAlias, where its final
    // form can be read.
    mapping::mapSalesProperty(record, "1627207:28320", c.shown, live, trouble);
    EXPECT_EQ(record.propAlias, "1627207:28320:" + c.kept + ";");
    EXPECT_EQ(record.salesPropList, "1627207:28320;");
  }
}

TEST(SalesPropertyMapping, NameThatBreaksThePatternCountsAsTheSellersOwn) {
  testing::TestLiveSettings live;
  RegexTrouble trouble;
  ItemRecord record = itemWith({}, false);
  // The pair is the standard 黑色, but the two open brackets make the name invalid as a pattern. It
  // then counts as not matching the dictionary: the name is kept whole as an alias, and the value
  // is not lost.
  mapping::mapSalesProperty(record, "1627207:28341", "黑色(("_gbk, live, trouble);
  EXPECT_EQ(record.propAlias, "1627207:28341:黑色((;"_gbk);
}

TEST(SalesPropertyMapping, EmptyDictionaryMakesEveryValueCustom) {
  testing::TestLiveSettings live;
  RegexTrouble trouble;
  ItemRecord record = itemWith(taobaoValues(), false);
  // Cleared after itemWith, which fills it in. Without a dictionary no pid is known, so even
  // 1627207, standard or aliased elsewhere, goes to the custom values and propAlias stays empty.
  record.PropsDictionary.clear();
  mapping::mapSalesProperties(record, live, trouble);
  EXPECT_EQ(record.propAlias, "");
  EXPECT_EQ(record.input_custom_cpv,
            "1627207:28341:黑色;1627207:28320:雪白;1627975:3232480:自家的颜色;5919063:6536025:套餐一;"_gbk);
}

// ---- item properties ----

TEST(ItemPropertyEscaping, EscapesInTheGivenOrder) {
  // The order shows in the slash: it comes out with three backslashes in front, where the other
  // characters get one, so a backslash added for the slash is itself escaped by a later
  // replacement. Changing the order changes this text.
  EXPECT_EQ(mapping::escapeForPatterns("a(b)c/d+e*f.g[h]"), R"(a\(b\)c\\\/d\+e\*f\.g\[h\])");
  EXPECT_EQ(mapping::escapeForPatterns("重量(g):500;"_gbk), R"(重量\(g\):500;)"_gbk);
}

TEST(WholePieceReplacement, LeavesPiecesThatOnlyEndWithTheTarget) {
  // A piece counts from the start of the text or a semicolon up to its closing semicolon. 里料材质:棉
  // ends with the target but starts earlier, so a plain text replacement would damage it. The
  // replacement brings its own semicolon and takes the place of the old one, so none is doubled.
  EXPECT_EQ(mapping::replaceWholePiece("材质:棉;里料材质:棉;材质:棉;"_gbk, "材质:棉"_gbk, "20021:105255;"),
            "20021:105255;里料材质:棉;20021:105255;"_gbk);
  EXPECT_EQ(mapping::replaceWholePiece("a:1;b:2", "b:2", "x;"), "a:1;b:2");  // no closing ";"
}

// One row gives the input pairs and the five fields expected afterwards. inputPids and inputValues
// run in parallel: the entry at one position in the first belongs to the same position in the
// second, and both end each entry with a comma.
struct PropertyCase {
  const char* what;
  Text pairs;      // as Part of the item's property list gives them
  Text mapped;     // propertyPairs afterwards
  Text inputPids;
  Text inputValues;
  Text propAlias;
  Text brand;
};

// A value without a vid in the dictionary gets 573570674 as its vid, and its text goes to
// inputValues. Model and series hang on the brand's entry instead: 品牌:蓝杉 and 型号:A1001 give the pid
// 20000 with 蓝杉;型号;A1001, and a following 系列:春 is put right behind the brand, before the model.
// Without a brand, the text starts with an empty place before the first semicolon.
TEST(ItemPropertyMapping, MapsEachPieceToItsPidAndVid) {
  // Some lookups depend on pieces mapped earlier: 长度:100cm becomes 5002:6002 after 款式:短款
  // (4000:4002), but 5001:6001 after 款式:长款 (4000:4001), so the pieces must be mapped in their
  // order. Colour and size pieces vanish from the pairs, since they are read from the page. 套餐一 is
  // found among the page's values and keeps its own vid, with an alias. In 材质:棉:x the first colon
  // parts name from value, so the value is 棉:x.
  const PropertyCase cases[] = {
      {"standard values", "品牌:蓝杉;材质:棉;"_gbk, "20000:3310541;20021:105255;", "", "", "", "蓝杉"_gbk},
      {"escaped slash and brackets", "材质:棉/涤纶;材质:A+(B);"_gbk, "20021:132069;20021:132070;", "", "", "", ""},
      {"colour and size come from the page", "颜色分类:黑色;尺码:S;颜色:红;材质:棉;"_gbk, "20021:105255;", "", "", "", ""},
      {"property under the parent chosen before", "款式:短款;长度:100cm;"_gbk, "4000:4002;5002:6002;", "", "", "", ""},
      {"the other parent", "款式:长款;长度:100cm;"_gbk, "4000:4001;5001:6001;", "", "", "", ""},
      {"a book title takes its first property", "款式:短款;书名:三国;"_gbk, "4000:4002;7001:7101;", "", "", "", ""},
      {"brand then model", "品牌:蓝杉;型号:A1001;"_gbk, "20000:3310541;", "20000,", "蓝杉;型号;A1001,"_gbk, "",
       "蓝杉"_gbk},
      {"model and series chained after the brand", "品牌:蓝杉;型号:A1001;系列:春;"_gbk, "20000:3310541;", "20000,",
       "蓝杉;系列;春;型号;A1001,"_gbk, "", "蓝杉"_gbk},
      {"free-text brand then model", "品牌:红叶;型号:A1;"_gbk, "20000:573570674;", "20000,", "红叶;型号;A1,"_gbk, "",
       "红叶"_gbk},
      {"model without a brand", "品名:绿茶;"_gbk, "", "20000,", ";品名;绿茶,"_gbk, "", ""},
      {"free text of a known pid, the newest first", "净含量:250g;型号:X;"_gbk, "3225001:573570674;", "20000,3225001,",
       ";型号;X,250g,"_gbk, "", ""},
      {"weight looked up as net content", "重量(g):500;"_gbk, "3225001:573570674;", "3225001,", "500,", "", ""},
      {"a value among the page's own values", "套餐类型:套餐一;"_gbk, "5919063:6536025;", "", "",
       "5919063:6536025:套餐一;"_gbk, ""},
      {"value with a colon", "材质:棉:x;"_gbk, "20021:573570674;", "20021,", "棉:x,"_gbk, "", ""},
  };
  for (const PropertyCase& c : cases) {
    testing::TestLiveSettings live;
    RegexTrouble trouble;
    // A fixed seed keeps the run repeatable. No expected pid in the table is a made-up one, so the
    // rows do not depend on the numbers drawn.
    std::mt19937 random(7);
    ItemRecord record = itemWith(taobaoValues(), false, c.pairs);
    mapping::mapItemProperties(record, live, random, trouble);
    EXPECT_EQ(record.propertyPairs, c.mapped) << c.what;
    EXPECT_EQ(record.inputPids, c.inputPids) << c.what;
    EXPECT_EQ(record.inputValues, c.inputValues) << c.what;
    EXPECT_EQ(record.propAlias, c.propAlias) << c.what;
    EXPECT_EQ(record.brandValue, c.brand) << c.what;
  }
}

TEST(ItemPropertyMapping, UnknownPropertyGetsAMadeUpPidInRange) {
  // The pid is drawn at random, so one seed would say little about the range; fifty make a wrong
  // bound more likely to show.
  for (unsigned seed = 1; seed <= 50; ++seed) {
    testing::TestLiveSettings live;
    RegexTrouble trouble;
    std::mt19937 random(seed);
    ItemRecord record = itemWith(taobaoValues(), false, "材质:棉;风格:复古/简约;"_gbk);
    // Entries already present show where the new one goes: in front of both lists, so pids[0] is
    // the made-up pid and x stays behind the new text.
    record.inputPids = "20000,";
    record.inputValues = "x,";
    mapping::mapItemProperties(record, live, random, trouble);
    const std::vector<Text> pids = splitText(record.inputPids, ",");
    // Two pieces are expected from two comma-ended entries, so the last comma must not yield an
    // empty third. The test stops here otherwise, since pids[0] is read next.
    ASSERT_EQ(pids.size(), 2U);
    const long long pid = readInteger(pids[0]);
    EXPECT_GE(pid, 99900000);
    EXPECT_LE(pid, 99999999);
    // The known 材质 keeps its place, and the unknown property follows under its made-up pid with
    // the free-text vid.
    EXPECT_EQ(record.propertyPairs, "20021:105255;" + pids[0] + ":573570674;");
    EXPECT_EQ(record.inputValues, "复古/简约,x,"_gbk);  // the value unescaped, in front
  }
}

TEST(ItemPropertyMapping, TmallCustomValueKeepsThePageName) {
  testing::TestLiveSettings live;
  RegexTrouble trouble;
  // The shortening option is on, but 套餐一 has three characters and lies under the limit of eight,
  // so the name must come through whole.
  live.options.dropLongCustomPropNames = true;
  std::mt19937 random(1);
  ItemRecord record = itemWith(tmallValues(), true, "颜色分类:黑色;套餐类型:套餐一;"_gbk);
  mapping::mapItemProperties(record, live, random, trouble);
  // The colour piece is gone, as it is for Taobao, and the package takes the vid that the page
  // lists for its name.
  EXPECT_EQ(record.propertyPairs, "5919063:6536025;");
  EXPECT_EQ(record.propAlias, "5919063:6536025:套餐一;"_gbk);
}

TEST(ItemPropertyMapping, EmptyDictionaryTurnsEverythingIntoFreeText) {
  testing::TestLiveSettings live;
  RegexTrouble trouble;
  std::mt19937 random(3);
  ItemRecord record = itemWith({}, false, "品牌:蓝杉;材质:棉;"_gbk);
  record.PropsDictionary.clear();
  mapping::mapItemProperties(record, live, random, trouble);
  const std::vector<Text> pids = splitText(record.inputPids, ",");
  ASSERT_EQ(pids.size(), 2U);
  // The pairs keep the order of the pieces while inputPids has the newest first. So pids[1]
  // belongs to 品牌, the first piece, and pids[0] to 材质.
  EXPECT_EQ(record.propertyPairs, pids[1] + ":573570674;" + pids[0] + ":573570674;");
  EXPECT_EQ(record.inputValues, "棉,蓝杉,"_gbk);
  // Without the dictionary 品牌 is not recognised as the brand: 蓝杉 is ordinary free text and
  // brandValue stays empty.
  EXPECT_EQ(record.brandValue, "");
}

TEST(ItemPropertyMapping, ValuesThatBreakPatternsEndAsFreeText) {
  testing::TestLiveSettings live;
  RegexTrouble trouble;
  std::mt19937 random(5);
  // "\p{" does not compile; "|" splits the pattern it is put into.
  ItemRecord record = itemWith(Text(20000, 'a') + "<li data-value=\"", false, R"(风格:\p{;材质:a|b;)"_gbk);
  mapping::mapItemProperties(record, live, random, trouble);
  const std::vector<Text> pieces = splitText(record.propertyPairs, ";");
  ASSERT_EQ(pieces.size(), 2U);
  // The pid for 风格 is made up and changes with the draw, so only the part after the colon is
  // compared. 材质 has the known pid 20021 and is compared whole.
  EXPECT_EQ(textAfterLast(pieces[0], ":"), "573570674");
  EXPECT_EQ(pieces[1], "20021:573570674");
  // Both values come out exactly as typed, with no escape left in them, and the later piece stands
  // first.
  EXPECT_EQ(record.inputValues, R"(a|b,\p{,)");
}

// ---- the whole first stage ----

TEST(MapPropertiesStep, BuildsCatePropsAndAppliesTheRemovalSettings) {
  struct Case {
    bool removeSales;
    bool removeAliases;
  };
  // Each removal setting is tried alone against a run with neither, so an effect on the wrong
  // field would show.
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    testing::TestWorker worker;
    worker.live.options.removeSalesProps = c.removeSales;
    worker.live.options.removeSalesPropAliases = c.removeAliases;
    ItemRecord record = itemWith(taobaoValues(), false, "品牌:蓝杉;颜色分类:黑色;颜色分类:雪白;"_gbk);
    // Filled in by hand, since the mapping does not read the combinations from the page; it is
    // there for the removal setting to clear.
    record.skuProps = "10.00:5::1627207:28341;";
    EXPECT_EQ(mapProperties(record, worker.context).status, StepStatus::Done);
    // The sales values come first, then the mapped item properties; the two colour pieces add
    // nothing to the second part. The text is the same in the three runs: the settings clear
    // skuProps or propAlias and leave cateProps alone.
    EXPECT_EQ(record.cateProps, "1627207:28341;1627207:28320;1627975:3232480;5919063:6536025;20000:3310541;");
    EXPECT_EQ(record.skuProps, c.removeSales ? "" : "10.00:5::1627207:28341;");
    EXPECT_EQ(record.propAlias, c.removeAliases ? "" : "1627207:28320:雪白;"_gbk);
  }
}

// A value of the seller's own is looked for by the custom-value rule with
// the value in place of "{value}"; an alternative without the place, which
// would match any value, finds nothing, and a later one reads a later form.
TEST(CustomValueRule, TheValueGoesInPlaceOfItsMark) {
  // Works on a copy of the built-in rules with one pattern exchanged, so the other rules are those
  // in use.
  std::string text(builtInRulesText());
  // Must match the built-in rules letter for letter. If that pattern is edited, the assertion
  // below stops the test until this text is changed too.
  const std::string first = R"x({ pattern = '<li data-value="(.*?)(".*?|".*?\s<a.*?\s.*?)<span>({value})</span>' },)x";
  const std::size_t at = text.find(first);
  ASSERT_NE(at, std::string::npos);
  // The empty group () keeps the numbering of the replaced pattern: the pair is group 1 and the
  // value group 3, so callers that read group 1 need no change.
  text.replace(at, first.size(),
               R"x({ pattern = '<li data-value="(.*?)"()>(.*?)</li>' },)x"
               "\n"
               R"x({ pattern = '<em data-pv="(\d+:\d+)"()>({value})</em>' },)x");
  const RulesParse later = parseRules(text, "later-custom");
  ASSERT_TRUE(later.ok()) << gbkToUtf8(later.fault);

  // Stands first on each page with another seller's value. A search that ignored the wanted value
  // would return its pair, 1627975:1.
  const Text listed = R"(<li data-value="1627975:1"><a href="#"><span>别家</span></a></li>)"_gbk + "\n";
  struct Case {
    const char* name;
    const ExtractionRules& rules;
    Text page;
    Text pv;
  };
  // The second row has the value in the later form, which the built-in rules cannot read, so
  // nothing is found. The third uses the same page with the changed rules: the alternative without
  // {value} would match the list item of 别家 at once, but is passed over, and the next gives
  // 1627975:3.
  const Case cases[] = {
      {"built-in rules, the value listed", *builtInRules(),
       listed + R"(<li data-value="1627975:2"><a href="#"><span>自家</span></a></li>)"_gbk, "1627975:2"},
      {"built-in rules, a later form", *builtInRules(), listed + R"(<em data-pv="1627975:3">自家</em>)"_gbk, ""},
      {"a placeless alternative finds nothing, the later one reads the later form", *later.rules,
       listed + R"(<em data-pv="1627975:3">自家</em>)"_gbk, "1627975:3"},
  };
  for (const Case& c : cases) {
    RegexTrouble trouble;
    const auto found = mapping::customValueOnPage(c.page, false, "自家"_gbk, c.rules, trouble);
    // Having no match and expecting "" go together here: groupOf gives an empty text when there is
    // no first match.
    EXPECT_EQ(mapping::groupOf(found, 0, 1), c.pv) << c.name;
  }
}

// The places of a dictionary rule are filled in one pass: a filled text
// that holds a mark stays as it is, and a rule missing a mark finds nothing.
TEST(DictionaryRule, PlacesAreFilledOnceEach) {
  // Builds a rule whose alternatives are tried in the order of the list; just the left pattern is
  // set, the other fields keep their defaults.
  const auto ruleOf = [](std::vector<std::string> patterns) {
    Rule rule;
    for (const std::string& pattern : patterns) {
      RuleAlternative alternative;
      alternative.left = pattern;
      rule.alternatives.push_back(alternative);
    }
    return rule;
  };
  struct Case {
    const char* name;
    Rule rule;
    Text nameText;
    Text valueText;
    Text subject;
    Text found;  // group 1 of the first match, "" when none
  };
  // In the second row a repeated filling would turn the inserted {name} into x and miss the
  // subject. In the third, id:(\d+) would give 1, but has no marks and is skipped, so k=w:(\d+)
  // gives 2. In the last, byte 81 and the brace after it form one GBK character; putting q there
  // would look for \x81q and miss the subject.
  const Case cases[] = {
      {"both marks filled", ruleOf({R"(n:{name},v:{value},id:(\d+))"}), "a", "b", "n:a,v:b,id:7", "7"},
      {"a value holding a mark stays as it is", ruleOf({R"(n:{name},v:{value},id:(\d+))"}), "x", "{name}",
       "n:x,v:{name},id:8", "8"},
      {"an alternative without a mark is passed over", ruleOf({R"(id:(\d+))", R"({name}={value}:(\d+))"}), "k", "w",
       "id:1 k=w:2", "2"},
      {"a trail byte of '{' starts no mark", ruleOf({"\x81{name}" + std::string(R"(:(\d+))") + "{value}"}), "q", "",
       "\x81{name}:3", "3"},
  };
  for (const Case& c : cases) {
    RegexTrouble trouble;
    const auto found = mapping::searchFilled(c.rule, {{"{name}", c.nameText}, {"{value}", c.valueText}}, c.subject,
                                             trouble);
    EXPECT_EQ(mapping::groupOf(found, 0, 1), c.found) << c.name;
  }
}

TEST(MapPropertiesStep, DashEntityOfAliasesIsDecoded) {
  testing::TestWorker worker;
  ItemRecord record = itemWith(
      R"(<li data-value="1627207:28320" class="J_SKU"><a href="javascript:;"><span>白&mdash;灰</span></a></li>)"_gbk,
      false);
  // The entity is decoded before the name goes into propAlias. Left as it stands, its semicolon
  // would end the alias entry in the middle of the name.
  mapProperties(record, worker.context);
  EXPECT_EQ(record.propAlias, "1627207:28320:白—灰;"_gbk);
}

// ---- characters whose trail byte is an ASCII metacharacter ----

// Each value holds a character whose second byte is "|", "\\", "[", "]",
// "{", "}", "^", "@", "~" or "`". It finds its own dictionary record, and a
// value the dictionary does not know travels whole into propAlias.
TEST(TrailBytes, ValuesFindTheirRecordsAndStayWhole) {
  const char* characters[] = {"質", "淺", "淸", "淽", "渰", "渳", "淾", "淍", "渵", "渀"};
  for (const char* c : characters) {
    // Two names share the difficult character: one gets dictionary records below, the other gets
    // none, so one pass tests both finding a record and carrying a name through.
    const Text known = utf8ToGbk(c) + "感灰"_gbk;
    const Text unknown = utf8ToGbk(c) + "感蓝"_gbk;
    SCOPED_TRACE(c);
    for (const bool tmall : {true, false}) {
      // Writes one list item in the layout of the marketplace: Tmall repeats the name in a title
      // attribute, Taobao has the J_SKU class and the name in the span alone. The line break
      // closes each item.
      auto li = [tmall](const char* vid, const Text& name) {
        const Text head = R"(<li data-value="1627207:)" + Text(vid) + "\"";
        return tmall ? head + " title=\"" + name + R"("><a href="#"><span>)" + name + "</span></a></li>\n"
                     : head + R"( class="J_SKU"><a href="javascript:;"><span>)" + name + "</span></a></li>\n";
      };
      const Text value = li("28399", known) + li("28398", unknown);
      ItemRecord record = itemWith(value, tmall, "材质:"_gbk + known + ";");
      // The name gets two records, since it is looked up twice: as a colour for the page value and
      // as 材质 for the item property. The different vids, 28399 and 105299, show which record was
      // taken.
      record.PropsDictionary +=
          R"({"name_alias":")" + known + R"(","pid":1627207,"prop_name":"颜色分类","sort_order":9,"status":"normal","vid":28399})"_gbk +
          R"({"name_alias":")" + known + R"(","pid":20021,"prop_name":"材质","sort_order":9,"status":"normal","vid":105299})"_gbk;
      testing::TestLiveSettings live;
      RegexTrouble trouble;
      std::mt19937 random(7);
      mapping::mapSalesProperties(record, live, trouble);
      mapping::mapItemProperties(record, live, random, trouble);
      // A trail byte read as a pattern character could also send the engine into long
      // backtracking, so the limits are checked besides the results.
      EXPECT_FALSE(trouble.limitHit());
      EXPECT_EQ(record.salesPropList, "1627207:28399;1627207:28398;") << tmall;
      // The known value leaves no alias, so the unknown name must be the whole text. If its second
      // byte were taken for a separator or an escape, the name would be cut or changed here.
      EXPECT_EQ(record.propAlias, "1627207:28398:" + unknown + ";") << tmall;
      EXPECT_EQ(record.input_custom_cpv, "") << tmall;
      EXPECT_EQ(record.propertyPairs, "20021:105299;") << tmall;
      // Empty because 材质 found its record; a missed lookup would leave the name here and the vid
      // 573570674 in the pairs.
      EXPECT_EQ(record.inputValues, "") << tmall;
    }
  }
}

// A page value that makes the engine backtrack without end: the step says
// it failed, and the log names the item and the step.
TEST(MapPropertiesStep, ASearchPastTheEnginesLimitsFailsTheStep) {
  testing::TestWorker worker;
  // The number returns in the log line as 3/0; no total is set here, hence the 0.
  worker.context.setItemNumber(3);
  ItemRecord record = itemWith(
      R"(<li data-value="1627207:28320" class="J_SKU"><a href="javascript:;"><span>(a+)+b</span></a></li>)", false);
  // The shown name (a+)+b is used as a pattern. Against 40 letters a followed by c it can never
  // match, yet the nested repeats allow 2^39 ways to split the run, so the engine gives up at its
  // limit. Put at the front, the record is met before the others.
  record.PropsDictionary.insert(0, R"({"name_alias":")" + Text(40, 'a') + "c\"}");
  const StepResult result = mapProperties(record, worker.context);
  // A search that was cut short must not pass as "not in the dictionary", which would turn the
  // value into an alias without notice; the step fails with a cause instead.
  EXPECT_EQ(result.status, StepStatus::Failed);
  EXPECT_EQ(result.cause, "属性对应：页面过长或过于复杂，匹配超出限度"_gbk);
  const auto lines = worker.log.lines();
  // One line for the whole step, however many searches it makes. The assertion also guards the
  // reading of lines[0] below.
  ASSERT_EQ(lines.size(), 1U);
  // Looked for inside the line, so whatever precedes it is left open. The cause appears in the log
  // with the same words as in the result, after the thread and item numbers.
  EXPECT_NE(lines[0].find("线程：1 第：3/0 个宝贝 属性对应：页面过长或过于复杂，匹配超出限度\r\n"_gbk), Text::npos)
      << lines[0];
}

}  // namespace
}  // namespace lanshan
