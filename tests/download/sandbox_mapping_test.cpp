// Property mapping over what the local marketplace serves: real item pages
// of both kinds and the property tool's dictionaries, checked against the
// corpus's sales values and properties.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "steps/steps.h"
#include "mapping_fixtures.h"
#include "net/http.h"
#include "net/services.h"
#include "sandbox.h"
#include "support/scratch_folder.h"
#include "text/charset.h"
#include "text/markers.h"

namespace lanshan {
namespace {

// The sandbox catalog's standard values (pid:vid by property and value
// name), as its property tool lists them.
const std::map<Text, std::map<Text, Text>>& catalogValues() {
  static const std::map<Text, std::map<Text, Text>> values = {
      {"品牌"_gbk, {{"蓝杉"_gbk, "20000:3310541"}, {"青山"_gbk, "20000:3310542"}, {"白云"_gbk, "20000:3310543"}}},
      {"材质"_gbk,
       {{"棉"_gbk, "20021:105255"},
        {"涤纶"_gbk, "20021:3323086"},
        {"真丝"_gbk, "20021:3267960"},
        {"棉/涤纶"_gbk, "20021:132069"}}},
      {"适用季节"_gbk,
       {{"四季"_gbk, "122216347:3267192"}, {"春秋"_gbk, "122216347:3267193"}, {"夏季"_gbk, "122216347:3267194"}}},
      {"产地"_gbk, {{"浙江"_gbk, "21299:29503"}}},
  };
  return values;
}

// What the first stage must give for a corpus item.
struct Expected {
  Text salesPropList;
  Text propAlias;
  Text customValues;
  Text mappedProperties;
  Text inputPids;
  Text inputValues;
};

// The item's properties that reach the mapping: of a food item only those
// that stay after the food fields are taken out.
std::vector<sandbox::Property> mappedPropertiesOf(const sandbox::Item& item) {
  std::vector<sandbox::Property> kept;
  for (const sandbox::Property& p : item.properties) {
    if (!item.food || p.name == "品牌"_gbk || p.name == "产地"_gbk || p.name == "净含量"_gbk) kept.push_back(p);
  }
  return kept;
}

Expected expectedFor(const sandbox::Item& item) {
  Expected e;
  for (const sandbox::SalesValue& v : item.salesValues) {
    const Text pv = v.pid + ":" + v.vid;
    e.salesPropList += pv + ";";
    if (!v.standard) {
      // The category knows the colour pid; a pid of the seller's own it does not.
      (v.pid == "1627207" ? e.propAlias : e.customValues) += pv + ":" + v.name + ";";
    }
  }
  Text brand;
  for (const sandbox::Property& p : mappedPropertiesOf(item)) {
    if (p.name == "颜色分类"_gbk || p.name == "尺码"_gbk) continue;
    if (p.name == "型号"_gbk) {
      if (e.inputPids.find("20000,") == Text::npos) {
        e.inputPids = "20000," + e.inputPids;
        e.inputValues = brand + ";" + p.name + ";" + p.value + "," + e.inputValues;
      } else {
        e.inputValues = replaceAll(e.inputValues, brand, brand + ";" + p.name + ";" + p.value);
      }
      continue;
    }
    if (p.name == "品牌"_gbk) brand = p.value;
    const auto property = catalogValues().find(p.name);
    const Text standard = property == catalogValues().end() || !property->second.count(p.value)
                              ? Text()
                              : property->second.at(p.value);
    if (!standard.empty()) {
      e.mappedProperties += standard + ";";
      continue;
    }
    // Free text under the property's own pid (the brand 红叶, 净含量).
    const Text pid = p.name == "品牌"_gbk ? "20000" : "3225001";
    e.mappedProperties += pid + ":573570674;";
    e.inputPids = pid + "," + e.inputPids;
    e.inputValues = p.value + "," + e.inputValues;
  }
  return e;
}

// The item's property list as the mobile detail step leaves it.
Text propertyPairsOf(const sandbox::Item& item) {
  Text pairs;
  for (const sandbox::Property& p : mappedPropertiesOf(item)) {
    for (const Text& part : splitText(p.value, ",")) pairs += p.name + ":" + part + ";";
  }
  return pairs;
}

HttpRequest get(const Text& address) {
  HttpRequest request;
  request.address = address;
  return request;
}

class SandboxMapping : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<testing::ScratchFolder>("sandbox-mapping");
    sandbox_ = std::make_unique<sandbox::Sandbox>(sandbox::SandboxOptions{home_->path(), 5, 2, 12});
    ASSERT_TRUE(sandbox_->start());
    services_ = std::make_unique<ServiceSettings>(loadServiceSettings(home_->path()));
    client_ = std::make_unique<HttpClient>(services_->network);
  }
  static void TearDownTestSuite() {
    client_.reset();
    sandbox_.reset();
    home_.reset();
  }

