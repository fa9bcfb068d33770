#pragma once
// Everything one worker gathers for one item, and the package layouts it
// is written in.
//
// One ItemRecord per worker and item: the worker that owns it fills it step
// by step and hands it to the package writer; nothing is shared. Field
// names are the column keys of the Taobao Assistant 5.x header where the
// field lands in a column. All texts are GBK.
#include "text/text.h"

namespace lanshan {

enum class PackageFormat { TA4, TA5 };

struct ItemRecord {
  // Item data (the pipeline head).
  Text num_id;    // the item id from the list row
  Text pageText;  // the fetched item text after NUL and charset handling
  bool isTmall = false;
  Text title;  // entities decoded; a double quote is already doubled
  Text cid;

  // Price, stock, location and combinations.
  Text location_state;
  Text location_city;
  Text price;
  Text num;
  Text skuProps;        // price:stock::pid:vid;... entries, the page's last combination first
  // skuProps emptied on purpose: the seller's setting wants no combinations.
  bool skuPropsRemoved = false;
  Text detailSkipText;  // answer of the detail-skip service (Taobao items)

  // Properties.
  Text propertyPairs;  // name:value; pieces, later pid:vid; pieces
  Text foodparame;
  Text PropsDictionary;
  Text salesPropList;
  Text cateProps;
  Text propAlias;
  Text input_custom_cpv;
  Text inputPids;
  Text inputValues;
  Text brandValue;

  // Description and pictures.
  Text description;
  Text wireless_desc;
  Text subtitle;
  Text picture;

  // Constants of every item.
  Text valid_thru = "7";
  Text freight_payer = "0";
  Text upload_fail_msg = "200";
  Text features;
  Text item_size;
  Text item_weight;
  Text list_time;
  Text modified;
  Text post_fee;
  Text ems_fee;
  Text express_fee;
  Text outer_id;
};

}  // namespace lanshan
