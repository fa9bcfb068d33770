/*
 * Holds the window's wording as constants, together with a few column widths. The literals are
 * UTF-8 and become QStrings through u8() in qt_text.h; reading them as GBK would garble the
 * Chinese. Texts with %1, %2 and so on are templates for QString::arg, which replaces the
 * lowest-numbered marker left, so chained calls must supply the values in the order of the
 * numbers. Several messages quote a button, a page or a limit in their own wording, so a change to
 * one caption may have to be repeated in other texts.
 */
#pragma once
// The window side's own captions, messages and menu entries, as UTF-8.
// Texts that the core also uses (mode banners, prompts, the page-range
// question, log lines) come from the core and pass through qt_text.h.
namespace lanshan::ui::texts {

// Main window.
inline constexpr const char* kWindowTitle = "蓝杉铺货专家 V3.59";
// The version number is also spelled out in kWindowTitle; change both together.
inline constexpr const char* kStatusText = "版本号：V3.59";
inline constexpr const char* kToolbarCaptions[6] = {"单个采集", "列表采集", "店铺采集",
                                                    "下载配置", "使用帮助", "退出系统"};
inline constexpr const char* kTabCollect = "采集";
inline constexpr const char* kTabSettings = "配置";
inline constexpr const char* kTabHelp = "帮助";
inline constexpr const char* kTabLog = "操作记录";
inline constexpr const char* kLoginButton = "3";
inline constexpr const char* kSettingsBanner = "可以对采集的一些信息进行设置";
inline constexpr const char* kAddToList = "添加到列表";
inline constexpr const char* kSavePathCaption = "保存路径：";
inline constexpr const char* kChangePath = "更改";
inline constexpr const char* kPathPrompt = "点‘更改’可设置数据包保存位置，如不设置，默认保存在桌面！";
inline constexpr const char* kDelete = "删除";
inline constexpr const char* kClear = "清空";
inline constexpr const char* kImportList = "导入列表";
inline constexpr const char* kExportList = "导出列表";
inline constexpr const char* kStartRun = "生成数据包";
inline constexpr const char* kPause = "暂停";
inline constexpr const char* kResume = "继续";
inline constexpr const char* kStop = "停止";
inline constexpr const char* kCountCaption = "宝贝数：";
// Quotes the captions of kAddToList and kStartRun, so renaming either button makes these
// instructions wrong. The line breaks are CR LF, and the text ends with one.
inline constexpr const char* kLogInitial =
    "1、蓝杉铺货专家能批量复制淘宝、天猫上任何宝贝，让广大店主快速开店，每秒复制1-5个宝贝，快速稳定，让您把更多的时间放在如何发展店铺上。\r\n"
    "\r\n"
    "2、操作步聚：地址栏中粘贴待下载宝贝或店铺或分类的地址，点击“添加到列表”，再点击“生成数据包”便可下载完整宝贝信息。具体使用帮助请点软件上方菜单中的帮助或点软件右边链接。\r\n"
    "\r\n"
    "3、使用协议：一旦使用本软件产品，即表示同意接受协议，包括：需遵守淘宝网相关规定，复制下来的宝贝仅能用于研究学习之用，不得存在侵权行为等，具体使用协议详见使用帮助。\r\n";

// Menus.
inline constexpr const char* kFunctionMenu = "功能菜单";
// Same six functions in the same order as kToolbarCaptions, with shorter words for the last two.
// Reordering one array alone would make equal positions mean different functions.
inline constexpr const char* kMenuEntries[6] = {"单个采集", "列表采集", "店铺采集", "下载配置", "帮助", "退出"};
inline constexpr const char* kSystemMenu = "系统菜单";
inline constexpr const char* kQuitProgram = "退出程序";
inline constexpr const char* kShowMainWindow = "显示主窗口";
inline constexpr const char* kListMenu = "列表菜单";
inline constexpr const char* kListMenuExport = "导出宝贝列表";
inline constexpr const char* kListMenuOpen = "用IE打开宝贝链接";
inline constexpr const char* kListMenuExcel = "用EXCEL打开宝贝列表";
inline constexpr const char* kListMenuCopyAddress = "复制宝贝地址";
inline constexpr const char* kListMenuCopyName = "复制宝贝名称";
inline constexpr const char* kListMenuDelete = "删除选中宝贝";

// List view.
inline constexpr const char* kColumnHeaders[4] = {"名称", "价格", "宝贝地址", "ID"};
// Name, price, address, ID and the copy mark after them: all five fit the
// list of a window of 900 px.
inline constexpr int kColumnWidths[4] = {170, 60, 110, 100};
// The column after the list's own four: whether the copy history holds the item.
inline constexpr const char* kMarkHeader = "复制记录";
inline constexpr const char* kCopiedMark = "已复制";
inline constexpr const char* kCopiedTip = "复制记录中已有这个宝贝（以前生成过数据包）";
// The four columns take 170 + 60 + 110 + 100 = 440 px, and this one brings the total to 500 px.
inline constexpr int kMarkWidth = 60;
// The sheet has three headings, in the order of the list's first three columns; the ID has none
// here.
inline constexpr const char* kSheetHeaders[3] = {"宝贝名称", "宝贝价格", "宝贝地址"};

// Quit dialog.
inline constexpr const char* kQuitTitle = "退出程序？";
inline constexpr const char* kQuitText = "你是否确定退出程序！";
// The blank inside this caption and the next belongs to the text. kQuitDuringRun quotes the cancel
// button with its blank, so the two spellings must stay equal.
inline constexpr const char* kQuitOk = "确 定";
inline constexpr const char* kQuitCancel = "取 消";
// %1 is the number of finished items and %2 the total. The advice names three buttons: cancel
// here, then kStop, then the "是" of the stop question.
inline constexpr const char* kQuitDuringRun =
    "正在生成数据包（已完成 %1/%2 "
    "个宝贝）。\n\n现在退出将中止本次采集。已完成的宝贝不会丢失：下次启动时会提示为它们生成数据包。\n"
    "如要现在就生成数据包，请点“取 消”，再点“停止”并选择“是”。\n\n你是否确定退出程序！";
inline constexpr const char* kQuitDuringListing =
    "正在添加宝贝到列表（列表中已有 %1 个宝贝）。\n\n现在退出将中止添加：已经列出的宝贝会保留在列表中，"
    "其余的需要下次重新添加。\n\n你是否确定退出程序！";

// Message boxes.
inline constexpr const char* kInfoTitle = "信息：";
inline constexpr const char* kNoticeTitle = "提示";
inline constexpr const char* kKindNoticeTitle = "温馨提示：";
inline constexpr const char* kCheckFileName = "请检查文件名是否正确！";
inline constexpr const char* kListExported = "宝贝列表已经成功导出！";
inline constexpr const char* kListImported = "已经成功导入宝贝列表！";
inline constexpr const char* kListExportFailed = "宝贝列表导出失败，请检查文件是否可写！";
inline constexpr const char* kListImportFailed = "宝贝列表导入失败，请检查文件是否存在！";
// A run whose price or title rules cannot be known does not start; %1 is the
// file and why it was not read.
inline constexpr const char* kOptionsUnreadable = "选项文件无法读取，价格和标题规则不明，不能生成数据包：%1";
// The limit of 1000 is written into the sentence, and again into kLogTooManyRows, so neither
// follows a change of the limit by itself.
inline constexpr const char* kTooManyRows = "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！";
inline constexpr const char* kCredentialFailure = "预定信息 加载失败，请重新启动--";
// %1 is the number of skipped lines. The import format puts the ID second, as
// name||ID||price||address, unlike the list's columns, where the ID comes last.
inline constexpr const char* kImportNoRows =
    "没有导入任何宝贝：文件中没有一行是“名称||ID||价格||地址”的宝贝列表格式（共跳过 %1 行）。\n\n"
    "列表没有改动。只有宝贝地址的文件，请双击地址栏，把地址粘贴进去再添加到列表。";
// For a mixed file: %1 counts the imported items and %2 the skipped lines. With 8 good lines and 2
// others it reports 8 and 2.
inline constexpr const char* kImportPartly = "已经成功导入宝贝列表！共 %1 个宝贝，另有 %2 行不是宝贝列表格式，已跳过。";
inline constexpr const char* kAskDelete = "确定删除选中的 %1 个宝贝吗？";
inline constexpr const char* kAskClear = "确定清空列表中的全部 %1 个宝贝吗？";
inline constexpr const char* kSheetWriteFailed = "无法写入表格文件 %1：%2\n请检查程序文件夹是否可写。";
inline constexpr const char* kSheetNoProgram = "没有找到可以打开表格文件的程序。表格已保存在：\n%1";
inline constexpr const char* kNoFileManager = "没有找到可以打开文件夹的程序。数据包所在的文件夹是：\n%1";
inline constexpr const char* kNoBrowser = "没有找到可以打开网页的浏览器。请在浏览器中打开这个地址：\n%1";
// Recovery of a run that did not end.
inline constexpr const char* kAskRecover =
    "上次采集没有正常结束，已完成的 %1 个宝贝还没有生成数据包。\r\n是否现在生成数据包？\r\n%2";
inline constexpr const char* kRecovered = "数据包已生成：%1";
inline constexpr const char* kRecoverFailed = "数据包生成失败：%1";
// Opens with a line break because it continues another message. It has its own %1 and %2, so fill
// it before joining it to a template that still has markers; arg() would otherwise put one value
// into both.
inline constexpr const char* kRecoverJournalKept = "\r\n记录文件有 %1 字节读不出，已跳过；记录文件保留在：%2";
inline constexpr const char* kSecondCopy = "蓝杉铺货专家已经在运行，已切换到正在运行的窗口。";
inline constexpr const char* kCsvFilter = "逗号分隔符文件(*.csv)";
inline constexpr const char* kListFilter = "宝贝列表文件(*.txt)";

// Log lines of the window (GBK once converted); each starts with two blanks.
inline constexpr const char* kLogTooManyRows =
    "  列表已有 %1 个宝贝，超过每次采集的上限 1000 个：生成数据包前请删除一部分，或导出列表后分几次采集（见“帮助”）。";
inline constexpr const char* kLogStoppedAt = "  添加到此停止：%1";
// A bracketed addition with its own %1, which has to be filled separately from the %1 of
// kLogStoppedAt.
inline constexpr const char* kLogStoppedCause = "（%1）";
inline constexpr const char* kLogUnread = "  以下 %1 个地址没有读取，请改正上面的地址后重新添加：";
// Four blanks instead of two set the addresses in beneath the heading line kLogUnread.
inline constexpr const char* kLogUnreadLine = "    %1";
// Names two toolbar captions, kToolbarCaptions[2] for a whole shop and [1] for a category; keep
// the quoted words equal to them.
inline constexpr const char* kHintShopInSingle =
    "  提示：这是店铺地址。采集整个店铺请点“店铺采集”，采集一个分类请点“列表采集”。";
inline constexpr const char* kHintItemInShop = "  提示：这是单个宝贝的地址，请点“单个采集”后再添加。";
inline constexpr const char* kHintNotAddress = "  提示：地址要以 http:// 或 https:// 开头，每行一个。";
inline constexpr const char* kLogSettingsProblem = "  设置文件问题：%1";
// Adds nothing but the two leading blanks, which turn a complete message into a log line.
inline constexpr const char* kLogCredentials = "  %1";
inline constexpr const char* kLogCredentialsLoaded = "  接口凭据已载入，可以生成数据包。";
inline constexpr const char* kLogListRestored = "  已恢复上次的宝贝列表：%1 个宝贝。";
inline constexpr const char* kLogListSaveFailed = "  宝贝列表保存失败：%1";
inline constexpr const char* kLogHistoryUnusable = "  复制记录无法使用，列表中不标出已复制的宝贝：%1";
// Belongs to the "否" answer of the stop question: no package is written and the list keeps its
// items, so the run can be started again.
inline constexpr const char* kLogStoppedNothingWritten =
    "  采集已停止（选择了“否”）：没有生成数据包，列表中的宝贝都保留，可以再次生成数据包。";
inline constexpr const char* kLogRangeDeclined = "  没有选择页码范围，本次没有添加宝贝。";
inline constexpr const char* kLogRecovered = "  已为上次没有正常结束的采集生成数据包：%1 个宝贝，数据包保存在：%2";
inline constexpr const char* kLogRecoveredRemoved = "  这 %1 个宝贝已从列表中删除，并记入复制记录。";
inline constexpr const char* kLogRecoverFailed = "  上次没有正常结束的采集，数据包生成失败：%1（记录文件：%2）";

// Credentials: what is missing and where to set it.
inline constexpr const char* kCredentialNoSource =
    "还没有设置接口凭据来源，不能生成数据包。\n请在“下载配置”页的“接口凭据来源”中填写凭据文件或地址"
    "（文件中每行一个凭据：app key 与 app secret，用空格隔开），点“保存配置”后再试。";
inline constexpr const char* kCredentialUnreadable =
    "接口凭据来源读取失败：%1（%2）\n请在“下载配置”页检查“接口凭据来源”，点“保存配置”后再试。";
// Quotes the page as kToolbarCaptions[3] and the field as kCredentialCaption without its colon.
// The least number of credentials, two, is fixed in the wording.
inline constexpr const char* kCredentialTooFew =
    "接口凭据来源（%1）中可用的凭据少于两个，不能生成数据包。\n"
    "请在“下载配置”页的“接口凭据来源”所指的文件或地址中补足凭据后再试。";
inline constexpr const char* kCredentialsReady = "接口凭据已载入（%1），可以生成数据包。";
inline constexpr const char* kCredentialSourceSaveFailed = "接口凭据来源保存失败：%1";

// Splash window steps.
inline constexpr const char* kSplashConnecting = "正在连接服务器--";
inline constexpr const char* kSplashLoading = "正在加载预定信息--";

// Stop question.
inline constexpr const char* kStopTitle = "是否将已完成的宝贝生成数据包！";
// Spells out the three answers: "是" stops and packs the finished items, "否" stops without a
// package, and cancel lets the run go on. Other texts quote "是" and "否", so the button words
// matter beyond this box.
inline constexpr const char* kStopText =
    "点< 是 >---中止并将已完成的宝贝生成数据包！\r\n\r\n点< 否 >---直接中止！\r\n\r\n点<取消>---不中止返回继续处理！";

// Completion window.
inline constexpr const char* kCompletionTitle = "复制完成！";
inline constexpr const char* kCompletionDone = "复制已经完成：";
// A run stopped with "是": the heading says so.
inline constexpr const char* kCompletionStoppedTitle = "复制已停止！";
inline constexpr const char* kCompletionStopped = "复制已被停止，已完成的宝贝已生成数据包：";
// Items a stop caught under way: not failures of their own.
inline constexpr const char* kCompletionCutOff = "停止时尚未完成： ";
// Ends in a blank because CompletionWindow appends the number directly, giving "下载总数： 12" for 12
// items. The other count captions of this window are built the same way and have no %1.
inline constexpr const char* kCompletionTotal = "下载总数： ";
inline constexpr const char* kCompletionSuccess = "成功下载： ";
inline constexpr const char* kCompletionFailed = "下载失败： ";
inline constexpr const char* kCompletionWhy = "点击查看为什么会失败！";
// Items a stopped run never reached, and the failed items with their causes.
inline constexpr const char* kCompletionNotStarted = "未开始： ";
// Items the seller's rules left out on purpose: neither done nor failed.
inline constexpr const char* kCompletionSkipped = "按铺货规则跳过： ";
// Its label appears only for a count other than 0, and the tool tip then lists the skipped items.
inline constexpr const char* kCompletionFailuresHeading = "没有生成数据的宝贝（宝贝ID 标题：步骤：原因）：";
inline constexpr const char* kCompletionFailureHelp = "查看失败原因的说明";
inline constexpr const char* kCompletionOpenFolder = "打开生成数据包的文件夹";
inline constexpr const char* kCompletionUploadHelp = "查看上传教程及解决上传中的问题";

// Multi-address window.
inline constexpr const char* kMultiTitle = "请按照提示输入";
inline constexpr const char* kMultiHint =
    "请输入宝贝连接,每行一个，必须要加http://\n如：http://item.taobao.com/item.htm?id=520000000001";
inline constexpr const char* kMultiSave = "确定保存";
inline constexpr const char* kMultiCancel = "取消退出";

// Page-range dialog.
inline constexpr const char* kRangeFrom = "从";
inline constexpr const char* kRangeTo = "至";
inline constexpr const char* kRangeOk = "确定";
inline constexpr const char* kRangeCancel = "取消";
// The 35 pages stand as plain text here and in kRangePageCount; a different limit means editing
// both.
inline constexpr const char* kRangeDesignError = "间隔超过35页！请修改！";
inline constexpr const char* kRangePageCount = "共 %1 页，每次建议不超过35页。";

// Login window.
inline constexpr const char* kLoginTitle = "浏览器（在不能列出宝贝或属性不完整的情况下，登陆一下淘宝即可解决）";
inline constexpr const char* kLoginNote =
    "1.请勿担心安全问题，本页面是淘宝官网网页！\r\n2.如果担心安全问题，建议使用小号或子账号登陆。\r\n3.登陆成功后，关闭该窗口即可！";
// A build without a browser engine opens no login window: where one would
// be asked for, this is said instead, and a run that needs the login is
// refused with it.
inline constexpr const char* kLoginUnavailable = "本版本暂不支持内置登录窗口";
// Quotes the start of kOption7 so that the user can find the check box to clear. Reword both
// together.
inline constexpr const char* kLoginRunRefused =
    "本版本暂不支持内置登录窗口，勾选“采用最新淘宝属性匹配”的采集需要先登录，请取消该选项后再开始。";

// Settings page.
inline constexpr const char* kGroupPictures = "图片选项";
inline constexpr const char* kGroupLinks = "去超链接";
inline constexpr const char* kGroupSpecial = "特殊选项";
inline constexpr const char* kGroupOutput = "生成选项";
// The bracket opened here is closed by the end of kFailureHint, so the captions between them read
// as one phrase. Changing one end alone leaves the bracket unbalanced.
inline constexpr const char* kDownloadPictures = "下载描述图片(";
inline constexpr const char* kFailureCaption = "描述图片下载失败处理方式：";
// The three choices are told apart by position: 0 leaves the picture as it is, 1 deletes it, 2
// downloads again and deletes it if that fails too.
inline constexpr const char* kFailureItems[3] = {"保持不变", "删除图片", "重新下载 仍失败删除"};
inline constexpr const char* kFailureHint = "建议选择带删除的选项）";
inline constexpr const char* kLinkKeep = "不处理描述中的超链接";
inline constexpr const char* kLinkRemove = "自动去除描述中超链接";
inline constexpr const char* kLinkReplace = "将描述中超链接替换为：";
inline constexpr const char* kOption1 = "自定义销售属性名超16字符之外的去掉（默认不勾选，适用天猫宝贝上传到淘宝的情况）";
inline constexpr const char* kOption2 = "去除销售属性（默认不勾选，适用于天猫部分化妆品采集上传到C店的情况）";
inline constexpr const char* kOption3 = "去除销售属性别名（默认不勾选，适用于天猫部分汽车用品采集上传到C店的情况）";
inline constexpr const char* kOption4 = "去除促销表格（默认不勾选，有时会将本来需要的内容去掉，请注意）";
inline constexpr const char* kOption5 = "天猫自定义销售属性自动转标准属性（默认不勾选，适用天猫宝贝有自定义属性时复制上传到C店情况）";
// The numbering passes from 5 to 7, so code that walks the options cannot count straight through
// the names.
inline constexpr const char* kOption7 = "采用最新淘宝属性匹配（默认不勾选，出现属性不全时勾选，勾选后采集时会提示登陆淘宝）";
inline constexpr const char* kFormatTa4 = "生成淘宝助理4.X数据";
inline constexpr const char* kFormatTa5 = "生成淘宝助理5.X数据";
inline constexpr const char* kSaveSettings = "保存配置";

// Run progress bar: done of total, failures, time left.
inline constexpr const char* kProgressFormat = "%1/%2  失败：%3  剩余约 %4";
// Takes the same first three values as kProgressFormat but has no %4; a fourth arg() call would
// find no marker, and Qt would only print a warning.
inline constexpr const char* kProgressNoEstimate = "%1/%2  失败：%3";
inline constexpr const char* kProgressPaused = "已暂停  %1/%2  失败：%3";
inline constexpr const char* kProgressFinished = "已完成  %1/%2  失败：%3";
inline constexpr const char* kProgressStopped = "已停止  完成 %1/%2  失败：%3";
// Starts with two blanks to stand after another text. Its %1 is separate from the one in
// kProgressStopped, so fill each part before joining them.
inline constexpr const char* kProgressCutOff = "  停止时尚未完成：%1";

// Colour sliders.
inline constexpr const char* kSliderCaptions[3] = {"色调", "饱和度", "亮度"};
inline constexpr const char* kSlidersDefault = "恢复默认颜色";

// The log: back to its newest line (Ctrl+End does the same).
inline constexpr const char* kLogFollow = "回到最新";

// Settings page: the credential source.
inline constexpr const char* kGroupCredentials = "接口凭据";
inline constexpr const char* kCredentialCaption = "接口凭据来源：";
inline constexpr const char* kCredentialPlaceholder = "凭据文件（如 credentials.txt）或 http(s):// 地址";

// Settings page: the seller's rules.
inline constexpr const char* kGroupPriceRules = "价格规则";
inline constexpr const char* kPriceRulesOn = "启用价格规则：";
inline constexpr const char* kMarkupCaption = "加价";
// A plain percent sign, not a marker: arg() looks for a percent sign followed by a digit. The
// captions from here to kRoundingCaption read as one sentence around the input boxes, which is why
// the units end in a comma.
inline constexpr const char* kMarkupUnit = "%，";
inline constexpr const char* kAddCaption = "再加";
inline constexpr const char* kAddUnit = "元，";
inline constexpr const char* kRoundingCaption = "再向上取整到";
inline constexpr const char* kRoundingItems[4] = {"不取整", "整元", "x.90 元", "x.99 元"};
inline constexpr const char* kLowestCaption = "最低价";
inline constexpr const char* kLowestUnit = "元（0 为不限）";
// The price example: what the rules make of 100 yuan.
inline constexpr const char* kPricePreview = "例：原价 100.00 元 → %1 元";
inline constexpr const char* kGroupTitleRules = "标题规则";
inline constexpr const char* kTitleRulesOn = "启用标题规则（先按替换词表替换）：";
inline constexpr const char* kBannedCaption = "标题含禁用词时";
inline constexpr const char* kBannedRemove = "去掉禁用词";
inline constexpr const char* kBannedSkip = "跳过该宝贝";
// 60 bytes equal 30 Chinese characters because GBK stores each in two bytes; ASCII letters take
// one, so a mixed title may hold more than 30 characters.
inline constexpr const char* kTitleCap = "标题超过60字节（30个汉字）时截断";
inline constexpr const char* kEditWordLists = "编辑替换词和禁用词…";
inline constexpr const char* kGroupHistory = "复制记录";
inline constexpr const char* kSkipCaption = "以前复制过的宝贝：";
inline constexpr const char* kSkipNever = "照常采集";
inline constexpr const char* kSkipAlways = "一律跳过";
// Stands before the number of days and kSkipWithinUnit after it, so that a 30 reads "最近 30
// 天内复制过的跳过".
inline constexpr const char* kSkipWithin = "最近";
inline constexpr const char* kSkipWithinUnit = "天内复制过的跳过";
// Refusals of what the seller typed; nothing is saved.
inline constexpr const char* kBadMarkup = "加价的百分比要填 -99.99 到 1000 之间的数，最多两位小数，如 15 或 12.5。";
// Negative amounts are allowed here, as a discount, whereas kBadLowest offers 0 as its no-limit
// value. The bounds are plain text and must match the check that refuses the input.
inline constexpr const char* kBadAdd =
    "再加的金额要填以元为单位的数，最多两位小数，可以是负数（如 5 或 -2.5），绝对值不超过一亿元。";
inline constexpr const char* kBadLowest = "最低价要填以元为单位的数，最多两位小数（如 9.9），不超过一亿元；0 为不限。";
// Zero days is refused too: the choices without a number are kSkipNever and kSkipAlways.
inline constexpr const char* kBadDays = "跳过的天数要填 1 到 36500 之间的整数。";
inline constexpr const char* kSellerSaveFailed = "铺货规则保存失败：%1";

// The word-list window.
inline constexpr const char* kWordListsTitle = "标题替换词和禁用词";
inline constexpr const char* kReplacementsCaption = "替换词（每行一个：原词=新词，新词可以为空）";
inline constexpr const char* kBannedListCaption = "禁用词（每行一个，英文字母不分大小写）";
// Warns that blank lines and lines starting with # are lost on saving, since what gets written is
// the parsed entries and not the typed text.
inline constexpr const char* kWordListsHint =
    "每个表最多 2000 个词条，每个词最多 200 字节（100 个汉字）。空行和以 # 开头的说明行不是词条，保存时不保留。";
inline constexpr const char* kWordListsSave = "保存";
inline constexpr const char* kWordListsCancel = "取消";
inline constexpr const char* kWordListsSaved = "替换词和禁用词已经保存！";
inline constexpr const char* kWordListsUnreadable = "词表文件读不出，为免覆盖其中的内容，现在不能编辑：\n%1";
inline constexpr const char* kWordListsSaveFailed = "替换词和禁用词保存失败，文件没有改动：%1";
// %1 receives the faults joined by line feeds, one to a line. The window stays open afterwards, so
// the typed text is still there to correct.
inline constexpr const char* kWordListsRefused = "没有保存，请改正以下各行后再保存：\n%1";
inline constexpr const char* kListReplacements = "替换词";
inline constexpr const char* kListBanned = "禁用词";
// This and the following line messages take the list's caption as %1 and the line number as %2,
// for example "替换词第 3 行".
inline constexpr const char* kLineNoReplacement = "%1第 %2 行：不是“原词=新词”";
inline constexpr const char* kLineTooLong = "%1第 %2 行：词超过 200 字节（100 个汉字）";
// Says "from this line on", because checkList() stops at the first such line of a list instead of
// naming every later one.
inline constexpr const char* kLinePastLimit = "%1第 %2 行起：超过 2000 个词条";
// The line number counts from 1, and %3 is the first character of that line that does not survive
// the trip to GBK and back.
inline constexpr const char* kLineNotGbk = "%1第 %2 行：“%3”不能保存为中文（GBK）字符";
// Used for the typed text and again for the size with CR LF endings, which can be larger. The
// check compares with kLargestWordListFile, so the 256 KB written here has to follow that
// constant.
inline constexpr const char* kListTooLarge = "%1：超过 256 KB";
// Closes a shortened list of faults: with 15 faults, 12 are named and this line reports the other
// 3.
inline constexpr const char* kMoreLines = "……另有 %1 处";

}  // namespace lanshan::ui::texts