  // The record as the earlier steps leave it, fetched the plain way.
  static ItemRecord recordOf(const sandbox::Item& item) {
    ItemRecord record;
    record.num_id = item.id;
    record.pageText = decodePage(client_->fetchUrl(get(item.address)));
    record.isTmall = record.pageText.find("天猫Tmall"_gbk) != Text::npos;
    record.cid = item.cid;
    record.PropsDictionary = utf8BytesToText(
        client_->fetchUrl(get(services_->open_platform_site + "/apitools/ajax_props.do?act=props&cid=" + item.cid)));
    record.propertyPairs = propertyPairsOf(item);
    return record;
  }

  static std::unique_ptr<testing::ScratchFolder> home_;
  static std::unique_ptr<sandbox::Sandbox> sandbox_;
  static std::unique_ptr<ServiceSettings> services_;
  static std::unique_ptr<HttpClient> client_;
};

std::unique_ptr<testing::ScratchFolder> SandboxMapping::home_;
std::unique_ptr<sandbox::Sandbox> SandboxMapping::sandbox_;
std::unique_ptr<ServiceSettings> SandboxMapping::services_;
std::unique_ptr<HttpClient> SandboxMapping::client_;

TEST_F(SandboxMapping, PropertiesOfEveryItemMapToTheCatalogsPieces) {
  int aliased = 0, ownColours = 0, food = 0, freeBrands = 0;
  for (const sandbox::Shop& shop : sandbox_->corpus().shops()) {
    if (&shop == &sandbox_->corpus().largeShop()) continue;
    for (const sandbox::Item& item : sandbox_->corpus().items(shop.index)) {
      SCOPED_TRACE(item.id);
      ItemRecord record = recordOf(item);
      ASSERT_EQ(record.isTmall, item.tmall);
      ASSERT_FALSE(record.PropsDictionary.empty());
      testing::TestWorker worker;
      ASSERT_EQ(mapProperties(record, worker.context).status, StepStatus::Done);

      const Expected e = expectedFor(item);
      EXPECT_EQ(record.salesPropList, e.salesPropList);
      EXPECT_EQ(record.propAlias, e.propAlias);
      EXPECT_EQ(record.input_custom_cpv, e.customValues);
      EXPECT_EQ(record.cateProps, e.salesPropList + e.mappedProperties);
      EXPECT_EQ(record.inputPids, e.inputPids);
      EXPECT_EQ(record.inputValues, e.inputValues);

      aliased += !e.propAlias.empty();
      ownColours += !e.customValues.empty();
      food += item.food;
      freeBrands += e.mappedProperties.find("20000:573570674;") != Text::npos;
    }
  }
  // The corpus holds every kind the mapping tells apart.
  EXPECT_GT(aliased, 0);
  EXPECT_GT(ownColours, 0);
  EXPECT_GT(food, 0);
  EXPECT_GT(freeBrands, 0);
}

TEST_F(SandboxMapping, RefusedDictionaryLeavesOnlyCustomValuesAndFreeText) {
  const sandbox::Item item = sandbox_->corpus().dictionaryItem(sandbox::DictionarySource::Archive);
  ItemRecord record = recordOf(item);
  ASSERT_NE(record.PropsDictionary.find("Insufficient isv permissions"), Text::npos);
  testing::TestWorker worker;
  mapProperties(record, worker.context);
  EXPECT_EQ(record.propAlias, "");
  Text custom;
  for (const sandbox::SalesValue& v : item.salesValues) custom += v.pid + ":" + v.vid + ":" + v.name + ";";
  EXPECT_EQ(record.input_custom_cpv, custom);
  EXPECT_EQ(record.cateProps, record.salesPropList + record.propertyPairs);
  const std::vector<Text> pieces = splitText(record.propertyPairs, ";");
  EXPECT_FALSE(pieces.empty());
  for (const Text& piece : pieces) {
    EXPECT_EQ(textAfterLast(piece, ":"), "573570674") << piece;
  }
}

}  // namespace
}  // namespace lanshan
