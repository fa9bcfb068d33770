#pragma once
// The texts of the options file and the settings page's messages.
#include "text/gbk_literal.h"

namespace lanshan::options_texts {

inline constexpr auto kTrue = "真"_text;
inline constexpr auto kFalse = "假"_text;

// Written when options/options.ini is missing, line by line.
inline constexpr auto kDefaultOptionsText =
    "[DL_PIC]\r\n"
    "download=真\r\n"
    "taobao_only=假\r\n"
    "fall=3\r\n"
    "qcl=1\r\n"
    "qcllr=\r\n"
    "zly=2\r\n"
    "xsby=2\r\n"
    "bmby=2\r\n"
    "qccx=2\r\n"
    "zdyzbb=2\r\n"
    "sssx=2\r\n"
    "[SAVE]\r\n"
    "type=5\r\n"_text;

inline constexpr auto kInfoTitle = "信息："_text;
inline constexpr auto kNoticeTitle = "提示"_text;
inline constexpr auto kSetFailureMode = "请设置图片下载失败处理方式"_text;
inline constexpr auto kFillReplacementLink = "请填写待替换链接！"_text;
inline constexpr auto kSaved = "已经保存！"_text;
// A save whose file write failed must not claim success.
inline constexpr auto kSaveFailed = "配置文件写入失败，请检查options文件夹是否可写！"_text;

inline constexpr auto kCheckFileName = "请检查文件名是否正确！"_text;

}  // namespace lanshan::options_texts
