#pragma once
// One program per program folder. The first copy listens on a local socket
// named after the folder; a second copy finds it, asks it to come to the
// front and ends. A socket left behind by a copy that crashed is taken
// over. Window thread; `activationRequested` is emitted there.
#include <QObject>
#include <QString>
#include <filesystem>

class QLocalServer;

namespace lanshan::app {

class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(const std::filesystem::path& programFolder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this copy is the only one (it now listens); false when another
  // copy runs on the same folder and was asked to show its window.
  bool claim();

  // The socket's name: the same for every spelling of one folder.
  const QString& name() const { return name_; }

 signals:
  void activationRequested();

 private:
  QString name_;
  QLocalServer* server_ = nullptr;
};

}  // namespace lanshan::app
