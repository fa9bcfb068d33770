/*
 * Gives the property mapping tests fixed input and a worker to run on. The dictionary and the two
 * page snippets belong together: both pages list the same four sales values, of which two have
 * their pid and vid in the dictionary and two do not. The worker ties its own settings, clock and
 * log into a run and a context, so a test sets up the members it cares about and passes the
 * context on. All page and dictionary text is GBK.
 */
#pragma once
// A small category dictionary, item page snippets and a worker around them
// for the property mapping tests.
#include <random>

#include "run/worker_context.h"
#include "net/http.h"
#include "net/services.h"
#include "options/download_options.h"
#include "package/item_record.h"
#include "text/gbk_literal.h"

namespace lanshan::testing {

// Brand, material (with a slash value), a free-text model, colours, sizes,
// net content, and a length and a book title that exist under two parents.
inline const Text& smallDictionary() {
  // The ~ delimiter is needed because the value A+(B) is followed by a quote, and that pair of
  // characters would end a plain raw string. The same value holds characters with a meaning in
  // regular expressions, so it only matches if names are taken literally. Raw text also keeps the
  // backslash of the JSON escape \/, which stands for a plain slash. 长度 with 100cm is 5001:6001
  // under 长款 (4000:4001) but 5002:6002 under 短款 (4000:4002), so the name alone does not settle the
  // pair. The suffix on the last piece converts the whole joined literal.
  return R"~({"cid":50000671,"props":[)~"
         R"~({"name":"品牌","parent_pid":0,"parent_vid":0,"pid":20000,"prop_values":[)~"
         R"~({"name_alias":"蓝杉","pid":20000,"prop_name":"品牌","sort_order":0,"status":"normal","vid":3310541},)~"
         R"~({"name_alias":"青山","pid":20000,"prop_name":"品牌","sort_order":1,"status":"normal","vid":3310542}]},)~"
         R"~({"name":"材质","parent_pid":0,"parent_vid":0,"pid":20021,"prop_values":[)~"
         R"~({"name_alias":"棉","pid":20021,"prop_name":"材质","sort_order":0,"status":"normal","vid":105255},)~"
         R"~({"name_alias":"棉\/涤纶","pid":20021,"prop_name":"材质","sort_order":1,"status":"normal","vid":132069},)~"
         R"~({"name_alias":"A+(B)","pid":20021,"prop_name":"材质","sort_order":2,"status":"normal","vid":132070}]},)~"
         R"~({"name":"型号","parent_pid":0,"parent_vid":0,"pid":1632501,"prop_values":[]},)~"
         R"~({"name":"净含量","parent_pid":0,"parent_vid":0,"pid":3225001,"prop_values":[]},)~"
         R"~({"name":"款式","parent_pid":0,"parent_vid":0,"pid":4000,"prop_values":[)~"
         R"~({"name_alias":"长款","pid":4000,"prop_name":"款式","sort_order":0,"status":"normal","vid":4001},)~"
         R"~({"name_alias":"短款","pid":4000,"prop_name":"款式","sort_order":1,"status":"normal","vid":4002}]},)~"
         R"~({"name":"长度","parent_pid":4000,"parent_vid":4001,"pid":5001,"prop_values":[)~"
         R"~({"name_alias":"100cm","pid":5001,"prop_name":"长度","sort_order":0,"status":"normal","vid":6001}]},)~"
         R"~({"name":"长度","parent_pid":4000,"parent_vid":4002,"pid":5002,"prop_values":[)~"
         R"~({"name_alias":"100cm","pid":5002,"prop_name":"长度","sort_order":0,"status":"normal","vid":6002}]},)~"
         R"~({"name":"书名","parent_pid":4000,"parent_vid":4001,"pid":7001,"prop_values":[)~"
         R"~({"name_alias":"三国","pid":7001,"prop_name":"书名","sort_order":0,"status":"normal","vid":7101}]},)~"
         R"~({"name":"书名","parent_pid":4000,"parent_vid":4002,"pid":7002,"prop_values":[)~"
         R"~({"name_alias":"三国","pid":7002,"prop_name":"书名","sort_order":0,"status":"normal","vid":7102}]},)~"
         R"~({"name":"颜色分类","parent_pid":0,"parent_vid":0,"pid":1627207,"prop_values":[)~"
         R"~({"name_alias":"黑色","pid":1627207,"prop_name":"颜色分类","sort_order":0,"status":"normal","vid":28341},)~"
         R"~({"name_alias":"白色","pid":1627207,"prop_name":"颜色分类","sort_order":1,"status":"normal","vid":28320},)~"
         R"~({"name_alias":"红色","pid":1627207,"prop_name":"颜色分类","sort_order":2,"status":"normal","vid":28326}]},)~"
         R"~({"name":"尺码","parent_pid":0,"parent_vid":0,"pid":20509,"prop_values":[)~"
         R"~({"name_alias":"S","pid":20509,"prop_name":"尺码","sort_order":0,"status":"normal","vid":28314},)~"
         R"~({"name_alias":"M","pid":20509,"prop_name":"尺码","sort_order":1,"status":"normal","vid":28315}]}]})~"_gbk;
}

// Sales-property values as a Taobao item page lists them.
inline const Text& taobaoValues() {
  // The four values are four different cases. 28341 has the dictionary's own name. 28320 is 白色 in
  // the dictionary but 雪白 here, a standard value under a custom name, and it alone carries a
  // picture. The last two have a pid that the dictionary does not know. The line breaks are
  // separate ordinary literals, since a raw string would keep \n as two characters.
  return "<ul data-property=\"1627207\">\n"
         R"~(<li data-value="1627207:28341" class="J_SKU"><a href="javascript:;"><span>黑色</span></a></li>)~"
         "\n"
         R"~(<li data-value="1627207:28320" class="J_SKU"><a href="javascript:;" style="background:url(//img/c.jpg)"><span>雪白</span></a></li>)~"
         "\n"
         R"~(<li data-value="1627975:3232480" class="J_SKU"><a href="javascript:;"><span>自家的颜色</span></a></li>)~"
         "\n"
         R"~(<li data-value="5919063:6536025" class="J_SKU"><a href="javascript:;"><span>套餐一</span></a></li>)~"
         "\n</ul>\n"_gbk;
}

// The same values as a Tmall item page lists them.
inline const Text& tmallValues() {
  // Here the name stands in the title attribute as well as in the span, and the first two links
  // also hold 已选中, so the whole text of a link is not the name. None of the values has a picture.
  // The footer is the only place in this snippet that names Tmall.
  return "<ul data-property=\"1627207\">\n"
         R"~(<li data-value="1627207:28341" title="黑色"><a href="#"><span>黑色</span><i>已选中</i></a></li>)~"
         "\n"
         R"~(<li data-value="1627207:28320" title="雪白"><a href="#"><span>雪白</span><i>已选中</i></a></li>)~"
         "\n"
         R"~(<li data-value="1627975:3232480" title="自家的颜色"><a href="#"><span>自家的颜色</span></a></li>)~"
         "\n"
         R"~(<li data-value="5919063:6536025" title="套餐一"><a href="#"><span>套餐一</span></a></li>)~"
         "\n</ul>\n<div id=\"footer\">天猫Tmall</div>\n"_gbk;
}

// Live settings a test may change between calls; counts the reads.
class TestLiveSettings final : public LiveSettings {
 public:
  LiveOptions current() const override {
    // The options are returned by value, so a change a test makes afterwards shows only in the
    // next call, and the count tells how often the code asked.
    ++reads;
    return options;
  }
  LiveOptions options;
  // Mutable because current() is const. It is a plain int without a lock, so one object should be
  // read from one thread at a time.
  mutable int reads = 0;
};

// One worker of a run that never sends anything.
struct TestWorker {
  ServiceSettings services;
  HttpClient http;
  TestLiveSettings live;
  // A fixed time of 09:05:07 on 31 March 2016, eight hours east of UTC, so anything derived from
  // the clock comes out the same in each run.
  FixedClock clock{instantOf(2016, 3, 31, 9, 5, 7, 0, 8 * 3600)};
  RecordingLog log;
  // Members are initialized in the order they are declared. The run is built from the five kinds
  // of parts above it and the context from the run, so both must stay below what they use.
  RunShared run{http, services, live, clock, log, {}, {}, {}, 0, {}, {}};
  WorkerContext context{run, 1};
};

}  // namespace lanshan::testing
