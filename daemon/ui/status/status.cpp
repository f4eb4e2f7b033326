#include "daemon/status.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <deque>

#include <QDateTime>
#include <QFile>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "daemon/logging.h"
#include "daemon/startup.h"
#include "library/dates.h"
#include "library/numbers.h"
#include "library/regwrap.h"
#include "library/version.h"

namespace mvnz::mvnd {

namespace {

const char* const kRowStart = R"(<tr><td nowrap width="25%"><div align="right">)";
const char* const kRowMiddle = R"(</div></td><td nowrap width="75%"><div align="left">)";
const char* const kRowEnd = "</div></td></tr>\r\n";

// The longest queue of connections waiting to be accepted the system allows: a flood
// of connections then waits there beside a monitor's ping instead of crowding it out.
int SystemBacklog() {
  QFile f(QStringLiteral("/proc/sys/net/core/somaxconn"));
  bool ok = false;
  const int n = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt(&ok) : 0;
  return ok && n > 0 ? n : SOMAXCONN;
}

}  // namespace

StatusServer::SpareDescriptor::SpareDescriptor(int fd)
    : fd_(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}

void StatusServer::SpareDescriptor::send(const QByteArray& bytes) const {
  for (qsizetype done = 0; fd_ >= 0 && done < bytes.size();) {
    const ssize_t n = ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += n;
  }
}

void StatusServer::SpareDescriptor::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

QString StatusSettingsKey() { return QStringLiteral("Software\\Orvendel\\MervaneZuri\\Daemon"); }

QString RequestPath(const QByteArray& firstLine) {
  const QList<QByteArray> words = firstLine.split(' ');
  return words.size() >= 2 ? QString::fromLatin1(words[1]) : QString();
}

QString GetMachineName() {
  const QString name = QSysInfo::machineHostName();
  return name.isEmpty() ? QStringLiteral("N/A") : name;
}

QString LocalIP() {
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString();
  return {};
}

QByteArray StatusBody(const Daemon& d, const QString& localIp) {
  const QString version =
      QStringLiteral("%1.%2.%3").arg(versionMajor()).arg(versionMinor()).arg(versionRevision());
  const QPair<const char*, QString> rows[] = {
      {"Status :", d.run.Running() ? QStringLiteral("running") : QStringLiteral("stopped")},
      {"Version :", version},
      {"Last Start Time :", LastStartTime()},
      {"System Time :", FormatDate(QDateTime::currentDateTime(), kDueTimeFormat)},
      {"Number of RoziRoruners :", QString::number(d.jobs.RoziRorunerCount)},
      {"Commands Executed :", CStr(d.run.CommandsExecuted)},
      {"Computername :", GetMachineName()},
      {"IP Address :", localIp},
  };
  QByteArray body;
  body += "<title>Mervane Zuri Debug Status</title>\r\n";
  body += "<body bgcolor=\"#FFFFFF\">\r\n";
  body += "<p><b>Mervane Zuri Daemon Status</b></p>\r\n";
  body += "<table width=\"400\" border=\"0\" cellspacing=\"1\" cellpadding=\"2\">\r\n";
  for (const auto& [label, value] : rows)
    body += QByteArray(kRowStart) + label + kRowMiddle + value.toUtf8() + kRowEnd;
  body += "</table>\r\n";
  return body;
}

QByteArray StatusReply(const QByteArray& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
         body;
}

// A connection waits its turn as the descriptor the system gave: a socket object made
// for it at once would close it as soon as its client closed its side, request unread.
// An unconnected stand-in holds its place among the pending connections, so no more
// than kMaxConnections wait here and the rest stay in the system's queue.
class StatusServer::Listener : public QTcpServer {
 public:
  explicit Listener(QObject* parent) : QTcpServer(parent) {
    setMaxPendingConnections(kMaxConnections);
  }
  ~Listener() override {
    for (int fd : waiting_) ::close(fd);
  }
  // The oldest waiting connection's descriptor (hasPendingConnections() first).
  int Take() {
    delete nextPendingConnection();
    const int fd = waiting_.front();
    waiting_.pop_front();
    return fd;
  }

 protected:
  void incomingConnection(qintptr fd) override {
    waiting_.push_back(int(fd));
    addPendingConnection(new QTcpSocket(this));
  }

