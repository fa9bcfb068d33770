/*
 * Joins fixed wording, numbers and causes into finished log lines; nothing here logs or keeps
 * state.
 */
#include "itemlist/failure_lines.h"

#include "itemlist/itemlist_texts.h"

namespace lanshan {

Text fetchFailedLine(const Text& address, const Text& cause) {
  return kFetchFailedStart + cause + kFetchFailedAddress + address + "\r\n";
}

Text pageFailedLine(int page, int lastPage, const Text& cause) {
  return kPageFailedStart + numberText(page) + " /" + numberText(lastPage) + kPageFailedMiddle + cause + "\r\n";
}

Text failedPagesLine(const std::vector<int>& pages) {
  Text numbers;
  for (int page : pages) {
    // The separator goes before each number but the first: 3 and 7 give "3、7", a single page gets
    // none.
    if (!numbers.empty()) {
      numbers += kFailedPagesSeparator;
    }
    numbers += numberText(page);
  }
  return kFailedPagesStart + numberText(static_cast<long long>(pages.size())) + kFailedPagesMiddle + numbers +
         kFailedPagesEnd;
}

}  // namespace lanshan
