#pragma once
// The status page for monitoring tools: a TCP listener that answers the request
// line "<any word> /ping-daemon ..." with a small HTML page of the daemon's state.
//
// Every connection is served on its own: its bytes are collected up to the end of
// the first line (LF, with or without CR before it; at most kMaxRequestLine bytes),
// or up to the client's close of its side (what it sent is then the whole request),
// then either the page is sent and the connection closed, or the connection is closed
// without a byte. Any other path and a line that is too long are closed silently.
// Each connection has one deadline from its acceptance for its whole request line,
// whatever it has sent by then; then it is closed. At most kMaxConnections are served
// at once: a new client first ends the oldest connection that has sent nothing yet
// (bytes the system holds for it count as sent), otherwise it waits (in arrival
// order, in a queue as long as the system allows) for the next connection to end,
// which is at the latest one deadline away.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <list>
#include <memory>

#include "daemon/core.h"

class QTcpServer;
class QTcpSocket;

namespace mvnz::mvnd {

// Registry values under StatusSettingsKey().
constexpr quint16 kDefaultStatusPort = 8791;
constexpr const char* kDefaultStatusBindAddress = "127.0.0.1";
QString StatusSettingsKey();

class StatusServer : public QObject {
 public:
  static constexpr qsizetype kMaxRequestLine = 8192;
  static constexpr int kDefaultDeadlineMs = 3000;
  static constexpr int kMaxConnections = 32;

  explicit StatusServer(Daemon& d, QObject* parent = nullptr);
  ~StatusServer() override;
  // Starts listening; false with a reason when the address cannot be bound.
  bool Listen(const QHostAddress& address, quint16 port, QString* error = nullptr);
  quint16 Port() const;
  QHostAddress Address() const { return address_; }
  // Milliseconds a connection may take to deliver its request line (and, once
  // answered, to take the reply).
  void SetDeadline(int ms) { deadlineMs_ = ms; }

 private:
  // Keeps each accepted connection's descriptor untouched until its turn.
  class Listener;
  void Accept();
  void Serve(int fd);
  void Forget(QTcpSocket* socket);
  // Ends the oldest connection that has sent nothing, when there is one.
  void DropOldestSilent();
  // True when bytes of the client have arrived, read or not.
  static bool HasSent(QTcpSocket* socket);
  // Where the first line of buffer ends (before its CR LF or LF), or -1.
  static qsizetype LineEnd(const QByteArray& buffer);

  // A duplicate of a connection's descriptor, closed with this object or by close().
  class SpareDescriptor {
   public:
    explicit SpareDescriptor(int fd);
    ~SpareDescriptor() { close(); }
    SpareDescriptor(const SpareDescriptor&) = delete;
    SpareDescriptor& operator=(const SpareDescriptor&) = delete;
    // Writes what the system takes at once, without waiting.
    void send(const QByteArray& bytes) const;
    void close();

   private:
    int fd_;
  };

  // A connection that has sent nothing yet and the way to end it.
  struct Silent {
    QTcpSocket* socket;
    std::function<void()> drop;
  };

  Daemon& d_;
  Listener* server_ = nullptr;
  QHostAddress address_;
  int deadlineMs_ = kDefaultDeadlineMs;
  int open_ = 0;
  std::list<Silent> silent_;  // not read from yet, oldest first
};

// The path of a request, judged on its first line: the second of its words split at
// every single blank ("" when there is none).
QString RequestPath(const QByteArray& firstLine);
// The page body and the whole reply (Content-Length counts the body's bytes).
QByteArray StatusBody(const Daemon& d, const QString& localIp);
QByteArray StatusReply(const QByteArray& body);
// The computer name; "N/A" when the system has none.
QString GetMachineName();
// The first address of this machine other than the loopback one; "" when none.
QString LocalIP();

// Reads StatusBindAddress and StatusPort (defaults for missing or invalid values; an
// invalid one is named in a warning of the system log) and opens the listener; null
// with a reason when it cannot be opened.
std::unique_ptr<StatusServer> StartStatusServer(Daemon& d, QString* error = nullptr);
// Opens the listener when server holds none (its port was busy before); logs when it
// is taken.
void RetryStatusServer(Daemon& d, std::unique_ptr<StatusServer>& server);

}  // namespace mvnz::mvnd
