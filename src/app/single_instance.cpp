/*
 * Finds out whether another process already serves the same program folder, using a local socket
 * name hashed from that folder. The constructor only derives the name. claim() first tries to
 * connect as a client, and takes the server's part only when nobody answers; later connections
 * then raise activationRequested.
 */
#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include "text/path_text.h"

namespace lanshan::app {
namespace {

constexpr int kWaitMillis = 1000;
const QByteArray kShowRequest = QByteArrayLiteral("show\n");

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& programFolder, QObject* parent) : QObject(parent) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::weakly_canonical(programFolder, error);
  if (error) folder = programFolder.lexically_normal();
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(utf8OfPath(folder)), QCryptographicHash::Sha256).toHex();
  // 24 of the 64 hex digits, 96 bits, keep the name short and still tell folders apart.
  name_ = QStringLiteral("lanshan-") + QString::fromLatin1(digest.left(24));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim() {
  {
    QLocalSocket other;
    other.connectToServer(name_);
    if (other.waitForConnected(kWaitMillis)) {
      other.write(kShowRequest);
      other.waitForBytesWritten(kWaitMillis);
      other.disconnectFromServer();
      return false;
    }
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) {
    // Nobody answered, so the name is a leftover of a copy that did not end.
    QLocalServer::removeServer(name_);
    server_->listen(name_);
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // With only 3 of the 5 bytes here, the handler returns and they stay buffered until the next
      // readyRead.
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // Only a short request is read; anything else is dropped.
        if (socket->bytesAvailable() < kShowRequest.size()) return;
        const QByteArray request = socket->read(kShowRequest.size());
        if (request == kShowRequest) emit activationRequested();
        socket->disconnectFromServer();
      });
    }
  });
  return true;
}

}  // namespace lanshan::app
