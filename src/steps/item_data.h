#pragma once
// The head of the per-item pipeline: fetching an item's basic data by one
// of three paths (chosen by the app key's last two characters), the signed
// open-API request address, and the title, shop kind and category cut out
// of the answer.
//
// Runs on a worker thread over that worker's own ItemRecord; every request
// and log line goes through the step context (a check point of the run).
#include <string_view>
#include <vector>

#include "package/item_record.h"
#include "rules/extraction_rules.h"
#include "steps/credentials.h"
#include "steps/step_context.h"
#include "text/clock.h"
#include "text/text.h"

namespace lanshan {

struct ApiParameter {
  Text name;
  Text value;
};

// The fields the item request asks for, final blank included.
inline constexpr std::string_view kItemFields =
    "prop_img.url,prop_img.properties,item_img.url,desc,title,cid,price,num,post_fee,input_str,input_pids,"
    "seller_cids,props,input_pids,input_str,property_alias,sku,outer_id,approve_status,has_discount,has_invoice,"
    "has_warranty,has_showcase,valid_thru,list_time,modified,delist_time,postage_id,location,freight_payer,post_fee,"
    "express_fee,ems_fee,has_warranty,item_weight,item_size,features,food_security,wireless_desc ";

// "2016-03-05 09:04:01": the open API's timestamp in local time.
Text apiTimestamp(const Clock& clock);

// The signed open-API address: gateway + "/router/rest?" + query. The query
// carries names and values as they are (no percent-encoding: the runner
// encodes on the wire only what cannot travel in a request line, such as a
// blank, and the signature covers the text as written). Empty when the key
// or the secret is empty. An empty format means "xml", an empty sign method "md5".
Text buildApiRequestUrl(const Text& gateway, const Text& appKey, const AppSecret& appSecret, const Text& session,
                        const Text& format, const Text& signMethod, const Text& apiMethod,
                        std::vector<ApiParameter> parameters, const Clock& clock);

// The item proxy's POST body: "_id=" id "&m=" md5(id + secret), lower-case hex.
Bytes itemProxyBody(const Text& itemId, const AppSecret& appSecret);

enum class FetchPath { ItemProxy, ItemService, OpenApi };
FetchPath fetchPathOf(const Text& appKey);

// The item's basic data by the path the key chooses. An id that is not all
// digits, or a path whose service is not configured, is sent nowhere (the
// outcome says RefusedBeforeSending) and gives no answer.
Answer fetchItemData(const Text& itemId, const ApiCredential& credential, StepContext& worker);

// The title by the "title" rule (between "<title>" and "-淘宝网</title>",
// else after the title key from byte 5000 on in the built-in rules); entities decoded.
Text itemTitleOf(const Text& pageText, const ExtractionRules& rules = *builtInRules());
Text decodeTitleEntities(Text title);
Text categoryIdOf(const Text& pageText, const ExtractionRules& rules = *builtInRules());

// The pipeline head for one item: logs the start lines, fetches, and fills
// num_id, pageText, isTmall, title, cid and the constants.
StepResult readItemData(ItemRecord& record, StepContext& worker, const Text& itemId, const Text& listTitle,
                        const ApiCredential& credential);

}  // namespace lanshan
