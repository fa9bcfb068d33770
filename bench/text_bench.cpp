// Marker and regular-expression extraction over a large GBK page, the work
// the listing and the download do on every page they read.
#include <benchmark/benchmark.h>

#include "text/charset.h"
#include "text/markers.h"
#include "text/regex.h"

namespace {

using namespace lanshan;

// Times the text helpers on one synthetic page, which page() builds on its first call and the
// benchmarks then share. Each benchmark fetches the page before its timed loop, so building it is
// not measured, and passes its results to DoNotOptimize so that the compiler cannot drop the work.
// Some set up their pattern or input ahead of the loop and others inside it, which decides whether
// that cost is part of the figure.
constexpr const char* kItemPattern =
    R"re(<a.*?class="item-name[\s\S]*?href=".*?id=(.*?)"[\s\S]*?>\s*(.*?)</a>)re";
// The trailing \s* takes the blank that the page puts before </span>, so the first item's price is
// captured as "10.00".
constexpr const char* kPricePattern = R"re(class="c-price">(.*?)\s*</span>)re";
constexpr std::size_t kItemsPerPage = 400;

// A shop search page of about 1 MB: navigation links and GBK filler between
// item blocks, as the marketplace's pages have.
const Text& page() {
  static const Text text = [] {
    const Text title = "\xB1\xA6\xB1\xB4\xB1\xEA\xCC\xE2";            // 宝贝标题
    const Text filler = "\xCB\xB5\xC3\xF7\xCE\xC4\xD7\xD6\xA3\xAC";   // 说明文字，
    Text s = "<html><head><meta charset=\"gbk\"><title>" + title + "</title></head><body>\r\n";
    std::size_t item = 0;
    // One round adds well under 4096 bytes, so the last one may pass this bound and the page still
    // ends below 1 MiB.
    while (s.size() < (1U << 20) - 4096) {
      for (int k = 0; k < 6; ++k) {
        s += "<li><a href=\"//shop.example.com/category-" + std::to_string(item * 7 + k) + ".htm\">" + filler +
             "</a></li>\r\n";
      }
      for (int k = 0; k < 12; ++k) {
        s += "<p>" + filler + filler + filler + filler + "</p>\r\n";
      }
      // All 400 items are placed before the size is reached; the later rounds add only links and
      // filler, which the patterns must scan without a match.
      if (item < kItemsPerPage) {
        const Text id = std::to_string(520000000000 + item);
        s += "<dl class=\"item\" data-id=\"" + id + "\">\r\n<dt class=\"photo\"><a href=\"//item.taobao.com/item.htm?id=" +
             id + "\" target=\"_blank\"><img alt=\"" + title + "\"></a></dt>\r\n<dd class=\"detail\">\r\n" +
             "<a class=\"item-name J_TGoldData\" href=\"//item.taobao.com/item.htm?id=" + id +
             "\" target=\"_blank\">\r\n  " + title + " " + id + "</a>\r\n" +
             "<div class=\"cprice-area\"><span class=\"c-price\">" + std::to_string(10 + item % 90) +
             ".00 </span></div></dd></dl>\r\n";
      }
      ++item;
    }
    s += "<div id=\"footer\">page-info 1/35</div></body></html>\r\n";
    return s;
  }();
  return text;
}

void BM_TextBetweenNearEnd(benchmark::State& state) {
  const Text& text = page();
  for (auto _ : state) {
    // The literal is split before "footer" because a hex escape takes in every hex digit after it,
    // and "f" is one.
    benchmark::DoNotOptimize(textBetween(text, "<div id=#\xD2\xFD\xBA\xC5" "footer#\xD2\xFD\xBA\xC5>", "</div>"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextBetweenNearEnd)->Unit(benchmark::kMillisecond);

void BM_TextBetweenNearStart(benchmark::State& state) {
  const Text& text = page();
  for (auto _ : state) {
    // The title stands in the first few dozen bytes, so a helper that copied or scanned the whole
    // page first would show up here.
    benchmark::DoNotOptimize(textBetween(text, "<title>", "</title>"));
  }
}
BENCHMARK(BM_TextBetweenNearStart)->Unit(benchmark::kMicrosecond);

void BM_RegexFindAllItems(benchmark::State& state) {
  const Text& text = page();
  std::size_t found = 0;
  for (auto _ : state) {
    // The pattern is handed over as a string on each pass, so whatever regexFindAll does to
    // prepare it is timed too. The count can be compared with the page's 400 item blocks.
    found = regexFindAll(kItemPattern, text).matches.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["items"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RegexFindAllItems)->Unit(benchmark::kMillisecond);

void BM_CompiledItemsAndPrices(benchmark::State& state) {
  const Text& text = page();
  const CompiledPattern items = CompiledPattern::wholeText(kItemPattern);
  const CompiledPattern prices = CompiledPattern::wholeText(kPricePattern);
  for (auto _ : state) {
    benchmark::DoNotOptimize(items.search(text));
    benchmark::DoNotOptimize(prices.search(text));
  }
  // Two patterns each go over the text, hence twice its size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_CompiledItemsAndPrices)->Unit(benchmark::kMillisecond);

void BM_MatcherItemsPerLine(benchmark::State& state) {
  // The matcher flavour: "." stops at line breaks, so the lazy scans are short.
  const Text& text = page();
  RegexMatcher matcher;
  for (auto _ : state) {
    // Compiling is inside the loop and so part of the figure. [^"]* lets the class go on after
    // "item-name", as in "item-name J_TGoldData".
    matcher.compile(R"re(<a class="item-name[^"]*" href=".*?id=(\d+)")re");
    benchmark::DoNotOptimize(matcher.execute(text));
  }
}
BENCHMARK(BM_MatcherItemsPerLine)->Unit(benchmark::kMillisecond);

void BM_TextBetweenAll(benchmark::State& state) {
  const Text& text = page();
  for (auto _ : state) {
    // Each item block has two such links, photo and title, so the page holds 800 places to find.
    benchmark::DoNotOptimize(textBetweenAll(text, "item.htm?id=", "\""));
  }
}
BENCHMARK(BM_TextBetweenAll)->Unit(benchmark::kMillisecond);

void BM_DecodeUtf8Page(benchmark::State& state) {
  // The declared charset is changed along with the bytes, so that the two agree. Two-byte GBK
  // characters take three bytes here, which is why the throughput below counts utf8.size() and not
  // the page's size.
  const Bytes utf8 = textToUtf8Bytes(replaceAll(page(), "charset=\"gbk\"", "charset=\"utf-8\""));
  for (auto _ : state) {
    benchmark::DoNotOptimize(decodePage(utf8));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_DecodeUtf8Page)->Unit(benchmark::kMillisecond);

}  // namespace
