/*
 * Builds the settings form in code and carries its values both ways between widgets and plain
 * option structs. The page's own controls go through model() and showModel() and announce changes
 * with changed(); the seller's boxes go through sellerOptions() and showSellerOptions() and reach
 * held_ only at a load or a successful save. loadOptions() fills the widgets, held_ and
 * savedSource_ from the store, and saveOptions() compares with and updates that same state, so a
 * load belongs before the first save. Typed amounts pass through boxAmount() as hundredths, both
 * for the live price preview and for the check at saving.
 */
#include "app/settings_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/settings_store.h"
#include "steps/seller_rules.h"
#include "text/text.h"
#include "ui/prompter.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"
#include "ui/word_lists_window.h"

namespace lanshan::app {

using ui::u8;
namespace texts = ui::texts;

namespace {

// A text box for an amount, as wide as its longest value needs.
QLineEdit* amountBox() {
  // Created without a parent: the box gets its owner once the row layout it is put in belongs to a
  // group box.
  auto* box = new QLineEdit;
  box->setMaxLength(16);
  box->setFixedWidth(64);
  box->setAlignment(Qt::AlignRight);
  return box;
}

// An empty amount box means no amount; anything else must be one the
// options file keeps as it is. Nothing, with the refusal and the box at
// fault, otherwise.
std::optional<std::int64_t> boxAmount(QLineEdit* box, bool negative, std::int64_t lowest, std::int64_t highest,
                                      const char* message, QString& refusal, QLineEdit** badBox) {
  const Text text = trim(ui::fromQ(box->text()));
  // An empty box becomes 0 but still has to meet the bounds: the lowest price, which may be 0,
  // accepts it, while the days box, whose lowest value is 100, refuses it.
  const std::optional<std::int64_t> value = text.empty() ? 0 : parseHundredths(text, negative);
  if (value && *value >= lowest && *value <= highest) return value;
  // The outputs are written on failure only. Callers return at the first refusal, so the message
  // and the box always belong together.
  refusal = u8(message);
  if (badBox != nullptr) *badBox = box;
  return std::nullopt;
}

}  // namespace

// Creates the controls first and connects them to changed() last, so filling the combo boxes here
// announces nothing. The widgets are made without a parent and are owned through the layouts that
// take them in.
SettingsPage::SettingsPage(SettingsStore& store, ui::Prompter& prompter, QWidget* parent)
    : QWidget(parent), store_(store), prompter_(prompter) {
  // The groups scroll when the window is lower than they are.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget;
  scroll->setWidget(content);
  outer->addWidget(scroll);
  auto* layout = new QVBoxLayout(content);
  layout->setSpacing(4);

  auto* pictures = new QGroupBox(u8(texts::kGroupPictures));
  auto* picturesRow = new QHBoxLayout(pictures);
  c_.download = new QCheckBox(u8(texts::kDownloadPictures));
  c_.failure = new QComboBox;
  for (const char* item : texts::kFailureItems) c_.failure->addItem(u8(item));
  // No item until the options say which: a value the page does not know
  // then leaves it empty, and saving asks for a choice instead of taking
  // the first item.
  c_.failure->setCurrentIndex(-1);
  picturesRow->addWidget(c_.download);
  picturesRow->addWidget(new QLabel(u8(texts::kFailureCaption)));
  picturesRow->addWidget(c_.failure);
  picturesRow->addWidget(new QLabel(u8(texts::kFailureHint)));
  picturesRow->addStretch(1);
  layout->addWidget(pictures);

  auto* links = new QGroupBox(u8(texts::kGroupLinks));
  auto* linksRow = new QHBoxLayout(links);
  c_.linkKeep = new QRadioButton(u8(texts::kLinkKeep));
  c_.linkRemove = new QRadioButton(u8(texts::kLinkRemove));
  c_.linkReplace = new QRadioButton(u8(texts::kLinkReplace));
  c_.linkBox = new QLineEdit;
  // showModel() reaches this group through button->group() to clear all three choices. Without it
  // the buttons would be exclusive only by sharing a parent, and a checked one could not be
  // unchecked.
  auto* linkGroup = new QButtonGroup(this);
  for (QRadioButton* b : {c_.linkKeep, c_.linkRemove, c_.linkReplace}) {
    linkGroup->addButton(b);
    linksRow->addWidget(b);
  }
  linksRow->addWidget(c_.linkBox, 1);
  layout->addWidget(links);

  auto* special = new QGroupBox(u8(texts::kGroupSpecial));
  auto* specialColumn = new QVBoxLayout(special);
  specialColumn->setSpacing(2);
  c_.option1 = new QCheckBox(u8(texts::kOption1));
  c_.option2 = new QCheckBox(u8(texts::kOption2));
  c_.option3 = new QCheckBox(u8(texts::kOption3));
  c_.option4 = new QCheckBox(u8(texts::kOption4));
  c_.option5 = new QCheckBox(u8(texts::kOption5));
  c_.option7 = new QCheckBox(u8(texts::kOption7));
  // This list sets only the order on screen, which starts with 5 and 4. The connections, model()
  // and showModel() go by field, so reordering here does not change what a box means.
  for (QCheckBox* box : {c_.option5, c_.option4, c_.option1, c_.option2, c_.option3, c_.option7}) {
    specialColumn->addWidget(box);
  }
  layout->addWidget(special);

  auto* output = new QGroupBox(u8(texts::kGroupOutput));
  auto* outputRow = new QHBoxLayout(output);
  // These two have no button group: Qt keeps radio buttons with the same parent exclusive, and the
  // group box becomes the parent of both. model() reads ta4 alone, so a third format would need
  // more than another button.
  c_.ta4 = new QRadioButton(u8(texts::kFormatTa4));
  c_.ta5 = new QRadioButton(u8(texts::kFormatTa5));
  outputRow->addWidget(c_.ta4);
  outputRow->addWidget(c_.ta5);
  outputRow->addStretch(1);
  layout->addWidget(output);
  layout->addWidget(buildSellerGroups());

  auto* credentials = new QGroupBox(u8(texts::kGroupCredentials));
  auto* credentialsColumn = new QVBoxLayout(credentials);
  auto* credentialsRow = new QHBoxLayout;
  credentialsColumn->addLayout(credentialsRow);
  c_.credentialSource = new QLineEdit;
  c_.credentialSource->setMaxLength(1024);
  c_.credentialSource->setPlaceholderText(u8(texts::kCredentialPlaceholder));
  credentialsRow->addWidget(new QLabel(u8(texts::kCredentialCaption)));
  credentialsRow->addWidget(c_.credentialSource, 1);
  c_.save = new QPushButton(u8(texts::kSaveSettings));
  credentialsRow->addWidget(c_.save);
  c_.credentialState = new QLabel;
  c_.credentialState->setWordWrap(true);
  c_.credentialState->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Hidden until showCredentialState() has something to say, so the row takes no space before
  // that.
  c_.credentialState->setVisible(false);
  credentialsColumn->addWidget(c_.credentialState);
  layout->addWidget(credentials);
  layout->addStretch(1);

  connect(c_.save, &QPushButton::clicked, this, &SettingsPage::saveOptions);
  // Only the controls that model() reads are connected to changed(). The seller's boxes and the
  // credential source are left out, since they take effect by being saved and not by being edited.
  for (QCheckBox* box : {c_.download, c_.option1, c_.option2, c_.option3, c_.option4, c_.option5, c_.option7}) {
    connect(box, &QCheckBox::toggled, this, &SettingsPage::changed);
  }
  for (QRadioButton* b : {c_.linkKeep, c_.linkRemove, c_.linkReplace, c_.ta4, c_.ta5}) {
    connect(b, &QRadioButton::toggled, this, &SettingsPage::changed);
  }
  connect(c_.linkBox, &QLineEdit::textChanged, this, &SettingsPage::changed);
  connect(c_.failure, &QComboBox::currentIndexChanged, this, &SettingsPage::changed);
}

// Makes the price, title and history groups and returns them in one widget for the constructor to
// place. It assigns the seller's fields of c_, so nothing may call sellerOptions(),
// showSellerOptions() or showPricePreview() before it has got that far.
QWidget* SettingsPage::buildSellerGroups() {
  auto* groups = new QWidget;
  auto* layout = new QVBoxLayout(groups);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  const auto label = [](const char* text) { return new QLabel(u8(text)); };

  auto* price = new QGroupBox(u8(texts::kGroupPriceRules));
  auto* priceColumn = new QVBoxLayout(price);
  priceColumn->setSpacing(2);
  auto* priceRow = new QHBoxLayout;
  c_.priceRules = new QCheckBox(u8(texts::kPriceRulesOn));
  c_.markup = amountBox();
  c_.add = amountBox();
  c_.rounding = new QComboBox;
  // The order of these items must match kRoundings in priceRules() and the index chosen in
  // showSellerOptions(), because only the index is carried between them.
  for (const char* item : texts::kRoundingItems) c_.rounding->addItem(u8(item));
  c_.lowest = amountBox();
  priceRow->addWidget(c_.priceRules);
  priceRow->addWidget(label(texts::kMarkupCaption));
  priceRow->addWidget(c_.markup);
  priceRow->addWidget(label(texts::kMarkupUnit));
  priceRow->addWidget(label(texts::kAddCaption));
  priceRow->addWidget(c_.add);
  priceRow->addWidget(label(texts::kAddUnit));
  priceRow->addWidget(label(texts::kRoundingCaption));
  priceRow->addWidget(c_.rounding);
  priceRow->addStretch(1);
  priceColumn->addLayout(priceRow);
  auto* lowestRow = new QHBoxLayout;
  lowestRow->addWidget(label(texts::kLowestCaption));
  lowestRow->addWidget(c_.lowest);
  lowestRow->addWidget(label(texts::kLowestUnit));
  lowestRow->addSpacing(24);
  c_.pricePreview = new QLabel;
  c_.pricePreview->setStyleSheet(QStringLiteral("color: #555;"));
  lowestRow->addWidget(c_.pricePreview);
  lowestRow->addStretch(1);
  priceColumn->addLayout(lowestRow);
  layout->addWidget(price);

  auto* title = new QGroupBox(u8(texts::kGroupTitleRules));
  auto* titleColumn = new QVBoxLayout(title);
  titleColumn->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  auto* capRow = new QHBoxLayout;
  c_.titleRules = new QCheckBox(u8(texts::kTitleRulesOn));
  c_.bannedRemove = new QRadioButton(u8(texts::kBannedRemove));
  c_.bannedSkip = new QRadioButton(u8(texts::kBannedSkip));
  // The two buttons form a group of their own, so that one of them stays checked once
  // showSellerOptions() has set a choice.
  auto* bannedGroup = new QButtonGroup(this);
  bannedGroup->addButton(c_.bannedRemove);
  bannedGroup->addButton(c_.bannedSkip);
  c_.titleCap = new QCheckBox(u8(texts::kTitleCap));
  c_.editWordLists = new QPushButton(u8(texts::kEditWordLists));
  titleRow->addWidget(c_.titleRules);
  titleRow->addWidget(label(texts::kBannedCaption));
  titleRow->addWidget(c_.bannedRemove);
  titleRow->addWidget(c_.bannedSkip);
  titleRow->addStretch(1);
  capRow->addWidget(c_.titleCap);
  capRow->addSpacing(24);
  capRow->addWidget(c_.editWordLists);
  capRow->addStretch(1);
  titleColumn->addLayout(titleRow);
  titleColumn->addLayout(capRow);
  layout->addWidget(title);

  auto* history = new QGroupBox(u8(texts::kGroupHistory));
  auto* historyRow = new QHBoxLayout(history);
  c_.skipNever = new QRadioButton(u8(texts::kSkipNever));
  c_.skipAlways = new QRadioButton(u8(texts::kSkipAlways));
  c_.skipWithin = new QRadioButton(u8(texts::kSkipWithin));
  auto* skipGroup = new QButtonGroup(this);
  for (QRadioButton* b : {c_.skipNever, c_.skipAlways, c_.skipWithin}) skipGroup->addButton(b);
  // The days box shares the amount box's limits and is read through boxAmount() too, so its value
  // arrives in hundredths of a day and sellerOptions() divides it by 100.
  c_.skipDays = amountBox();
  c_.skipDays->setFixedWidth(52);
  historyRow->addWidget(label(texts::kSkipCaption));
  historyRow->addWidget(c_.skipNever);
  historyRow->addWidget(c_.skipAlways);
  historyRow->addWidget(c_.skipWithin);
  historyRow->addWidget(c_.skipDays);
  historyRow->addWidget(label(texts::kSkipWithinUnit));
  historyRow->addStretch(1);
  layout->addWidget(history);

  // Connected after pricePreview exists, because the slot writes to that label on every edit.
  for (QLineEdit* box : {c_.markup, c_.add, c_.lowest}) {
    connect(box, &QLineEdit::textChanged, this, &SettingsPage::showPricePreview);
  }
  connect(c_.rounding, &QComboBox::currentIndexChanged, this, &SettingsPage::showPricePreview);
  connect(c_.priceRules, &QCheckBox::toggled, this, &SettingsPage::showPricePreview);
  connect(c_.editWordLists, &QPushButton::clicked, this, &SettingsPage::openWordLists);
  // Puts the default rules into the boxes, so that the form is valid before loadOptions() runs. It
  // must stay behind the creation of all three groups, since it writes to controls in each of
  // them.
  showSellerOptions(SellerOptions{});
  return groups;
}

// Reads the boxes in the order markup, amount to add, lowest price, and stops at the first one
// refused. The boxes are checked even when the rules are switched off, so a bad amount blocks
// saving either way.
std::optional<PriceRules> SettingsPage::priceRules(QString& refusal, QLineEdit** badBox) const {
  PriceRules price;
  price.enabled = c_.priceRules->isChecked();
  const auto markup =
      boxAmount(c_.markup, true, kLowestMarkupHundredths, kHighestMarkupHundredths, texts::kBadMarkup, refusal, badBox);
  if (!markup) return std::nullopt;
  // Negative amounts are allowed, so the rule can also take a fixed sum off: -5 yuan is -500 fen.
  // The lowest price below passes false instead and starts at 0.
  const auto add = boxAmount(c_.add, true, -kLargestPriceFen, kLargestPriceFen, texts::kBadAdd, refusal, badBox);
  if (!add) return std::nullopt;
  const auto lowest = boxAmount(c_.lowest, false, 0, kLargestPriceFen, texts::kBadLowest, refusal, badBox);
  if (!lowest) return std::nullopt;
  price.markupHundredths = *markup;
  price.addFen = *add;
  price.lowestFen = *lowest;
  constexpr PriceRounding kRoundings[] = {PriceRounding::None, PriceRounding::WholeYuan, PriceRounding::Ninety,
                                          PriceRounding::NinetyNine};
  // With no item chosen the index is -1; the clamp turns it into 0, which is no rounding, and
  // keeps the lookup inside the four entries.
  price.rounding = kRoundings[std::clamp(c_.rounding->currentIndex(), 0, 3)];
  return price;
}

// Builds the options from the widgets alone and changes no member, so a refusal leaves held_ as it
// was. The days are checked whichever skip choice is set, so an empty days box is refused even
// under "never".
std::optional<SellerOptions> SettingsPage::sellerOptions(QString& refusal, QLineEdit** badBox) const {
  SellerOptions options;
  const std::optional<PriceRules> price = priceRules(refusal, badBox);
  if (!price) return std::nullopt;
  options.price = *price;

  options.title.enabled = c_.titleRules->isChecked();
  // The skip button alone decides; with neither button checked the result is Remove.
  options.title.banned = c_.bannedSkip->isChecked() ? BannedWordAction::SkipItem : BannedWordAction::Remove;
  options.title.capLength = c_.titleCap->isChecked();

  options.history.skip = c_.skipAlways->isChecked()   ? CopiedItemSkip::Always
                         : c_.skipWithin->isChecked() ? CopiedItemSkip::WithinDays
                                                      : CopiedItemSkip::Never;
  // Whole days only, as the options file keeps them.
  const auto days =
      boxAmount(c_.skipDays, false, 100, std::int64_t{kLongestSkipDays} * 100, texts::kBadDays, refusal, badBox);
  // Two cases end here: boxAmount() refused the text, or the amount has a fraction. 7 arrives as
  // 700 and gives 7 days, while 2.5 arrives as 250, leaves a remainder of 50 and is refused. For
  // the fraction boxAmount() has reported nothing, so the message and the box are set here.
  if (!days || *days % 100 != 0) {
    refusal = u8(texts::kBadDays);
    if (badBox != nullptr) *badBox = c_.skipDays;
    return std::nullopt;
  }
  options.history.days = static_cast<int>(*days / 100);
  return options;
}

// The counterpart of sellerOptions(): what it shows can be read back from the same widgets. It
// does not touch held_; the callers keep the two in step.
void SettingsPage::showSellerOptions(const SellerOptions& options) {
  const PriceRules& price = options.price;
  c_.priceRules->setChecked(price.enabled);
  c_.markup->setText(ui::toQ(hundredthsText(price.markupHundredths)));
  c_.add->setText(ui::toQ(hundredthsText(price.addFen)));
  // The numbers are positions in kRoundings of priceRules(): Ninety selects 2, and kRoundings[2]
  // is Ninety again. A value not named here falls back to 0.
  c_.rounding->setCurrentIndex(price.rounding == PriceRounding::WholeYuan    ? 1
                               : price.rounding == PriceRounding::Ninety     ? 2
                               : price.rounding == PriceRounding::NinetyNine ? 3
                                                                             : 0);
  c_.lowest->setText(ui::toQ(hundredthsText(price.lowestFen)));
  c_.titleRules->setChecked(options.title.enabled);
  c_.bannedRemove->setChecked(options.title.banned == BannedWordAction::Remove);
  c_.bannedSkip->setChecked(options.title.banned == BannedWordAction::SkipItem);
  c_.titleCap->setChecked(options.title.capLength);
  // Qt ignores unchecking the checked button of an exclusive group, so going from Never to
  // WithinDays works through the last call: checking skipWithin releases skipNever. This relies on
  // exactly one of the three conditions being true.
  c_.skipNever->setChecked(options.history.skip == CopiedItemSkip::Never);
  c_.skipAlways->setChecked(options.history.skip == CopiedItemSkip::Always);
  c_.skipWithin->setChecked(options.history.skip == CopiedItemSkip::WithinDays);
  c_.skipDays->setText(QString::number(options.history.days));
  // The setters signal only when a value really changes, so the preview is asked for once more
  // here; it then also matches the boxes when the options were equal to what they already held.
  showPricePreview();
}

// Runs on each edit of a price control, also while an amount is half typed. An amount that is
// refused then just empties the label, and the refusal text is dropped.
void SettingsPage::showPricePreview() {
  QString refusal;
  const std::optional<PriceRules> price = priceRules(refusal, nullptr);
  if (!price) {
    c_.pricePreview->clear();
    return;
  }
  // What the rules make of a price of 100 yuan, so a seller sees the order
  // they apply in before a run.
  PriceRules rules = *price;
  // Only the copy is switched on, so the example shows what the rules would do even while their
  // box is unchecked. The argument 10000 below is 100 yuan in fen.
  rules.enabled = true;
  c_.pricePreview->setText(u8(texts::kPricePreview).arg(ui::toQ(hundredthsText(applyPriceRules(10000, rules)))));
  c_.pricePreview->setEnabled(price->enabled);
}

// Saving writes both lists together, so the editor does not open when either could not be read;
// otherwise a save could replace the unread file with an empty list.
void SettingsPage::openWordLists() {
  const SettingsStore::WordListTexts lists = store_.wordListTexts();
  if (!lists.error.empty()) {
    prompter_.message(u8(texts::kInfoTitle), u8(texts::kWordListsUnreadable).arg(QString::fromStdString(lists.error)));
    return;
  }
  auto* window = new ui::WordListsWindow(
      lists.replacements, lists.banned, [this](const WordLists& saved) { return store_.saveWordLists(saved); },
      prompter_, this);
  // The window deletes itself when closed, so the pointer must not be kept. Its save callback uses
  // this page's store_, which is why the page is its parent.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->open();
}

// Covers the page's own controls only. The seller's rules come from sellerOptions(), and
// saveOptions() reads the credential source from its box.
SettingsModel SettingsPage::model() const {
  SettingsModel m;
  m.downloadChecked = c_.download->isChecked();
  // The model counts items from 1: the third item has index 2 and is stored as 3.
  m.failureItem = c_.failure->currentIndex() + 1;  // -1 (no item) gives 0
  m.hyperlinkMode = c_.linkKeep->isChecked()      ? HyperlinkMode::Keep
                    : c_.linkRemove->isChecked()  ? HyperlinkMode::Remove
                    : c_.linkReplace->isChecked() ? HyperlinkMode::Replace
                                                  : HyperlinkMode::None;
  m.linkBox = ui::fromQ(c_.linkBox->text());
  m.zly = c_.option1->isChecked();
  m.xsby = c_.option2->isChecked();
  m.bmby = c_.option3->isChecked();
  m.qccx = c_.option4->isChecked();
  m.zdyzbb = c_.option5->isChecked();
  m.sssx = c_.option7->isChecked();
  m.ta4Checked = c_.ta4->isChecked();
  return m;
}

void SettingsPage::showModel(const SettingsModel& m) {
  c_.download->setChecked(m.downloadChecked);
  // A value outside 1 to 3 leaves the current item alone. At the first load that is no item; at a
  // later one it is whatever was chosen before.
  if (m.failureItem >= 1 && m.failureItem <= 3) c_.failure->setCurrentIndex(m.failureItem - 1);
  // "None" checks no radio button: the group must let go of its choice.
  const auto setRadio = [](QRadioButton* button, bool on) {
    // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted for
    // the change and restored at once. The three calls below set each button outright, so at most
    // one ends up checked.
    if (button->group()) button->group()->setExclusive(false);
    button->setChecked(on);
    if (button->group()) button->group()->setExclusive(true);
  };
  setRadio(c_.linkKeep, m.hyperlinkMode == HyperlinkMode::Keep);
  setRadio(c_.linkRemove, m.hyperlinkMode == HyperlinkMode::Remove);
  setRadio(c_.linkReplace, m.hyperlinkMode == HyperlinkMode::Replace);
  c_.linkBox->setText(ui::toQ(m.linkBox));
  c_.option1->setChecked(m.zly);
  c_.option2->setChecked(m.xsby);
  c_.option3->setChecked(m.bmby);
  c_.option4->setChecked(m.qccx);
  c_.option5->setChecked(m.zdyzbb);
  c_.option7->setChecked(m.sssx);
  c_.ta4->setChecked(m.ta4Checked);
  c_.ta5->setChecked(!m.ta4Checked);
}

// Replaces everything shown and held with the store's values, so unsaved edits are lost.
void SettingsPage::loadOptions() {
  const LoadedOptions loaded = store_.load();
  optionsUnreadable_ = loaded.unreadable;
  showModel(loaded.page);
  held_ = loaded.held;
  // The seller's rules come from a call of their own and replace whatever loaded.held carries in
  // that field.
  held_.seller = store_.sellerOptions();
  showSellerOptions(held_.seller);
  // Kept as the baseline by which saveOptions() tells whether the credential source has changed.
  savedSource_ = store_.credentialSource();
  c_.credentialSource->setText(ui::toQ(savedSource_));
  // showModel() has already sent changed() for single controls, at a time when held_ still had its
  // old values. This last signal reaches the receivers when all is in place, and it is sent even
  // if no control changed.
  emit changed();
}

// Goes through check, page settings, seller's rules and credential source in that order, and ends
// in at most one message. The stages after the check can fail separately, so one click may save
// one part and refuse another.
void SettingsPage::saveOptions() {
  // What the seller typed is checked before anything is written.
  QString sellerRefusal;
  QLineEdit* badBox = nullptr;
  const std::optional<SellerOptions> seller = sellerOptions(sellerRefusal, &badBox);
  if (!seller) {
    prompter_.message(u8(texts::kInfoTitle), sellerRefusal);
    if (badBox != nullptr) {
      badBox->setFocus();
      badBox->selectAll();
    }
    return;
  }
  // held_ is passed by reference and may be changed by the store, even when the save stops
  // partway.
  const SaveResult result = store_.save(model(), held_);
  // Like the keys before it, the seller's section is not written after a
  // refusal of the page's own settings.
  std::string sellerError;
  if (result.saved) {
    sellerError = store_.saveSellerOptions(*seller);
    if (sellerError.empty()) {
      // Cleared only after the page's settings and the seller's rules were both written, for only
      // then are the rules in the file known again.
      optionsUnreadable_.clear();
      held_.seller = *seller;
      // Shows the rules again from their saved values, so a box left empty now displays the zero
      // it was saved as.
      showSellerOptions(*seller);
    }
  }
  // The credential source is a file of its own: it is saved whatever the
  // options file answered.
  const Text source = trim(ui::fromQ(c_.credentialSource->text()));
  // The box text is compared after trimming, so added spaces alone do not count as a new source.
  // savedSource_ moves on only after a successful write, and a failed one is therefore tried again
  // at the next click.
  const bool sourceChanged = source != savedSource_;
  std::string refusal;
  if (sourceChanged) refusal = store_.saveCredentialSource(source);
  QString title;
  QString message;
  // A single message is chosen: a failed credential write comes first, then a failed write of the
  // seller's rules, then the store's own answer.
  if (!refusal.empty()) {
    title = u8(texts::kNoticeTitle);
    message = u8(texts::kCredentialSourceSaveFailed).arg(QString::fromStdString(refusal));
  } else if (!sellerError.empty()) {
    title = u8(texts::kInfoTitle);
    message = u8(texts::kSellerSaveFailed).arg(QString::fromStdString(sellerError));
  } else if (!result.message.empty()) {
    title = ui::toQ(result.title);
    message = ui::toQ(result.message);
  }
  if (sourceChanged && refusal.empty()) {
    // "已经保存！" alone would hide a source that cannot be read: the
    // answer waits until the new source has been tried.
    savedSource_ = source;
    // The title and message go along with the signal and are not shown here. They may carry a
    // failure of the seller's rules and may also be empty.
    emit credentialSourceSaved(title, message);
  } else if (!message.isEmpty()) {
    prompter_.message(title, message);
  }
}

// Two empty strings hide the line. If both are given, the problem wins and the place is not shown.
void SettingsPage::showCredentialState(const QString& problem, const QString& place) {
  if (problem.isEmpty() && place.isEmpty()) {
    c_.credentialState->setVisible(false);
    return;
  }
  c_.credentialState->setText(problem.isEmpty() ? u8(texts::kCredentialsReady).arg(place) : problem);
  c_.credentialState->setStyleSheet(problem.isEmpty() ? QStringLiteral("color: #1f7a3a;")
                                                      : QStringLiteral("color: #c00000;"));
  c_.credentialState->setVisible(true);
}

}  // namespace lanshan::app
