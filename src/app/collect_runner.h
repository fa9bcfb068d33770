#pragma once
// "添加到列表" off the window thread. One listing or single-item add runs at
// a time on a worker; rows reach the window through the list's observer,
// log lines through the window's LogSink, the page-range question through
// a dialog opened on the window thread while the worker waits for its
// answer; asked again for the same shop, the dialog offers the pages after
// the range given last time; cancelled, nothing is listed.
// `finished` is emitted on the window thread.
//
// The Collector (mode, multi-line paste, listing job) is touched by the
// worker only while a run is busy and by the window only when idle. The
// rules that read the pages are the program folder's rules in force
// (rules/rules_file.h), chosen by the first add on its worker, which logs a
// refused rules file once; they are kept for the window's life.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "itemlist/collect.h"
#include "itemlist/page_source.h"
#include "net/http.h"
#include "rules/extraction_rules.h"

class QWidget;

namespace lanshan::app {

class CollectRunner final : public QObject {
  Q_OBJECT
 public:
  CollectRunner(ItemList& list, PageSource& pages, LogSink& log, const Clock& clock, const ServiceSettings& services,
                QWidget* dialogParent, std::filesystem::path programFolder);
  ~CollectRunner() override;

  bool busy() const { return busy_; }
  // Window thread, only when idle.
  Collector& collector() { return collector_; }
  // How the last add ended; window thread, only when idle.
  AddOutcome lastOutcome() const { return lastOutcome_; }

  // Starts addToList for the box text; false when a run is still busy.
  bool start(const Text& boxText);

 signals:
  void finished();

 private:
  class RangeAsker;

  ItemList& list_;
  PageSource& pages_;
  LogSink& log_;
  const Clock& clock_;
  const ServiceSettings& services_;
  QPointer<QWidget> dialogParent_;
  std::filesystem::path programFolder_;
  std::shared_ptr<const ExtractionRules> rules_;  // worker only; set by the first add
  // The last accepted page range and the box text it was for: asking again
  // for the same shop offers the pages after it.
  Text rangeBox_;
  int rangeEnd_ = 0;
  Collector collector_;
  CancelToken cancel_;
  std::thread worker_;
  bool busy_ = false;
  AddOutcome lastOutcome_ = AddOutcome::EmptyBox;
};

}  // namespace lanshan::app
