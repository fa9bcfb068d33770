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
#include <QVBoxLayout>

#include "app/settings_store.h"
#include "text/text.h"
#include "ui/prompter.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace lanshan::app {

using ui::u8;
namespace texts = ui::texts;

SettingsPage::SettingsPage(SettingsStore& store, ui::Prompter& prompter, QWidget* parent)
    : QWidget(parent), store_(store), prompter_(prompter) {
  auto* layout = new QVBoxLayout(this);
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
  for (QCheckBox* box : {c_.option5, c_.option4, c_.option1, c_.option2, c_.option3, c_.option7}) {
    specialColumn->addWidget(box);
  }
  layout->addWidget(special);

  auto* output = new QGroupBox(u8(texts::kGroupOutput));
  auto* outputRow = new QHBoxLayout(output);
  c_.ta4 = new QRadioButton(u8(texts::kFormatTa4));
  c_.ta5 = new QRadioButton(u8(texts::kFormatTa5));
  outputRow->addWidget(c_.ta4);
  outputRow->addWidget(c_.ta5);
  outputRow->addStretch(1);
  layout->addWidget(output);

  auto* credentials = new QGroupBox(u8(texts::kGroupCredentials));
  auto* credentialsRow = new QHBoxLayout(credentials);
  c_.credentialSource = new QLineEdit;
  c_.credentialSource->setMaxLength(1024);
  c_.credentialSource->setPlaceholderText(u8(texts::kCredentialPlaceholder));
  credentialsRow->addWidget(new QLabel(u8(texts::kCredentialCaption)));
  credentialsRow->addWidget(c_.credentialSource, 1);
  c_.save = new QPushButton(u8(texts::kSaveSettings));
  credentialsRow->addWidget(c_.save);
  layout->addWidget(credentials);
  layout->addStretch(1);

  connect(c_.save, &QPushButton::clicked, this, &SettingsPage::saveOptions);
  for (QCheckBox* box : {c_.download, c_.option1, c_.option2, c_.option3, c_.option4, c_.option5, c_.option7}) {
    connect(box, &QCheckBox::toggled, this, &SettingsPage::changed);
  }
  for (QRadioButton* b : {c_.linkKeep, c_.linkRemove, c_.linkReplace, c_.ta4, c_.ta5}) {
    connect(b, &QRadioButton::toggled, this, &SettingsPage::changed);
  }
  connect(c_.linkBox, &QLineEdit::textChanged, this, &SettingsPage::changed);
  connect(c_.failure, &QComboBox::currentIndexChanged, this, &SettingsPage::changed);
}

SettingsModel SettingsPage::model() const {
  SettingsModel m;
  m.downloadChecked = c_.download->isChecked();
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
  if (m.failureItem >= 1 && m.failureItem <= 3) c_.failure->setCurrentIndex(m.failureItem - 1);
  // "None" checks no radio button: the group must let go of its choice.
  const auto setRadio = [](QRadioButton* button, bool on) {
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

void SettingsPage::loadOptions() {
  const LoadedOptions loaded = store_.load();
  showModel(loaded.page);
  held_ = loaded.held;
  savedSource_ = store_.credentialSource();
  c_.credentialSource->setText(ui::toQ(savedSource_));
  emit changed();
}

void SettingsPage::saveOptions() {
  const SaveResult result = store_.save(model(), held_);
  // The credential source is a file of its own: it is saved whatever the
  // options file answered.
  const Text source = trim(ui::fromQ(c_.credentialSource->text()));
  const bool sourceChanged = source != savedSource_;
  std::string refusal;
  if (sourceChanged) refusal = store_.saveCredentialSource(source);
  if (!refusal.empty()) {
    prompter_.message(u8(texts::kNoticeTitle),
                      u8(texts::kCredentialSourceSaveFailed).arg(QString::fromStdString(refusal)));
  } else if (!result.message.empty()) {
    prompter_.message(ui::toQ(result.title), ui::toQ(result.message));
  }
  if (sourceChanged && refusal.empty()) {
    savedSource_ = source;
    emit credentialSourceSaved();
  }
}

}  // namespace lanshan::app