 private:
  std::deque<int> waiting_;
};

StatusServer::StatusServer(Daemon& d, QObject* parent)
    : QObject(parent), d_(d), server_(new Listener(this)) {
  connect(server_, &QTcpServer::newConnection, this, &StatusServer::Accept);
}

StatusServer::~StatusServer() {
  // Open connections end with the listener, and their handlers count on this object:
  // the listener goes while the object is still whole, not among its children later.
  delete server_;
}

bool StatusServer::Listen(const QHostAddress& address, quint16 port, QString* error) {
  server_->setListenBacklogSize(SystemBacklog());
  if (server_->listen(address, port)) {
    address_ = address;
    return true;
  }
  if (error) *error = server_->errorString();
  return false;
}

quint16 StatusServer::Port() const { return server_->serverPort(); }

void StatusServer::Accept() {
  while (server_->hasPendingConnections()) {
    // A full listener makes room by ending its oldest connection that has sent nothing.
    if (open_ >= kMaxConnections) DropOldestSilent();
    // Otherwise the rest wait, in their order, until a connection ends: at the latest
    // when its deadline passes.
    if (open_ >= kMaxConnections) return;
    Serve(server_->Take());
  }
}

void StatusServer::DropOldestSilent() {
  for (const Silent& s : silent_) {
    if (HasSent(s.socket)) continue;
    const std::function<void()> drop = s.drop;  // it forgets itself
    drop();
    return;
  }
}

bool StatusServer::HasSent(QTcpSocket* socket) {
  // Bytes the system holds that the event loop has not read yet count: a client that
  // wrote its request at once is no idle one.
  int queued = 0;
  return socket->bytesAvailable() > 0 ||
         (::ioctl(int(socket->socketDescriptor()), FIONREAD, &queued) == 0 && queued > 0);
}

void StatusServer::Forget(QTcpSocket* socket) {
  silent_.remove_if([socket](const Silent& s) { return s.socket == socket; });
}

qsizetype StatusServer::LineEnd(const QByteArray& buffer) {
  const qsizetype lf = buffer.indexOf('\n');
  if (lf < 0) return -1;
  return lf > 0 && buffer[lf - 1] == '\r' ? lf - 1 : lf;
}

void StatusServer::Serve(int fd) {
  auto* socket = new QTcpSocket(server_);
  if (!socket->setSocketDescriptor(fd)) {
    ::close(fd);
    delete socket;
    return;
  }
  ++open_;
  auto* timer = new QTimer(socket);
  timer->setSingleShot(true);
  auto buffer = std::make_shared<QByteArray>();
  auto closing = std::make_shared<bool>(false);
  // A second descriptor of the connection while the request is awaited: the socket
  // closes its own as soon as the client has closed its side, and a request that close
  // ends is still answered through this one.
  auto spare = std::make_shared<SpareDescriptor>(int(socket->socketDescriptor()));
  const QString localAddress = socket->localAddress().toString();
  auto page = [this, localAddress] {
    const QString ip = LocalIP();
    return StatusReply(StatusBody(d_, ip.isEmpty() ? localAddress : ip));
  };
  // Ends the connection once: with flush the reply is written out first (bounded by
  // the deadline), otherwise it is dropped at once. Its place goes to the next
  // connection waiting. The listener never stops.
  auto close = [this, socket, closing, timer, spare](bool flush) {
    if (*closing) return;
    *closing = true;
    spare->close();
    --open_;
    Forget(socket);
    QMetaObject::invokeMethod(this, &StatusServer::Accept, Qt::QueuedConnection);
    if (flush && socket->state() == QAbstractSocket::ConnectedState) {
      timer->start(deadlineMs_);
      socket->disconnectFromHost();
      if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
      return;
    }
    socket->abort();
    socket->deleteLater();
  };
  auto drop = [socket, closing, close] {
    if (!*closing) return close(false);
    socket->abort();
    socket->deleteLater();
  };
  // Answers once the request line is whole; false while it is not.
  auto answer = [socket, buffer, close, page] {
    const qsizetype end = LineEnd(*buffer);
    if (end < 0) {
      if (buffer->size() > kMaxRequestLine) close(false);
      return false;
    }
    if (RequestPath(buffer->left(end)) != QLatin1String("/ping-daemon")) {
      close(false);
      return true;
    }
    socket->write(page());
    // Handed to the system now: a client that has closed its side makes the socket
    // drop what it still buffers once that close is read.
    socket->flush();
    close(true);
    return true;
  };
  // The connection ended before a line end: when the client closed its side, what it
  // sent is the whole request, answered through the spare descriptor.
  auto ended = [socket, buffer, closing, close, spare, page] {
    if (*closing) return;
    const bool clientClosed = socket->error() == QAbstractSocket::RemoteHostClosedError;
    const qsizetype end = LineEnd(*buffer);
    if (clientClosed && !buffer->isEmpty() &&
        RequestPath(end < 0 ? *buffer : buffer->left(end)) == QLatin1String("/ping-daemon"))
      spare->send(page());
    close(false);
  };
  connect(timer, &QTimer::timeout, socket, drop);
  // The peer's close after our reply is the normal end, not an error to act on.
  connect(socket, &QTcpSocket::disconnected, socket, [closing, ended, drop] {
    if (*closing) return drop();
    ended();
  });
  connect(socket, &QTcpSocket::errorOccurred, socket, ended);
  // What has arrived is read while the socket is open; after a close there is nothing
  // to read (and reading would only say so on stderr).
  auto readAll = [socket] {
    if (socket->isOpen()) socket->readAll();
  };
  auto read = [this, socket, buffer, closing, answer, readAll] {
    if (*closing) return readAll();
    Forget(socket);
    *buffer += socket->read(kMaxRequestLine + 2 - buffer->size());
    if (answer()) readAll();
  };
  connect(socket, &QTcpSocket::readyRead, socket, read);
  silent_.push_back({socket, [close] { close(false); }});
  // One deadline for the whole request line, whatever the client has sent by then.
  timer->start(deadlineMs_);
  // Bytes the socket holds already are judged now; the rest as they arrive.
  if (socket->bytesAvailable() > 0) read();
}

namespace {

// The listener's address and port as stored; a missing value is the default, and so is
// one that cannot be used, which the system log then names.
std::pair<QHostAddress, quint16> StatusListenSettings(Daemon& d) {
  const QString key = StatusSettingsKey();
  const auto unusable = [&](const char* name, const QString& value, const char* what,
                            const QString& fallback) {
    LogConfigWarning(d, QStringLiteral("WARNING: %1 [%2] under [%3] is not %4; the status "
                                       "socket uses %5")
                            .arg(QLatin1String(name), value, key, QLatin1String(what), fallback));
  };
  QHostAddress address(QString::fromLatin1(kDefaultStatusBindAddress));
  const QString addressText = GetRegString(key, QStringLiteral("StatusBindAddress"));
  if (!addressText.isEmpty() && !address.setAddress(addressText)) {
    address.setAddress(QString::fromLatin1(kDefaultStatusBindAddress));
    unusable("StatusBindAddress", addressText, "an IP address", address.toString());
  }
  quint16 port = kDefaultStatusPort;
  const QString portText = GetRegString(key, QStringLiteral("StatusPort"));
  bool ok = false;
  const uint stored = portText.toUInt(&ok);
  if (ok && stored >= 1 && stored <= 65535)
    port = quint16(stored);
  else if (!portText.isEmpty())
    unusable("StatusPort", portText, "a port number (1 to 65535)", QString::number(port));
  return {address, port};
}

}  // namespace

std::unique_ptr<StatusServer> StartStatusServer(Daemon& d, QString* error) {
  const auto [address, port] = StatusListenSettings(d);
  auto server = std::make_unique<StatusServer>(d);
  if (!server->Listen(address, port, error)) return nullptr;
  return server;
}

void RetryStatusServer(Daemon& d, std::unique_ptr<StatusServer>& server) {
  if (server) return;
  server = StartStatusServer(d);
  if (server)
    WriteLogLine(d, QStringLiteral("S"),
                 QStringLiteral("Status socket listening [%1:%2]")
                     .arg(server->Address().toString())
                     .arg(server->Port()),
                 0);
}

}  // namespace mvnz::mvnd
