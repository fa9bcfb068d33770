// The second stage of the property mapping: Tmall's custom colours and
// sizes turned into the category's standard values, and the last decoding.
#include <gtest/gtest.h>

#include "run/worker_context.h"
#include "steps/steps.h"
#include "mapping_fixtures.h"
#include "text/markers.h"

namespace lanshan {
namespace {

// A Tmall item whose colours are filed under the seller's own colour pid.
ItemRecord ownColourItem() {
  ItemRecord record;
  record.isTmall = true;
  record.PropsDictionary = testing::smallDictionary();
  // The same two colour pairs, 1627975:3232480 and 1627975:3232481, stand in all four fields, so a
  // conversion that misses one field leaves the record at odds with itself. The pairs under 20509
  // and 20000 are there to stay unchanged.
  record.propAlias = "1627975:3232480:深邃黑;1627975:3232481:雪白;"_gbk;
  record.cateProps = "1627975:3232480;1627975:3232481;20509:28314;20000:3310541;";
  record.skuProps = "10.00:5::1627975:3232480;20509:28314;12.00:6::1627975:3232481;20509:28314;";
  // p1 belongs to no colour, while p2 and p3 are each tied to one by its pair.
  record.picture = "p1:1:0:|;p2:2:0:1627975:3232480|;p3:2:0:1627975:3232481|;";
  return record;
}

TEST(ColourSizeConversion, OwnColourPidBecomesTheStandardColoursInOrder) {
  for (const char* ownPid : {"1627975", "1626984"}) {
    testing::TestWorker worker;
    worker.live.options.convertCustomSalesProps = true;
    ItemRecord record = ownColourItem();
    // The item is refiled under the pid of this round, so both pids must lead to the same result.
    // In the first round the replacement changes nothing.
    for (Text* field : {&record.propAlias, &record.cateProps, &record.skuProps, &record.picture}) {
      *field = replaceAll(*field, "1627975", ownPid);
    }
    EXPECT_EQ(convertCustomColourAndSize(record, worker.context).status, StepStatus::Done);
    // The pid becomes 1627207, 3232480 becomes 28341 and 3232481 becomes 28320, while the seller's
    // names are kept. The other three fields must follow with the same pairs.
    EXPECT_EQ(record.propAlias, "1627207:28341:深邃黑;1627207:28320:雪白;"_gbk) << ownPid;
    EXPECT_EQ(record.cateProps, "1627207:28341;1627207:28320;20509:28314;20000:3310541;") << ownPid;
    EXPECT_EQ(record.skuProps, "10.00:5::1627207:28341;20509:28314;12.00:6::1627207:28320;20509:28314;") << ownPid;
    EXPECT_EQ(record.picture, "p1:1:0:|;p2:2:0:1627207:28341|;p3:2:0:1627207:28320|;") << ownPid;
  }
}

TEST(ColourSizeConversion, StandardAliasesCountButStayAsTheyAre) {
  testing::TestWorker worker;
  worker.live.options.convertCustomSalesProps = true;
  ItemRecord record;
  record.PropsDictionary = testing::smallDictionary();
  // The first alias is a known size, the second the seller's own: it takes
  // the category's second size.
  record.propAlias = "20509:28314:小号;20509:9001:加大;1627207:28341:墨黑;"_gbk;
  record.cateProps = "20509:28314;20509:9001;1627207:28341;";
  convertCustomColourAndSize(record, worker.context);
  // 28314 is already taken by the first alias, so 9001 becomes 28315. If the known size did not
  // count, two aliases would end up on one value.
  EXPECT_EQ(record.propAlias, "20509:28314:小号;20509:28315:加大;1627207:28341:墨黑;"_gbk);
  EXPECT_EQ(record.cateProps, "20509:28314;20509:28315;1627207:28341;");
}

TEST(ColourSizeConversion, NothingChangesWhenTheSettingIsOff) {
  // The setting is not touched here, so the test also relies on it being off by default. The item
  // holds no entities, so the last decoding, which runs regardless, has nothing to change either.
  testing::TestWorker worker;
  ItemRecord record = ownColourItem();
  const ItemRecord before = record;
  convertCustomColourAndSize(record, worker.context);
  EXPECT_EQ(record.propAlias, before.propAlias);
  EXPECT_EQ(record.cateProps, before.cateProps);
  EXPECT_EQ(record.skuProps, before.skuProps);
  EXPECT_EQ(record.picture, before.picture);
}

TEST(ColourSizeConversion, EachStepReadsTheSettingAgain) {
  // Switched off after the first step: the pid is renamed, the values stay.
  class OnceOn final : public LiveSettings {
   public:
    LiveOptions current() const override {
      LiveOptions options;
      // The post-increment makes this true for the first read and false for every later one.
      options.convertCustomSalesProps = reads++ == 0;
      return options;
    }
    // The count changes inside a const method, so it has to be mutable.
    mutable int reads = 0;
  } live;
  testing::TestWorker worker;
  // The run is put together by hand to swap in these live settings, and the rest is borrowed from
  // the test worker. Both live and run must outlast the context.
  RunShared run{worker.http, worker.services, live, worker.clock, worker.log, {}, {}, {}, 0, {}, {}};
  WorkerContext context(run, 1);
  ItemRecord record = ownColourItem();
  convertCustomColourAndSize(record, context);
  // Only the pid has changed, from 1627975 to 1627207. Had the setting been read once and kept,
  // 3232480 would have become 28341 as well.
  EXPECT_EQ(record.propAlias, "1627207:3232480:深邃黑;1627207:3232481:雪白;"_gbk);
  // The later steps read the setting too, even though they then do nothing.
  EXPECT_EQ(live.reads, 4);
}

TEST(ColourSizeConversion, EntitiesAreDecodedAlways) {
  testing::TestWorker worker;
  ItemRecord record;
  record.propAlias = "1627207:28341:&quot;黑&quot;&lt;1&gt;;"_gbk;
  record.inputValues = "&quot;A&quot;&gt;&lt;,"_gbk;
  convertCustomColourAndSize(record, worker.context);
  // &quot; becomes two single quotes, not a double quote. The semicolon that ends an entity goes
  // with it, while the one that closes the alias stays.
  EXPECT_EQ(record.propAlias, "1627207:28341:''黑''<1>;"_gbk);
  EXPECT_EQ(record.inputValues, "''A''><,");
}

}  // namespace
}  // namespace lanshan
