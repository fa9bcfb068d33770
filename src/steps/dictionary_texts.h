#pragma once
// The texts of the item property list, the food-safety fields and the
// category property dictionary.
#include "text/gbk_literal.h"

namespace lanshan::dictionary_texts {

// Labels of the food-safety pieces in the property list.
inline constexpr auto kFoodAdditive = "食品添加剂:"_text;
inline constexpr auto kIngredients = "配料表:"_text;
inline constexpr auto kFruitKind = "水果种类:"_text;
inline constexpr auto kLicenceNumber = "生产许可证编号:"_text;
inline constexpr auto kContact = "厂家联系方式:"_text;
inline constexpr auto kStandardNumber = "产品标准号:"_text;
inline constexpr auto kFactory = "厂名:"_text;
inline constexpr auto kFactorySite = "厂址:"_text;
inline constexpr auto kShelfLife = "保质期:"_text;
inline constexpr auto kStorage = "储藏方法:"_text;
inline constexpr auto kProductionDate = "生产日期:"_text;
inline constexpr auto kDateRange = " 至 "_text;
inline constexpr auto kFullWidthComma = "，"_text;

// Answers of the property tool that mean it refused.
inline constexpr auto kLoginErrorEnd = "登录的错误信息结束"_text;

// Causes of a dictionary that could not be had.
inline constexpr auto kDictionaryRefused = "类目属性被拒绝"_text;
inline constexpr auto kDictionaryEmpty = "类目属性为空"_text;

}  // namespace lanshan::dictionary_texts
