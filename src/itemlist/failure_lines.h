#pragma once
// Log lines for exchanges that failed while adding or listing. They are
// made from the results (an address, a page number, describeOutcome's
// cause), never parsed back. Plain functions, any thread.
#include <vector>

#include "text/text.h"

namespace lanshan {

// "  读取网页失败：<cause>，地址：<address>" + CR LF
Text fetchFailedLine(const Text& address, const Text& cause);

// "  读取失败，第：  <n> /<last> 页：<cause>" + CR LF; the caller puts the
// thread part in front, as for the page's reading line.
Text pageFailedLine(int page, int lastPage, const Text& cause);

// "  有 <k> 页读取失败：第 <a>、<b> 页" + CR LF
Text failedPagesLine(const std::vector<int>& pages);

}  // namespace lanshan
