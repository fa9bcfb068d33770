/*
 * Builds the text of the pages and service answers the sandbox serves, from the corpus's items,
 * shops and categories. Each builder is a plain function that appends to one string and keeps no
 * state between calls. The pieces are assembled in GBK; a page or answer that has to leave as
 * UTF-8 is converted once, as a whole, at the end, so GBK and UTF-8 bytes never mix in one string.
 * itemPage picks one of four layouts, and detailSkipAnswer one of two answer shapes, from the same
 * laterForm mark on the item. The helpers in the unnamed namespaces write the fragments these
 * layouts share, such as id markers, sales value lists and SKU maps.
 */
#include "pages.h"

#include <algorithm>

#include "media.h"

namespace lanshan::sandbox {
namespace {

// These tags only declare a charset; the bytes are chosen separately in encodePage, so a caller
// has to pass both choices in step unless it wants them to disagree.
const char* kGbkMeta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\" />";
const char* kGbkMetaShort = "<meta charset=\"gbk\" />";
const char* kUtf8Meta = "<meta charset=\"utf-8\" />";

// GBK bytes written as escapes, so that they can be joined directly to corpus text and do not
// depend on the encoding the source file is saved in. Convert them only together with the text
// around them.
const char* kTaobaoSuffix = "-\xcc\xd4\xb1\xa6\xcd\xf8";               // -淘宝网
const char* kTmallSuffix = "-tmall.com\xcc\xec\xc3\xa8";               // -tmall.com天猫
const char* kTmallMark = "\xcc\xec\xc3\xa8Tmall";                      // 天猫Tmall
const char* kDetailsWord = "\xb1\xa6\xb1\xb4\xcf\xea\xc7\xe9";         // 宝贝详情
const char* kPromotionWord = "\xb4\xd9\xcf\xfa";                       // 促销
const char* kLinkWord = "\xc1\xb4\xbd\xd3";                            // 链接
const char* kSelectedWord = "\xd2\xd1\xd1\xa1\xd6\xd0";                // 已选中

std::string n(long long v) { return std::to_string(v); }

// Derived from the shop index alone, so every page and answer of one shop names the same seller:
// shop 3 gives 2200000000 + 3 * 7919 = 2200023757. The LL suffixes matter because the base already
// exceeds a 32-bit int.
std::string sellerId(const Item& item) { return n(2200000000LL + item.shop * 7919LL); }

// Charset of a page on the way out.
std::string encodePage(const Text& gbkPage, bool utf8) { return utf8 ? gbkToUtf8(gbkPage) : gbkPage; }

// Pads a Tmall page's head so that its title key lies past the first 5000
// bytes, where the real pages carry it.
std::string headPadding() {
  std::string css = "<style>\n";
  // The loop ends on size, not on a count: it adds whole rules until at least 5600 bytes are
  // there, which keeps the 5000-byte distance whatever the item's own text adds. The running index
  // makes each selector different.
  for (int i = 0; css.size() < 5600; ++i) {
    css += ".tm-detail-meta .tm-fcs-panel-" + n(i) + " { margin: 0 0 " + n(i % 9) + "px; line-height: 20px; }\n";
  }
  return css + "</style>\n";
}

// Forms 1 and 2 are members of a script object, the others are hidden input elements. The page
// builders split at the same point: they write the marker inside g_config for forms up to 2 and in
// the body above that. A new form must be added on the proper side of that split.
Text idMarkerText(const Item& item) {
  switch (item.idMarkerForm) {
    case 1: return "    itemId:\"" + item.id + "\",\n";
    case 2: return "    itemId:'" + item.id + "',\n";
    case 3: return "<input type=\"hidden\" name=\"item_id\" value=\"" + item.id + "\"/>\n";
    default: return "<input type=\"hidden\" id=\"J_itemId\" value='" + item.id + "'/>\n";
  }
}

// Gives the category id either inside a statistics picture's address, where %5f is an encoded
// underscore in front of the id, or as a data-catid attribute.
Text cidMarkerText(const Item& item) {
  if (item.cidInStatsLink) {
    return "<img class=\"J_Stats\" src=\"//log.mmstat.com/tbdetail.gif?cat=item%5f" + item.cid + "&amp;shop=" +
           n(item.shop) + "\" />\n";
  }
  return "<div id=\"J_DetailMeta\" data-catid=\"" + item.cid + "\"></div>\n";
}

// Returns the attribute with its leading blank, so that it can follow another attribute directly,
// or nothing when the value has no swatch. The size suffix is appended to the full picture
// address, extension included.
Text swatchStyle(const SalesValue& v, const char* sizeSuffix) {
  if (!v.swatch) return {};
  return " style=\"background:url(" + v.swatch->address + sizeSuffix + ") center no-repeat;\"";
}

// The sales values as the page lists them; `swatches` false leaves their
// pictures out of the list (a later page keeps them in a map instead).
Text salesValueList(const Item& item, bool swatches = true) {
  Text out;
  // Holds the property whose list is open; empty means none is open yet. Grouping relies on values
  // of one property standing next to each other: two colours followed by one size give two lists,
  // but a property that comes back later would open a second list of its own.
  std::string currentPid;
  for (const SalesValue& v : item.salesValues) {
    if (v.pid != currentPid) {
      // Closes the previous property's list. It is skipped before the first value, where there is
      // nothing to close.
      if (!currentPid.empty()) out += "</ul></dd></dl>\n";
      out += "<dl class=\"J_Prop tb-prop\"><dd><ul data-property=\"" + v.pid + "\">\n";
      currentPid = v.pid;
    }
    // Only this branch consults `swatches`; the other layout shows its swatches whatever the
    // caller passes.
    if (item.tmall) {
      out += "<li data-value=\"" + v.pid + ":" + v.vid + "\" title=\"" + v.name + "\"><a href=\"#\"" +
             (swatches ? swatchStyle(v, "_40x40q90.jpg") : Text()) + "><span>" + v.name + "</span><i>" + kSelectedWord +
             "</i></a></li>\n";
    } else {
      out += "<li data-value=\"" + v.pid + ":" + v.vid + "\" class=\"J_SKU\"><a href=\"javascript:;\"" +
             swatchStyle(v, "_30x30.jpg") + "><span>" + v.name + "</span></a></li>\n";
    }
  }
  // The last list has no following property to close it, so it is closed here. With no sales
  // values at all the result stays empty.
  if (!currentPid.empty()) out += "</ul></dd></dl>\n";
  return out;
}

// Writes the map over several lines, with blanks before some colons and commas. Keys are wrapped
// in semicolons, and the comma is left out after the last entry. The SKU id is 4100000000 plus the
// position, computed as long long because it does not fit a signed 32-bit int. The other map
// builders use the same rule, so a SKU keeps its id across all of them as long as the order of
// item.skus is unchanged.
Text spacedSkuMap(const Item& item, bool oversold) {
  Text out = "        skuMap     : {\n";
  for (std::size_t i = 0; i < item.skus.size(); ++i) {
    const SkuCombination& s = item.skus[i];
    out += "\";" + s.key + ";\": {\n \"skuId\" : \"" + n(4100000000LL + static_cast<long long>(i)) +
           "\",\n \"oversold\": \"" + (oversold ? "true" : "false") + "\" ,\n \"price\" : \"" + s.price +
           "\",\n \"stock\" : \"" + n(s.stock) + "\"\n}" + (i + 1 < item.skus.size() ? "," : "") + "\n";
  }
  return out + "        },\n";
}

// The same entries as the spaced map, without line breaks and under its own key, so both can stand
// in one page without clashing. There is no oversold mark here.
Text compactSkuMap(const Item& item) {
  Text out = "        skuMapCompact:{";
  for (std::size_t i = 0; i < item.skus.size(); ++i) {
    const SkuCombination& s = item.skus[i];
    out += std::string(i ? "," : "") + "\";" + s.key + ";\":{\"price\":\"" + s.price + "\",\"skuId\":\"" +
           n(4100000000LL + static_cast<long long>(i)) + "\",\"stock\":\"" + n(s.stock) + "\"}";
  }
  return out + "},\n";
}

Text tmallSkuMap(const Item& item) {
  Text out = "\"skuMap\":{";
  for (std::size_t i = 0; i < item.skus.size(); ++i) {
    const SkuCombination& s = item.skus[i];
    // Adding 0.5 before the cast rounds to the nearest cent. Without it, a price such as 19.90,
    // whose product with 100 can land just below 1990, would be cut to 1989. std::stod throws when
    // the price does not start with a number, so each SKU needs a numeric price.
    const long long cents = static_cast<long long>(std::stod(s.price) * 100 + 0.5);
    out += std::string(i ? "," : "") + "\";" + s.key + ";\":{\"price\":\"" + s.price + "\",\"priceCent\":" + n(cents) +
           ",\"skuId\":\"" + n(4100000000LL + static_cast<long long>(i)) + "\",\"stock\":" + n(s.stock) + "}";
  }
  return out + "}\n";
}

// Path and query only; the callers put the scheme-less host in front.
Text detailSkipPath(const Item& item) {
  return "/service/getData/1/p1/item/detail/sib.htm?itemId=" + item.id + "&sellerId=" + sellerId(item) +
         "&modules=dynStock,qrcode,viewer,price,duty,xmpPromotion,delivery,activity,fqg,zjys,couponActivity,"
         "soldQuantity,page,originalPrice,tradeContract";
}

Text taobaoPage(const Item& item, bool gbkDeclared) {
  Text p = "<!DOCTYPE html>\n<html>\n<head>\n";
  p += std::string(gbkDeclared ? kGbkMeta : kUtf8Meta) + "\n";
  p += "<title>" + item.title + kTaobaoSuffix + "</title>\n";
  p += "<script>\nvar g_config = {\n    startTime : +new Date,\n";
  // Script-style markers must land inside the g_config object opened on the line above; the
  // element-style ones wait for the body further down.
  if (item.idMarkerForm <= 2) p += idMarkerText(item);
  p += "    sellerId : " + sellerId(item) + ",\n    shopId : '" + n(60000000 + item.shop) + "'\n};\n</script>\n";
  p += "</head>\n<body class=\"detail\">\n";
  if (item.idMarkerForm > 2) p += idMarkerText(item);
  p += cidMarkerText(item);
  p += "<div class=\"tb-item-info\">\n<h3 class=\"tb-main-title\" data-title=\"" + item.title + "\">" + item.title +
       "</h3>\n";
  p += "<p class=\"tb-subtitle\">" + item.subtitle + "</p>\n";
  // The blank after "value=" is deliberate variety in the markup; the later layout writes the same
  // field without it.
  p += "<input type=\"hidden\" name=\"current_price\" value= \"" + item.price + "\"/>\n";
  p += "<ul id=\"J_UlThumb\" class=\"tb-thumb\">\n";
  for (const Picture& pic : item.pictures) {
    p += "<li><div class=\"tb-pic\"><a href=\"javascript:;\"><img data-src=\"" + pic.address +
         "_50x50.jpg\" /></a></div></li>\n";
  }
  p += "</ul>\n";
  p += salesValueList(item);
  p += "</div>\n<script>\nHub.config.set('sku', {\n    valItemInfo      : {\n";
  // Form 2 writes just the compact map. Form 3 writes both, the spaced one first and with every
  // entry marked oversold. Other forms write just the spaced map, not oversold. An item without
  // SKUs gets no map at all.
  if (!item.skus.empty()) {
    if (item.skuForm == 2) {
      p += compactSkuMap(item);
    } else if (item.skuForm == 3) {
      p += spacedSkuMap(item, true);
      p += compactSkuMap(item);
    } else {
      p += spacedSkuMap(item, false);
    }
  }
  p += "        propertyMemoMap: {}\n    },\n";
  // The same detailSkipForm also decides how detailSkipAnswer writes the stock, so the address key
  // on the page and the shape of the answer vary together.
  if (item.detailSkipForm == 2) {
    p += "    sibUrl           : '//detailskip.taobao.com" + detailSkipPath(item) + "',\n";
  } else {
    p += "    wholeSibUrl      : '//detailskip.taobao.com" + detailSkipPath(item) + "',\n";
  }
  // Both branches of the script's conditional carry the same address, so whichever one a reader
  // takes, it ends up at the same description.
  p += "    descUrl          : location.protocol==='http:' ? '//dsc.taobao.com/i6/" + item.id +
       "/desc.htm' : '//dsc.taobao.com/i6/" + item.id + "/desc.htm'\n});\n</script>\n";
  p += "</body>\n</html>\n";
  return p;
}

Text tmallPage(const Item& item, bool gbkDeclared) {
  Text p = "<!DOCTYPE html>\n<html>\n<head>\n";
  p += std::string(gbkDeclared ? kGbkMetaShort : kUtf8Meta) + "\n";
  p += "<title>" + item.title + kTmallSuffix + "</title>\n";
  if (item.idMarkerForm <= 2) p += "<script>\nvar g_config = {\n" + idMarkerText(item) + "    tmall : true\n};\n</script>\n";
  // Has to come before the setup object: it is what pushes the itemDO title past the first 5000
  // bytes, while the title element and any script-style id marker stay ahead of it.
  p += headPadding();
  p += "</head>\n<body>\n";
  p += "<p>" + item.subtitle + "</p>\n";
  if (item.idMarkerForm > 2) p += idMarkerText(item);
  p += cidMarkerText(item);
  p += "<input type=\"hidden\" name=\"region\" value=\"" + item.location + "\" />\n";
  p += "<ul id=\"J_UlThumb\" class=\"tb-thumb tm-clear\">\n";
  for (const Picture& pic : item.pictures) {
    p += "<li><a href=\"#\"><img src=\"" + pic.address + "_60x60q90.jpg\" /></a></li>\n";
  }
  p += "</ul>\n";
  p += salesValueList(item);
  p += "<script>\nTShop.Setup(\n{\"itemDO\":{\"title\":\"" + item.title + "\",\"itemId\":\"" + item.id +
       "\",\"reservePrice\":\"" + item.price + "\",\"quantity\":" + n(item.stock) + ",\"categoryId\":\"" + item.cid +
       "\"},\n";
  // Only the first sales value gets a picture here, and its address is built from the item id
  // instead of being taken from the value's swatch.
  if (item.skuPictureMap && !item.salesValues.empty()) {
    // Later page layouts put the sales-property pictures right before the
    // SKU map, on the same line.
    const SalesValue& v = item.salesValues.front();
    p += "\"propertyPics\":{\";" + v.pid + ":" + v.vid + ";\":[\"//img.alicdn.com/imgextra/i1/" + item.id +
         "/O1CN0c1sku.jpg\"]},";
  }
  if (!item.skus.empty()) p += tmallSkuMap(item);
  p += ",\"api\":{\"descUrl\":\"//dsc.taobao.com/i6/" + item.id + "/desc.htm?var=desc\"}\n});\n</script>\n";
  p += "<div id=\"footer\">" + std::string(kTmallMark) + "</div>\n</body>\n</html>\n";
  return p;
}

// The later Taobao page: the id key aligned with blanks, lazily loaded
// thumbnails, no blank after the price's "=", the SKU map unquoted on one
// line with the stock beside the price and the SKU id a bare number, the
// category as data-catid, and the last sales value only in the SKU map and
// the property memo map.
Text laterTaobaoPage(const Item& item, bool gbkDeclared) {
  Text p = "<!DOCTYPE html>\n<html>\n<head>\n";
  p += std::string(gbkDeclared ? kGbkMeta : kUtf8Meta) + "\n";
  p += "<title>" + item.title + kTaobaoSuffix + "</title>\n";
  p += "<script>\nvar g_config = {\n    startTime        : +new Date,\n    itemId           : '" + item.id +
       "',\n    sellerId         : '" + sellerId(item) + "'\n};\n</script>\n";
  p += "</head>\n<body class=\"detail\">\n";
  p += cidMarkerText(item);
  p += "<div class=\"tb-item-info\">\n<h3 class=\"tb-main-title\" data-title=\"" + item.title + "\">" + item.title +
       "</h3>\n";
  p += "<input type=\"hidden\" name=\"current_price\" value=\"" + item.price + "\"/>\n";
  p += "<ul id=\"J_UlThumb\" class=\"tb-thumb\">\n";
  for (const Picture& pic : item.pictures) {
    p += "<li><div class=\"tb-pic\"><a href=\"javascript:;\"><img data-ks-lazyload=\"" + pic.address +
         "_50x50.jpg\" /></a></div></li>\n";
  }
  p += "</ul>\n";
  // A copy, because only the visible list may lose its last value; the SKU map and the memo map
  // below still read the full item.
  Item listed = item;
  // With three sales values the list shows two and the memo map names all three. A sole value is
  // kept, so that the list does not become empty.
  if (listed.salesValues.size() > 1) listed.salesValues.pop_back();
  p += salesValueList(listed);
  p += "</div>\n<script>\nHub.config.set('sku', {\n    valItemInfo      : {\n";
  if (!item.skus.empty()) {
    p += "        skuMap     : {";
    for (std::size_t i = 0; i < item.skus.size(); ++i) {
      const SkuCombination& k = item.skus[i];
      p += std::string(i ? "," : "") + "\";" + k.key + ";\":{\"price\":\"" + k.price + "\",\"stock\":\"" + n(k.stock) +
           "\",\"skuId\":" + n(4100000000LL + static_cast<long long>(i)) + ",\"oversold\":false}";
    }
    p += "},\n";
  }
  // Keys here are a bare pid:vid pair, without the semicolons that wrap the SKU map's keys. This
  // is the one place in the page that gives the name of the value dropped from the list.
  p += "        propertyMemoMap: {";
  for (std::size_t i = 0; i < item.salesValues.size(); ++i) {
    const SalesValue& v = item.salesValues[i];
    p += std::string(i ? "," : "") + "\"" + v.pid + ":" + v.vid + "\":\"" + v.name + "\"";
  }
  p += "}\n    },\n";
  p += "    wholeSibUrl      : '//detailskip.taobao.com" + detailSkipPath(item) + "',\n";
  p += "    descUrl          : location.protocol==='http:' ? '//dsc.taobao.com/i6/" + item.id +
       "/desc.htm' : '//dsc.taobao.com/i6/" + item.id + "/desc.htm'\n});\n</script>\n";
  p += "</body>\n</html>\n";
  return p;
}

// The later Tmall page: the setup object as strict JSON on one line, the
// price a number, no priceCent, thumbnails behind script links, and the
// sales-property pictures only in a map beside the SKU map.
Text laterTmallPage(const Item& item, bool gbkDeclared) {
  Text p = "<!DOCTYPE html>\n<html>\n<head>\n";
  p += std::string(gbkDeclared ? kGbkMetaShort : kUtf8Meta) + "\n";
  p += "<title>" + item.title + kTmallSuffix + "</title>\n";
  p += headPadding();
  p += "</head>\n<body>\n";
  p += cidMarkerText(item);
  p += "<input type=\"hidden\" name=\"region\" value=\"" + item.location + "\" />\n";
  p += "<ul id=\"J_UlThumb\" class=\"tb-thumb tm-clear\">\n";
  for (const Picture& pic : item.pictures) {
    p += "<li><a href=\"javascript:;\"><img src=\"" + pic.address + "_60x60q90.jpg\" /></a></li>\n";
  }
  p += "</ul>\n";
  // Passing false keeps the swatches out of the list, so propertyPics below is the only place to
  // find them.
  p += salesValueList(item, false);
  // The price goes in without quotes, so its text must itself be a valid JSON number.
  p += "<script>\nTShop.Setup({\"itemDO\":{\"title\":\"" + item.title + "\",\"itemId\":\"" + item.id +
       "\",\"reservePrice\":" + item.price + ",\"quantity\":" + n(item.stock) + ",\"categoryId\":\"" + item.cid +
       "\"},\"propertyPics\":{";
  // A flag is used instead of the index because values without a swatch are skipped. If only the
  // second value had one, an index test would put a comma before the first entry and break the
  // JSON.
  bool first = true;
  for (const SalesValue& v : item.salesValues) {
    if (!v.swatch) continue;
    p += std::string(first ? "" : ",") + "\";" + v.pid + ":" + v.vid + ";\":[\"" + v.swatch->address + "\"]";
    first = false;
  }
  // Written even when the item has no SKUs; the map is then an empty object and the JSON stays
  // well formed.
  p += "},\"valItemInfo\":{\"skuMap\":{";
  for (std::size_t i = 0; i < item.skus.size(); ++i) {
    const SkuCombination& k = item.skus[i];
    p += std::string(i ? "," : "") + "\";" + k.key + ";\":{\"price\":\"" + k.price + "\",\"skuId\":\"" +
         n(4100000000LL + static_cast<long long>(i)) + "\",\"stock\":" + n(k.stock) + "}";
  }
  p += "}},\"api\":{\"descUrl\":\"//dsc.taobao.com/i6/" + item.id + "/desc.htm?var=desc\"}});\n</script>\n";
  p += "<div id=\"footer\">" + std::string(kTmallMark) + "</div>\n</body>\n</html>\n";
  return p;
}

// Builds the description that both desktop description answers embed. Its own markup uses double
// quotes only, because both callers place it inside a single-quoted script string. With three
// pictures the first is a scheme-less image, the second an https one with the WebP suffix, and the
// third a table background. A single picture stays an image, and none leaves the first paragraph
// empty.
Text descriptionHtml(const Item& item) {
  // One line: the description regexes of the reader stop at line breaks.
  Text html = "<p>";
  const auto& pics = item.descriptionPictures;
  // The last picture of several becomes a table background.
  const std::size_t imgCount = pics.size() > 1 ? pics.size() - 1 : pics.size();
  for (std::size_t i = 0; i < imgCount; ++i) {
    // Scheme-less, https, and WebP-suffixed forms as the real descriptions mix them.
    if (i % 2 == 0) {
      html += "<img align=\"absmiddle\" src=\"" + pics[i].address + "\">";
    } else {
      html += "<img align=\"absmiddle\" src=\"https:" + pics[i].address + "_.webp\">";
    }
  }
  html += "</p><p>" + std::string(kDetailsWord) + " " + item.title + " <a href=\"https://item.taobao.com/item.htm?id=" +
          item.id + "\" target=\"_blank\">" + kLinkWord + "</a></p>";
  if (pics.size() > 1) {
    html += "<table background=\"" + pics.back().address + "\" width=\"750\"><tr><td>" + kPromotionWord +
            "</td></tr></table>";
  }
  return html;
}

std::string jsonValue(const Text& gbk) {
  std::string out;
  for (char c : gbk) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Dictionary pieces.
struct DictValue {
  // Goes into the JSON without quotes, so it must consist of digits.
  const char* vid;
  // GBK text that dictionaryJson inserts as it stands; anything JSON needs escaped must already be
  // escaped here.
  Text name;
};
struct DictProperty {
  const char* pid;
  Text name;
  bool sale;
  // An empty list marks a free-text property: dictionaryJson then reports is_enum_prop as false
  // and prop_values as an empty array.
  std::vector<DictValue> values;
};

// Every category gets the brand. Food categories then get two more properties and none for sale;
// the others get five more, of which colour and size are sale properties.
std::vector<DictProperty> dictionaryOf(const CatalogCategory& category) {
  const Text brand = "\xc6\xb7\xc5\xc6";  // 品牌
  std::vector<DictProperty> props;
  props.push_back({"20000",
                   brand,
                   false,
                   {{"3310541", "\xc0\xb6\xc9\xbc"}, {"3310542", "\xc7\xe0\xc9\xbd"}, {"3310543", "\xb0\xd7\xd4\xc6"}}});
  if (category.food) {
    props.push_back({"21299", "\xb2\xfa\xb5\xd8", false, {{"29503", "\xd5\xe3\xbd\xad"}}});  // 产地: 浙江
    props.push_back({"3225001", "\xbe\xbb\xba\xac\xc1\xbf", false, {}});                   // 净含量
    // Leaves early so that the clothing properties below stay out of food categories.
    return props;
  }
  props.push_back({"20021",
                   "\xb2\xc4\xd6\xca",  // 材质
                   false,
                   {{"105255", "\xc3\xde"},
                    {"3323086", "\xb5\xd3\xc2\xda"},
                    {"3267960", "\xd5\xe6\xcb\xbf"},
                    {"132069", "\xc3\xde\\/\xb5\xd3\xc2\xda"}}});  // 棉\/涤纶, the slash escaped as JSON writes it
  props.push_back({"122216347",
                   "\xca\xca\xd3\xc3\xbc\xbe\xbd\xda",  // 适用季节
                   false,
                   {{"3267192", "\xcb\xc4\xbc\xbe"}, {"3267193", "\xb4\xba\xc7\xef"}, {"3267194", "\xcf\xc4\xbc\xbe"}}});
  props.push_back({"1632501", "\xd0\xcd\xba\xc5", false, {}});  // 型号, free text
  props.push_back({"1627207",
                   "\xd1\xd5\xc9\xab\xb7\xd6\xc0\xe0",  // 颜色分类
                   true,
                   {{"28341", "\xba\xda\xc9\xab"},
                    {"28320", "\xb0\xd7\xc9\xab"},
                    {"28326", "\xba\xec\xc9\xab"},
                    {"28338", "\xc0\xb6\xc9\xab"},
                    {"28334", "\xbb\xd2\xc9\xab"},
                    {"28331", "\xbf\xa8\xc6\xe4\xc9\xab"}}});
  props.push_back({"20509",
                   "\xb3\xdf\xc2\xeb",  // 尺码
                   true,
                   {{"28314", "S"}, {"28315", "M"}, {"28316", "L"}, {"28317", "XL"}}});
  return props;
}

}  // namespace

std::string itemPage(const Corpus& /*corpus*/, const Item& item, bool wrongCharset) {
  // Normally the bytes and the declared charset agree. With wrongCharset set, both flags become
  // true whatever the item says: the page is sent as UTF-8 but declares GBK. Without it, a
  // utf8Page item gives true and false here, and any other item false and true.
  const bool utf8 = item.utf8Page || wrongCharset;
  const bool gbkDeclared = !item.utf8Page || wrongCharset;
  Text page;
  // Only whether laterForm is set matters for the page; which value it holds is looked at in
  // laterDetailSkipAnswer.
  if (item.laterForm) {
    page = item.tmall ? laterTmallPage(item, gbkDeclared) : laterTaobaoPage(item, gbkDeclared);
  } else {
    page = item.tmall ? tmallPage(item, gbkDeclared) : taobaoPage(item, gbkDeclared);
  }
  return encodePage(page, utf8);
}

// The declared charset and the conversion at the end both follow shop.utf8Pages, so they agree.
std::string shopHomePage(const Shop& shop) {
  Text p = std::string("<!DOCTYPE html>\n<html><head>") + (shop.utf8Pages ? kUtf8Meta : kGbkMeta) + "\n<title>" +
           "\xca\xd7\xd2\xb3" + (shop.kind == ShopKind::Tmall ? kTmallSuffix : kTaobaoSuffix) +  // 首页
           "</title></head>\n<body>\n<ul class=\"cats\">\n";
  // The file name is joined on without a separator, so shop.address has to end in a slash.
  p += "<li><a href=\"" + shop.address + "search.htm?search=y\">\xcb\xf9\xd3\xd0\xb1\xa6\xb1\xb4</a></li>\n";  // 所有宝贝
  for (const ShopCategory& c : shop.categories) {
    p += "<li><a href=\"" + c.scidAddress + "\">" + c.name + "</a></li>\n";
  }
  p += "</ul>\n</body></html>\n";
  return encodePage(p, shop.utf8Pages);
}

std::string searchPage(const Corpus& corpus, const Shop& shop, const std::string& categoryId, int page) {
  // An empty category id means the whole shop. The same flag later selects the item accessor, so
  // the total and the positions refer to the same listing.
  const bool whole = categoryId.empty();
  const int total = whole ? shop.itemCount : corpus.categoryItemCount(shop.index, categoryId);
  // Division rounded up: 45 items at 20 per page give (45 + 19) / 20 = 3 pages. An empty listing
  // still counts as one page. itemsPerPage must not be zero.
  const int pages = std::max(1, (total + shop.itemsPerPage - 1) / shop.itemsPerPage);
  // Raised to 1 at least, but not lowered to the last page. Asking for page 5 of 3 shows "5/3",
  // lists no items and offers no next link.
  page = std::max(page, 1);
  const std::string itemHost = shop.kind == ShopKind::Tmall ? "//detail.tmall.com" : "//item.taobao.com";

  Text p = std::string("<!DOCTYPE html>\n<html><head>") + (shop.utf8Pages ? kUtf8Meta : kGbkMeta) + "\n<title>" +
           "\xcb\xf9\xd3\xd0\xb1\xa6\xb1\xb4" + (shop.kind == ShopKind::Tmall ? kTmallSuffix : kTaobaoSuffix) +  // 所有宝贝
           "</title></head>\n<body>\n<div class=\"shop-hesper-bd grid\">\n";
  // 共搜索到<span> N </span>个符合条件的商品。
  p += "<div class=\"search-result\">\xb9\xb2\xcb\xd1\xcb\xf7\xb5\xbd<span> " + n(total) +
       " </span>\xb8\xf6\xb7\xfb\xba\xcf\xcc\xf5\xbc\xfe\xb5\xc4\xc9\xcc\xc6\xb7\xa1\xa3</div>\n";
  const std::string pageInfo = n(page) + "/" + n(pages);
  p += "<div class=\"filter clearfix J_TFilter\">\n";
  // 综合排序 / 销量 / 价格
  p += "<a class=\"sort\" href=\"?orderType=defaultSort\">\xd7\xdb\xba\xcf\xc5\xc5\xd0\xf2</a> "
       "<a class=\"sort\" href=\"?orderType=hotsell_desc\">\xcf\xfa\xc1\xbf</a> "
       "<a class=\"sort\" href=\"?orderType=price_asc\">\xbc\xdb\xb8\xf1</a>\n";
  // Two elements, each with its class quoted or unquoted, all holding the same "page/pages" text.
  switch (shop.pageInfoForm) {
    case 1: p += "<span class=\"page-info\">" + pageInfo + "</span>\n"; break;
    case 2: p += "<span class=page-info>" + pageInfo + "</span>\n"; break;
    case 3: p += "<b class=\"ui-page-s-len\">" + pageInfo + "</b>\n"; break;
    default: p += "<b class=ui-page-s-len>" + pageInfo + "</b>\n"; break;
  }
  p += "</div>\n<div class=\"J_TItems\">\n";

  // With 45 items at 20 per page, page 3 runs from 40 up to 45. Past the end, first is not below
  // last and the loop does not run.
  const int first = (page - 1) * shop.itemsPerPage;
  const int last = std::min(total, first + shop.itemsPerPage);
  for (int i = first; i < last; ++i) {
    const Item item = whole ? corpus.item(shop.index, i) : corpus.categoryItem(shop.index, categoryId, i);
    // Some links carry tracking parameters after the id, as live pages do.
    const std::string link = itemHost + "/item.htm?id=" + item.id + (i % 5 == 3 ? "&rn=" + n(1000 + i) + "abc" : "");
    // An item without pictures keeps its image element, with an empty address after the src.
    const std::string thumb = item.pictures.empty() ? std::string() : item.pictures.front().address + "_240x240.jpg";
    // The two layouts differ in what a reader can hold on to: this one pads the title with line
    // breaks and blanks and puts the currency after the price, the other carries the item id in
    // data-id and the currency sign before the price.
    if (shop.secondListingForm) {
      p += "<div class=\"item\">\n<div class=\"pic\"><a href=\"" + link + "\" target=\"_blank\"><img src=\"" + thumb +
           "\" /></a></div>\n<div class=\"desc\">\n<a target=\"_blank\" href=\"" + link +
           "\" class=\"permalink\" style=\"\">\n            " + item.title + "\n        </a>\n</div>\n" +
           "<div class=\"price\"><strong>" + item.price + " \xd4\xaa</strong></div>\n</div>\n";  // 元
    } else {
      p += "<dl class=\"item\" data-id=\"" + item.id + "\">\n<dt class=\"photo\"><a href=\"" + link +
           "\" target=\"_blank\"><img alt=\"" + item.title + "\" src=\"" + thumb +
           "\" /></a></dt>\n<dd class=\"detail\">\n<a class=\"item-name J_TGoldData\" href=\"" + link +
           "\" target=\"_blank\">" + item.title +
           "</a>\n<div class=\"attribute\"><div class=\"cprice-area\"><span class=\"symbol\">&yen;</span>"
           "<span class=\"c-price\">" +
           item.price + " </span></div></div>\n</dd>\n</dl>\n";
    }
  }
  p += "</div>\n<div class=\"pagination\">\n";
  // The last page has no next link, so a reader that follows these links comes to an end.
  if (page < pages) {
    p += "<a class=\"J_SearchAsync next\" href=\"?pageNum=" + n(page + 1) + "\">\xcf\xc2\xd2\xbb\xd2\xb3</a>\n";  // 下一页
  }
  // 到第 [ ] 页 确定
  p += "<form action=\"\">\xb5\xbd\xb5\xda<input type=\"text\" name=\"pageNum\" value=\"" + n(page) +
       "\" />\xd2\xb3 <button type=\"submit\">\xc8\xb7\xb6\xa8</button></form>\n</div>\n</div>\n</body></html>\n";
  return encodePage(p, shop.utf8Pages);
}

namespace {

// The later answer: "dynStock" with the quantity before the "sku" map (none
// for a single SKU), the city escaped, the original price per SKU; bare or
// wrapped in a call.
std::string laterDetailSkipAnswer(const Item& item) {
  Text a = "{\"code\":{\"code\":0,\"message\":\"SUCCESS\"},\"data\":{\"deliveryFee\":{\"data\":{\"sendCity\":\"" +
           unicodeEscaped(item.location) +
           "\"}},\"dynStock\":{\"holdQuantity\":0,\"sellableQuantity\":" + n(item.stock);
  // The "sku" key is left out altogether without SKUs, whereas the earlier answer writes an empty
  // map.
  if (!item.skus.empty()) {
    a += ",\"sku\":{";
    for (std::size_t i = 0; i < item.skus.size(); ++i) {
      const SkuCombination& s = item.skus[i];
      a += std::string(i ? "," : "") + "\";" + s.key + ";\":{\"oversold\":false,\"sellableQuantity\":" + n(s.stock) +
           ",\"stock\":" + n(s.stock) + "}";
    }
    a += "}";
  }
  a += ",\"stock\":" + n(item.stock) + "},\"originalPrice\":{";
  // Without SKUs the item's own price stands under "def". Otherwise the loop below adds one entry
  // per SKU and "def" is absent, so no comma is needed between the two.
  if (item.skus.empty()) a += "\"def\":{\"price\":\"" + item.price + "\"}";
  for (std::size_t i = 0; i < item.skus.size(); ++i) {
    a += std::string(i ? "," : "") + "\";" + item.skus[i].key + ";\":{\"price\":\"" + item.skus[i].price + "\"}";
  }
  a += "}}}";
  // Dereferences laterForm, so it must be set; detailSkipAnswer checks that before calling. The
  // default case returns the bare object.
  switch (*item.laterForm) {
    case LaterForm::TaobaoCallbackAnswer:
      return "onSibRequestSuccess(" + a + "); ";
    case LaterForm::TaobaoParenAnswer:
      return "(" + a + ");";
    default:
      return a;
  }
}

}  // namespace

// The result is not converted, so a location written as raw text leaves in GBK; the escaped form
// is plain ASCII and reads the same in either charset.
std::string detailSkipAnswer(const Item& item) {
  if (item.laterForm) return laterDetailSkipAnswer(item);
  Text a = "{\"code\":{\"code\":0,\"message\":\"SUCCESS\"},\"data\":{";
  // Items with an even index give the city as an escaped sendCity. Odd ones give it raw under
  // "delivery", with an unquoted key and single quotes, so that answer is not strict JSON.
  if (item.index % 2 == 0) {
    a += "\"deliveryFee\":{\"data\":{\"sendCity\":\"" + unicodeEscaped(item.location) + "\",\"serviceInfo\":{}}},";
  } else {
    a += "\"deliveryFee\":{\"data\":{\"serviceInfo\":{}}},\"delivery\":{location:'" + item.location + "'},";
  }
  a += "\"dynStock\":{";
  // Forms 1 and 2 put a quoted stock, set off by a shorter or a longer run of blanks, ahead of
  // sellableQuantity. Other forms have no item-level "stock" here; the numbers inside the SKU map
  // are there in every form.
  switch (item.detailSkipForm) {
    case 1: a += "\"stock\":        \"" + n(item.stock) + "\","; break;
    case 2: a += "\"stock\":" + std::string(36, ' ') + "\"" + n(item.stock) + "\","; break;
    default: break;
  }
  a += "\"sellableQuantity\":" + n(item.stock) + ",\"sku\":{";
  for (std::size_t i = 0; i < item.skus.size(); ++i) {
    const SkuCombination& s = item.skus[i];
    a += std::string(i ? "," : "") + "\";" + s.key + ";\":{\"oversold\":false,\"sellableQuantity\":" + n(s.stock) +
         ",\"stock\":" + n(s.stock) + "}";
  }
  a += "},\"stockType\":\"normal\"},\"price\":\"" + item.price + "\"}}";
  return a;
}

std::string mobileDetailAnswer(const Item& item) {
  // Assembled in GBK and converted as a whole at the end, so the names and values taken from the
  // corpus need no conversion of their own.
  Text a = "{\"api\":\"wdetail\",\"v\":\"5.0\",\"ret\":[\"SUCCESS::\xb5\xf7\xd3\xc3\xb3\xc9\xb9\xa6\"],"  // 调用成功
           "\"data\":{\"itemInfoModel\":{\"itemId\":\"" +
           item.id + "\",\"title\":\"" + jsonValue(item.title) + "\",\"location\":\"" + item.location + "\"},";
  a += "\"props\":[";
  for (std::size_t i = 0; i < item.properties.size(); ++i) {
    a += std::string(i ? "," : "") + "{\"name\":\"" + jsonValue(item.properties[i].name) + "\",\"value\":\"" +
         jsonValue(item.properties[i].value) + "\"}";
  }
  a += "],\"descInfo\":{\"briefDescUrl\":\"http://hws.m.taobao.com/cache/mdesc/5.0?id=" + item.id +
       "\",\"fullDescUrl\":\"http://hws.m.taobao.com/cache/wdesc/5.0?id=" + item.id + "\"}}}";
  return gbkToUtf8(a);
}

// The outer object has unquoted keys and single-quoted strings, so it is a script literal and not
// JSON; this is what lets the description's double quotes stand without escapes.
std::string descriptionAnswer(const Item& item) {
  return gbkToUtf8("{ api : 'wdesc', v : '5.0', data : { sellerId : '" + sellerId(item) + "', tfsContent : '" +
                   descriptionHtml(item) + "', isTmall : false } }");
}

// Stays in GBK, unlike descriptionAnswer, which converts the same description to UTF-8.
std::string tmallDescriptionAnswer(const Item& item) { return "var desc='" + descriptionHtml(item) + "';"; }

std::string mobileDescriptionAnswer(const Item& item) {
  Text a = "{\"api\":\"mdesc\",\"v\":\"5.0\",\"data\":{\"pages\":[";
  // The nominal heights grow with the position: 500, 600, 700 and so on.
  for (std::size_t i = 0; i < item.mobilePictures.size(); ++i) {
    a += std::string(i ? "," : "") + "\"<img size=750x" + n(500 + 100 * static_cast<long long>(i)) + ">" +
         item.mobilePictures[i].address + "</img>\"";
    // The text block follows the first picture, giving picture, text, picture and so on. It brings
    // its own comma, so the loop's separators still come out right. Without mobile pictures there
    // is no text either.
    if (i == 0) a += ",\"<txt>" + std::string(kDetailsWord) + " " + item.subtitle + "</txt>\"";
  }
  a += "],\"sellerId\":\"" + sellerId(item) + "\"}}";
  return gbkToUtf8(a);
}

std::string apiItemAnswer(const Item& item) {
  Text x = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>";
  x += "<approve_status>onsale</approve_status><cid>" + item.cid + "</cid>";
  x += "<detail_url>" + item.address + "</detail_url>";
  x += "<item_imgs>";
  for (std::size_t i = 0; i < item.pictures.size(); ++i) {
    // Positions count from 0. Picture addresses are scheme-less, so the scheme is added here.
    x += "<item_img><position>" + n(static_cast<long long>(i)) + "</position><url>https:" + item.pictures[i].address +
         "</url></item_img>";
  }
  x += "</item_imgs>";
  // Three-character provinces: 黑龙江, 内蒙古.
  const bool longProvince = item.location.rfind("\xba\xda\xc1\xfa\xbd\xad", 0) == 0 ||
                            item.location.rfind("\xc4\xda\xc3\xc9\xb9\xc5", 0) == 0;
  // The location is a province directly followed by a city, and a Chinese character takes two
  // bytes in GBK. Two-character provinces therefore end at byte 4 and the two listed ones at byte
  // 6; an eight-byte location under the common rule gives four bytes of each.
  const std::size_t split = longProvince ? 6 : 4;
  // The min keeps substr from throwing when the location is shorter than the split; the city is
  // then empty. The length in the state's substr needs no such limit, as substr cuts it to what is
  // there.
  x += "<location><city>" + item.location.substr(std::min(split, item.location.size())) + "</city><state>" +
       item.location.substr(0, split) + "</state></location>";
  x += "<num>" + n(item.stock) + "</num><num_iid>" + item.id + "</num_iid><price>" + item.price + "</price>";
  x += "<skus>";
  for (const SkuCombination& s : item.skus) {
    x += "<sku><price>" + s.price + "</price><properties>" + s.key + "</properties><quantity>" + n(s.stock) +
         "</quantity></sku>";
  }
  x += "</skus><title>" + item.title + "</title></item></item_get_response>";
  return gbkToUtf8(x);
}

// The message goes in as given, neither escaped nor converted, so it has to be UTF-8 text that is
// already fit for XML.
std::string apiErrorAnswer(int code, const std::string& message) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>" + n(code) + "</code><msg>" + message +
         "</msg></error_response>";
}

std::string dictionaryJson(const CatalogCategory& category) {
  Text j = "{\"cid\":" + category.cid + ",\"name\":\"" + category.name + "\",\"props\":[";
  const auto props = dictionaryOf(category);
  for (std::size_t i = 0; i < props.size(); ++i) {
    const DictProperty& p = props[i];
    // The pid goes in as a number, as do the cid above and the vid below. Whether a property
    // counts as an enumeration follows from its having values, so the two cannot disagree.
    j += std::string(i ? "," : "") + "{\"name\":\"" + p.name + "\",\"parent_pid\":0,\"parent_vid\":0,\"pid\":" + p.pid +
         ",\"is_enum_prop\":" + (p.values.empty() ? "false" : "true") + ",\"is_sale_prop\":" +
         (p.sale ? "true" : "false") + ",\"must\":false,\"multi\":false,\"prop_values\":[";
    for (std::size_t k = 0; k < p.values.size(); ++k) {
      j += std::string(k ? "," : "") + "{\"name_alias\":\"" + p.values[k].name + "\",\"pid\":" + p.pid +
           ",\"prop_name\":\"" + p.name + "\",\"sort_order\":" + n(static_cast<long long>(k)) +
           ",\"status\":\"normal\",\"vid\":" + p.values[k].vid + "}";
    }
    j += "]}";
  }
  j += "]}";
  return gbkToUtf8(j);
}

std::string dictionaryRefusal() {
  return "{\"error_response\":{\"code\":11,\"msg\":\"Insufficient isv permissions\","
         "\"sub_code\":\"isv.permission-api-package-limit\"}}";
}

// The first line carries the version, then comes one line per credential with key and secret
// parted by a blank, in the order given. An empty list leaves just the version line.
std::string credentialText(const std::vector<Credential>& credentials, int newestVersion) {
  std::string t = "version=" + n(newestVersion) + "\n";
  for (const Credential& c : credentials) t += c.appKey + " " + c.appSecret + "\n";
  return t;
}

// The literals are GBK and the page declares GBK, so it is returned without conversion.
std::string loginPage() {
  // 登录
  return std::string("<!DOCTYPE html>\n<html><head>") + kGbkMeta +
         "<title>\xb5\xc7\xc2\xbc</title></head>\n<body>\n"
         "<form method=\"post\" action=\"/member/login.jhtml\">\n"
         "<input type=\"text\" name=\"loginId\" /> <input type=\"password\" name=\"password\" />\n"
         "<button type=\"submit\">\xb5\xc7\xc2\xbc</button>\n</form>\n</body></html>\n";
}

std::string notFoundPage() {
  return "<html><head><title>404 Not Found</title></head><body><h1>404 Not Found</h1></body></html>";
}

}  // namespace lanshan::sandbox
