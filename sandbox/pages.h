#pragma once
// What the sandbox answers, made from the corpus: item pages, shop search
// pages and every data service, in the charsets the marketplace uses.
// Texts are built as GBK; the "Utf8" answers are converted on the way out.
#include <string>
#include <string_view>

#include "corpus.h"

namespace lanshan::sandbox {

// Item page bytes, in the item's own charset. `wrongCharset` sends UTF-8
// bytes under a GBK declaration.
std::string itemPage(const Corpus& corpus, const Item& item, bool wrongCharset = false);

// Shop search page `page` (1-based) of the whole shop (empty category) or
// of one shop category, in the shop's charset.
std::string searchPage(const Corpus& corpus, const Shop& shop, const std::string& categoryId, int page);
std::string shopHomePage(const Shop& shop);

std::string detailSkipAnswer(const Item& item);        // GBK
std::string mobileDetailAnswer(const Item& item);      // UTF-8
std::string descriptionAnswer(const Item& item);       // UTF-8, "tfsContent : '...'"
std::string tmallDescriptionAnswer(const Item& item);  // GBK, "var desc='...';"
std::string mobileDescriptionAnswer(const Item& item);  // UTF-8, "pages":[...]
std::string apiItemAnswer(const Item& item);           // UTF-8 XML
std::string apiErrorAnswer(int code, const std::string& message);

// The property tool's dictionary of a marketplace category, UTF-8 JSON.
std::string dictionaryJson(const CatalogCategory& category);
std::string dictionaryRefusal();

// Credential source answer: "version=N" then one "KEY SECRET" line each.
std::string credentialText(const std::vector<Credential>& credentials, int newestVersion);

std::string loginPage();
std::string notFoundPage();

}  // namespace lanshan::sandbox
