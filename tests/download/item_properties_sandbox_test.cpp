// The property step against the local marketplace's mobile detail service,
// with its faults.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "steps/steps.h"
#include "step_sandbox.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

// The tests share one running marketplace, but each gets its own worker. A test may therefore end
// its run or change its services without touching the next one.
class PropertiesSandbox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<testing::ScratchFolder>("properties-sandbox");
    sandbox_ = std::make_unique<sandbox::Sandbox>(sandbox::SandboxOptions{home_->path(), 5, 2, 10});
    ASSERT_TRUE(sandbox_->start());
  }
  static void TearDownTestSuite() {
    // The marketplace was given the scratch folder's path, so it goes first and the folder after
    // it.
    sandbox_.reset();
    home_.reset();
  }

  StepResult fetch(const sandbox::Item& item, ItemRecord& record) {
    record.num_id = item.id;
    return fetchItemProperties(record, step_.worker);
  }

  static std::unique_ptr<testing::ScratchFolder> home_;
  static std::unique_ptr<sandbox::Sandbox> sandbox_;
  // Built anew with each test's fixture object, which happens after SetUpTestSuite, so home_ is
  // already set here.
  testing::StepWorker step_{home_->path()};
};

std::unique_ptr<testing::ScratchFolder> PropertiesSandbox::home_;
std::unique_ptr<sandbox::Sandbox> PropertiesSandbox::sandbox_;

TEST_F(PropertiesSandbox, AnItemGetsOnePiecePerValue) {
  const sandbox::Item item = sandbox_->corpus().item(0, 0);
  // The test relies on this corpus position holding a plain item. The check stops it if the corpus
  // ever changes.
  ASSERT_FALSE(item.food);
  ItemRecord record;
  ASSERT_EQ(fetch(item, record).status, StepStatus::Done);
  Text expected;
  for (const sandbox::Property& p : item.properties) {
    // The expected text is built from the corpus itself: a property c with the value "x,y" adds
    // "c:x;c:y;".
    for (const Text& value : splitText(p.value, ",")) expected += p.name + ":" + value + ";";
  }
  EXPECT_EQ(record.propertyPairs, expected);
  EXPECT_EQ(record.foodparame, "");
}

TEST_F(PropertiesSandbox, AFoodItemGetsItsFoodFields) {
  const sandbox::Item item = sandbox_->corpus().item(0, 4);
  ASSERT_TRUE(item.food);
  ItemRecord record;
  ASSERT_EQ(fetch(item, record).status, StepStatus::Done);
  EXPECT_NE(
      record.foodparame.find("contact:0571-88886666，;design_code:GB/T 14456.2;factory:杭州蓝杉食品有限公司;"_gbk),
      Text::npos)
      << record.foodparame;
  // The stock dates follow from the end of production: 2016-03-01 gives a start one day later,
  // 03-02, and an end eight days later, 03-09.
  EXPECT_NE(record.foodparame.find("product_date_end:2016-03-01;product_date_start:2016-01-01;"
                                   "stock_date_end:2016-03-09;stock_date_start:2016-03-02;supplier:"),
            Text::npos);
  // The food pieces go, but only the first contact piece is the label's
  // value: the second stays a property.
  const sandbox::Property& brand = item.properties.front();
  EXPECT_EQ(record.propertyPairs,
            brand.name + ":" + brand.value + ";" + "产地:浙江;净含量:250g;厂家联系方式:0571-88887777;"_gbk);
}

TEST_F(PropertiesSandbox, FaultsLeaveTheFieldsEmptyAndSayWhy) {
  for (sandbox::Fault fault : {sandbox::Fault::Reset, sandbox::Fault::Truncate}) {
    ItemRecord record;
    // Starting from an old value shows that a failed fetch clears the field and does not merely
    // leave it alone.
    record.propertyPairs = "old";
    const StepResult result = fetch(sandbox_->corpus().faultItem(fault), record);
    EXPECT_EQ(result.status, StepStatus::Failed) << sandbox::faultName(fault);
    EXPECT_FALSE(result.cause.empty());
    EXPECT_EQ(record.propertyPairs, "");
    EXPECT_EQ(record.foodparame, "");
  }
}

TEST_F(PropertiesSandbox, AStallEndsWithTheRun) {
  ItemRecord record;
  const auto started = std::chrono::steady_clock::now();
  StepResult result;
  {
    // The run's gate is ended while the fetch below hangs on the stalled answer. The inner block
    // destroys this helper before the checks, and result is declared outside it to outlive the
    // block.
    testing::EndLater end(step_.run.gate, 200);
    result = fetch(sandbox_->corpus().faultItem(sandbox::Fault::Stall), record);
  }
  // Ended is kept apart from Failed: the stop came from the run, not from the service.
  EXPECT_EQ(result.status, StepStatus::Ended);
  // A step that sat out a long stall instead of heeding the gate would break this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(record.propertyPairs, "");
}

TEST_F(PropertiesSandbox, AServiceLeftEmptyTurnsTheStepOff) {
  step_.services.mobile_detail_host.clear();
  // The log belongs to the shared marketplace and may hold requests of earlier tests, which would
  // spoil the check for an empty log below.
  sandbox_->clearRequestLog();
  ItemRecord record;
  EXPECT_EQ(fetch(sandbox_->corpus().item(0, 0), record).status, StepStatus::Skipped);
  EXPECT_TRUE(sandbox_->requestLog().empty());
}

}  // namespace
}  // namespace lanshan
