// The status page: the real mvnd answered by curl and by raw clients, and the
// listener's limits in process.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

#include "daemon/status.h"
#include "library/regwrap.h"
#include "testenv.h"
#include "mvnd_process.h"
#include "platform/process.h"

using namespace mvnz::mvnd;
using namespace mvnz::mvnd::test;

namespace {

const char* const kLabels[] = {"Status :",
                               "Version :",
                               "Last Start Time :",
                               "System Time :",
                               "Number of RoziRoruners :",
                               "Commands Executed :",
                               "Computername :",
                               "IP Address :"};

struct Reply {
  QByteArray status, body;
  qsizetype contentLength = -1;
};

Reply Parse(const QByteArray& raw) {
  Reply r;
  const qsizetype split = raw.indexOf("\r\n\r\n");
  if (split < 0) return r;
  const QList<QByteArray> head = raw.left(split).split('\n');
  r.status = head.value(0).trimmed();
  for (const QByteArray& h : head)
    if (h.startsWith("Content-Length: ")) r.contentLength = h.mid(16).trimmed().toLongLong();
  r.body = raw.mid(split + 4);
  return r;
}

// The values of the page's rows, in page order.
QStringList RowValues(const QByteArray& body, QStringList* labels) {
  static const QRegularExpression row(QStringLiteral(
      R"(<tr><td nowrap width="25%"><div align="right">(.*?)</div></td><td nowrap width="75%"><div align="left">(.*?)</div></td></tr>\r\n)"));
  QStringList values;
  for (auto it = row.globalMatch(QString::fromUtf8(body)); it.hasNext();) {
    const auto m = it.next();
    *labels << m.captured(1);
    values << m.captured(2);
  }
  return values;
}

QString StatusOf(const MvndProcess& p) {
  QStringList labels;
  return RowValues(Parse(p.Curl(QStringLiteral("/ping-daemon"))).body, &labels).value(0);
}

void Spin(int ms) {
  QDeadlineTimer t(ms);
  while (!t.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

int OpenDescriptors(qint64 pid) {
  return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

qint64 ResidentKb(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

using Sockets = std::vector<std::unique_ptr<QTcpSocket>>;

// Connects n clients that send nothing.
Sockets Connect(quint16 port, int n) {
  Sockets out;
  for (int i = 0; i < n; ++i) {
    out.push_back(std::make_unique<QTcpSocket>());
    out.back()->connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(out.back()->waitForConnected(10000)) << i;
  }
  return out;
}

// An in-process listener on a free port of 127.0.0.1 with the given deadline.
struct Listener {
  explicit Listener(int deadlineMs) {
    server.SetDeadline(deadlineMs);
    listening = server.Listen(QHostAddress::LocalHost, 0);
  }
  Daemon d;
  StatusServer server{d};
  bool listening = false;
};

// Waits (bounded) until the server has closed the client's connection.
void WaitClosed(QTcpSocket& s) {
  QDeadlineTimer deadline(10000);
  while (s.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) Spin(50);
}

}  // namespace

TEST(StatusSocket, PageOfAStoppedDaemon) {
  MvndProcess p(StatusConfig(false));
  ASSERT_TRUE(p.Started());
  const Reply r = Parse(p.Curl(QStringLiteral("/ping-daemon")));
  EXPECT_EQ(r.status, "HTTP/1.1 200 OK");
  EXPECT_EQ(r.contentLength, r.body.size());
  EXPECT_TRUE(
      r.body.startsWith("<title>Mervane Zuri Debug Status</title>\r\n<body "
                        "bgcolor=\"#FFFFFF\">\r\n<p><b>Mervane Zuri Daemon "
                        "Status</b></p>\r\n<table width=\"400\""));
  EXPECT_TRUE(r.body.endsWith("</div></td></tr>\r\n</table>\r\n"));
  QStringList labels;
  const QStringList values = RowValues(r.body, &labels);
  ASSERT_EQ(labels.size(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(labels[i], QLatin1String(kLabels[i]));
  EXPECT_EQ(values[0], "stopped");
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d+\.\d+\.\d+$)")).match(values[1]).hasMatch());
  EXPECT_FALSE(values[2].isEmpty());  // written at start-up
  EXPECT_EQ(values[4], "1");
  EXPECT_EQ(values[5], "0");
}

TEST(StatusSocket, RunningAfterStart) {
  MvndProcess p(StatusConfig(true));
  ASSERT_TRUE(p.Started());
  QDeadlineTimer deadline(60000);
  QString status = StatusOf(p);
  while (status != QLatin1String("running") && !deadline.hasExpired()) {
    QThread::msleep(200);
    status = StatusOf(p);
  }
  EXPECT_EQ(status, "running");
}

TEST(StatusSocket, RequestLinesTable) {
  MvndProcess p(StatusConfig(false));
  ASSERT_TRUE(p.Started());
  const struct {
    QByteArray request;
    bool answered;
    bool halfClose = false;  // the client closes its side after the request
  } cases[] = {
      {"GET /ping-daemon HTTP/1.1\r\n\r\n", true},
      {"GET /ping-daemon HTTP/1.0\n\n", true},
      {"GET /ping-daemon HTTP/1.1\r\n\r\n", true, true},
      {"GET /ping-daemon\n", true, true},
      // Ended by the client's close of its side: what it sent is the whole request.
      {"GET /ping-daemon", true, true},
      {"GET /ping-daemon HTTP/1.1", true, true},
      {"GET /ping-daemon?x", false, true},
      {"GET /ping-", false, true},
      {"POST /ping-daemon HTTP/1.1\r\n\r\n", true},
      {"GET /ping-daemon\r\n", true},
      {"GET /PING-DAEMON HTTP/1.1\r\n\r\n", false},
      {"GET /ping-daemon?x HTTP/1.1\r\n\r\n", false},
      {"GET  /ping-daemon HTTP/1.1\r\n\r\n", false},
      {"GET\r\n\r\n", false},
      {"\r\n", false},
  };
  for (const auto& c : cases) {
    const QByteArray got = p.Exchange({c.request}, 0, c.halfClose);
    if (c.answered)
      EXPECT_TRUE(got.startsWith("HTTP/1.1 200 OK\r\n")) << c.request.constData();
    else
      EXPECT_TRUE(got.isEmpty()) << c.request.constData() << " got " << got.constData();
  }
}

// Pings answered every way leave nothing on mvnd's stderr (under systemd every line
// there is a journal entry).
TEST(StatusSocket, PingsWriteNothingToStderr) {
  MvndProcess p(StatusConfig(false), true);
  ASSERT_TRUE(p.Started());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Parse(p.Curl(QStringLiteral("/ping-daemon"))).status, "HTTP/1.1 200 OK");
  EXPECT_TRUE(p.Exchange({"GET /ping-daemon HTTP/1.1\r\n"}, 0, true).startsWith("HTTP/1.1 200"));
  EXPECT_TRUE(p.Exchange({"GET /ping-daemon"}, 0, true).startsWith("HTTP/1.1 200"));
  EXPECT_TRUE(p.Exchange({"GET /other HTTP/1.1\r\n"}).isEmpty());
  EXPECT_EQ(p.Finish(), QByteArray());
}

// A status port another program holds at start is taken at the first reload after it
// is free, and the log says so.
TEST(StatusSocket, BusyPortIsTakenAtAReloadOnceFree) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  const quint16 port = holder.serverPort();
  QFile f(QDir(mvnz::test::makeDir(QStringLiteral("windows"))).filePath("MVNZuri.ini"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  for (const QString& l : StatusConfig(false)) f.write((l + "\r\n").toUtf8());
  f.close();
  mvnz::SaveRegString(StatusSettingsKey(), QStringLiteral("StatusPort"), QString::number(port));
  const QString logDir = QDir(mvnz::test::rootDir()).filePath(QStringLiteral("logs"));
  const auto logged = [&](const QString& text) {
    for (QDirIterator it(logDir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      QFile log(it.next());
      if (log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains(text))
        return true;
    }
    return false;
  };
  QProcess mvnd;
  mvnd.setProcessChannelMode(QProcess::ForwardedChannels);
  mvnd.start(QStringLiteral(MVNZ_BIN_DIR "/mvnd"), {});
  ASSERT_TRUE(mvnd.waitForStarted(20000));
  QDeadlineTimer deadline(60000);
  while (!logged("WARNING: status socket not available") && !deadline.hasExpired())
    QThread::msleep(100);
  ASSERT_TRUE(logged("WARNING: status socket not available"));
  holder.close();
  const QString taken = QStringLiteral("Status socket listening [127.0.0.1:%1]").arg(port);
  EXPECT_FALSE(logged(taken));
  ::kill(pid_t(mvnd.processId()), SIGHUP);
  while (!logged(taken) && !deadline.hasExpired()) QThread::msleep(100);
  EXPECT_TRUE(logged(taken));
  QTcpSocket ping;
  ping.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(ping.waitForConnected(10000));
  ping.write("GET /ping-daemon HTTP/1.1\r\n\r\n");
  QByteArray got;
  while (ping.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired())
    if (ping.waitForReadyRead(200)) got += ping.readAll();
  EXPECT_TRUE(got.startsWith("HTTP/1.1 200 OK\r\n")) << got.constData();
  mvnd.terminate();
  EXPECT_TRUE(mvnd.waitForFinished(20000));
  EXPECT_EQ(mvnd.exitCode(), 0);
}

// A stored value the listener cannot use is named in a warning of the system log, and
// the default is used in its place; a missing one is the default without a word.
TEST(StatusSocket, UnusableStoredValuesAreNamed) {
  const QString key = StatusSettingsKey();
  quint16 free = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    free = probe.serverPort();
  }
  // An address this machine does not have keeps a fallback to the default port from
  // taking it.
  const QString elsewhere = "192.0.2.1";
  const QString port = QString::number(free);
  const struct {
    QString address, port;
    QStringList warnings;
  } cases[] = {
      {elsewhere, "", {}},
      {elsewhere, "abc",
       {"WARNING: StatusPort [abc] under [" + key +
        "] is not a port number (1 to 65535); the status socket uses 8791"}},
      {elsewhere, "0",
       {"WARNING: StatusPort [0] under [" + key +
        "] is not a port number (1 to 65535); the status socket uses 8791"}},
      {elsewhere, "65536",
       {"WARNING: StatusPort [65536] under [" + key +
        "] is not a port number (1 to 65535); the status socket uses 8791"}},
      {elsewhere, "80 80",
       {"WARNING: StatusPort [80 80] under [" + key +
        "] is not a port number (1 to 65535); the status socket uses 8791"}},
      {"localhost", port,
       {"WARNING: StatusBindAddress [localhost] under [" + key +
        "] is not an IP address; the status socket uses 127.0.0.1"}},
      {"", port, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.address + " " + c.port).toStdString());
    mvnz::SaveRegString(key, QStringLiteral("StatusBindAddress"), c.address);
    mvnz::SaveRegString(key, QStringLiteral("StatusPort"), c.port);
    Daemon d;
    const auto server = StartStatusServer(d);
    EXPECT_EQ(d.log.PendingWarnings, c.warnings);
    if (c.port == port) {
      ASSERT_TRUE(server);
      EXPECT_EQ(server->Port(), free);
    }
  }
  mvnz::SaveRegString(key, QStringLiteral("StatusBindAddress"), QString());
  mvnz::SaveRegString(key, QStringLiteral("StatusPort"), QString());
}

TEST(StatusSocket, RequestLineSplitOverPacketsIsAnswered) {
  MvndProcess p(StatusConfig(false));
  ASSERT_TRUE(p.Started());
  const Reply r = Parse(p.Exchange({"GET /ping-", "daemon HTTP/1.1", "\r\n\r\n"}, 300));
  EXPECT_EQ(r.status, "HTTP/1.1 200 OK");
  EXPECT_EQ(r.contentLength, r.body.size());
}

TEST(StatusSocket, IdleClientDoesNotBlockAnother) {
  MvndProcess p(StatusConfig(false));
  ASSERT_TRUE(p.Started());
  QTcpSocket idle;
  idle.connectToHost(QHostAddress::LocalHost, p.Port());
  ASSERT_TRUE(idle.waitForConnected(10000));
  idle.write("GET /ping");  // half a request line, then nothing
  idle.waitForBytesWritten(5000);
  EXPECT_EQ(Parse(p.Curl(QStringLiteral("/ping-daemon"))).status, "HTTP/1.1 200 OK");
  EXPECT_EQ(idle.state(), QAbstractSocket::ConnectedState);
}

// In process: an idle connection and an endless request line are both dropped.
TEST(StatusSocket, IdleAndOverlongConnectionsAreClosed) {
  Daemon d;
  StatusServer server(d);
  server.SetDeadline(300);
  ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0));
  QTcpSocket idle, longLine;
  idle.connectToHost(QHostAddress::LocalHost, server.Port());
  longLine.connectToHost(QHostAddress::LocalHost, server.Port());
  Spin(100);
  longLine.write(QByteArray(StatusServer::kMaxRequestLine + 100, 'x'));
  QDeadlineTimer deadline(30000);
  while ((idle.state() != QAbstractSocket::UnconnectedState ||
          longLine.state() != QAbstractSocket::UnconnectedState) &&
         !deadline.hasExpired())
    Spin(50);
  EXPECT_EQ(idle.state(), QAbstractSocket::UnconnectedState);
  EXPECT_EQ(longLine.state(), QAbstractSocket::UnconnectedState);
  EXPECT_TRUE(idle.readAll().isEmpty());
  EXPECT_TRUE(longLine.readAll().isEmpty());
}

// The real mvnd with 200 clients that connect and send nothing: the page is still
// answered at once, and once they are gone the daemon holds no more descriptors or
// memory than before.
TEST(StatusSocket, IdleClientsCannotLockThePage) {
  MvndProcess p(StatusConfig(false));
  ASSERT_TRUE(p.Started());
  ASSERT_EQ(Parse(p.Curl(QStringLiteral("/ping-daemon"))).status, "HTTP/1.1 200 OK");
  const int fdsBefore = OpenDescriptors(p.Pid());
  const qint64 rssBefore = ResidentKb(p.Pid());
  ASSERT_GT(fdsBefore, 0);
  ASSERT_GT(rssBefore, 0);

  Sockets idle = Connect(p.Port(), 200);
  Spin(300);
  QElapsedTimer took;
  took.start();
  EXPECT_EQ(Parse(p.Curl(QStringLiteral("/ping-daemon"))).status, "HTTP/1.1 200 OK");
  EXPECT_LT(took.elapsed(), 1000);

  for (auto& s : idle) s->abort();
  idle.clear();
  QDeadlineTimer deadline(10000);
  while (OpenDescriptors(p.Pid()) > fdsBefore + 5 && !deadline.hasExpired()) Spin(100);
  EXPECT_LE(OpenDescriptors(p.Pid()), fdsBefore + 5);
  EXPECT_LE(ResidentKb(p.Pid()), rssBefore + 10 * 1024);
}

// In process: a full listener ends its oldest connection that has sent nothing; a
// connection that has sent part of its request is kept.
TEST(StatusSocket, FullListenerEndsTheOldestSilentConnection) {
  Listener l(60000);
  ASSERT_TRUE(l.listening);
  const quint16 port = l.server.Port();
  Sockets talker = Connect(port, 1);
  talker[0]->write("GET /pi");
  talker[0]->waitForBytesWritten(5000);
  Spin(100);
  Sockets silent = Connect(port, StatusServer::kMaxConnections - 1);
  Spin(200);
  Sockets late = Connect(port, 1);
  WaitClosed(*silent[0]);
  EXPECT_EQ(silent[0]->state(), QAbstractSocket::UnconnectedState);
  for (size_t i = 1; i < silent.size(); ++i)
    EXPECT_EQ(silent[i]->state(), QAbstractSocket::ConnectedState) << i;
  EXPECT_EQ(late[0]->state(), QAbstractSocket::ConnectedState);

  // The talker finishes its request and is answered.
  talker[0]->write("ng-daemon HTTP/1.1\r\n\r\n");
  QByteArray got;
  QDeadlineTimer deadline(10000);
  while (!got.contains("</table>") && !deadline.hasExpired()) {
    Spin(50);
    got += talker[0]->readAll();
  }
  EXPECT_EQ(Parse(got).status, "HTTP/1.1 200 OK");
}

// In process: a connection ends at its deadline whether it has sent nothing or a part
// of its line.
TEST(StatusSocket, EveryConnectionEndsAtItsDeadline) {
  Listener l(300);
  ASSERT_TRUE(l.listening);
  Sockets s = Connect(l.server.Port(), 2);
  s[1]->write("GET");
  s[1]->waitForBytesWritten(5000);
  for (auto& c : s) {
    WaitClosed(*c);
    EXPECT_EQ(c->state(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(c->readAll().isEmpty());
  }
}

// In process: with every place held by clients that sent part of a line, a ping ended
// by the client's close of its side (printf ... | nc -q0) waits its turn and is answered.
TEST(StatusSocket, HalfClosedPingWaitsItsTurnBehindClientsHoldingEveryPlace) {
  Listener l(500);
  ASSERT_TRUE(l.listening);
  Sockets holders = Connect(l.server.Port(), StatusServer::kMaxConnections);
  for (auto& h : holders) {
    h->write("G");
    h->waitForBytesWritten(5000);
  }
  Spin(200);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(l.server.Port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  const QByteArray request = "GET /ping-daemon";
  ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL),
            ssize_t(request.size()));
  ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);
  QByteArray got;
  QDeadlineTimer deadline(10000);
  for (bool open = true; open && !deadline.hasExpired();) {
    Spin(20);
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) != 0;) {
      if (n < 0) break;
      got.append(buf, n);
    }
    open = ::recv(fd, buf, 1, MSG_DONTWAIT | MSG_PEEK) != 0;
  }
  ::close(fd);
  EXPECT_EQ(Parse(got).status, "HTTP/1.1 200 OK");
}

// The real mvnd with every place held by clients that sent one byte, each re-opened as
// soon as it is dropped: a ping once a second is still answered every time, after at
// most about one deadline.
TEST(StatusSocket, PingsAreAnsweredPastClientsHoldingEveryPlace) {
  MvndProcess p(StatusConfig(false));
  ASSERT_TRUE(p.Started());
  const quint16 port = p.Port();
  auto hold = [port](std::unique_ptr<QTcpSocket>& s) {
    s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, port);
    s->write("G");
  };
  Sockets holders(StatusServer::kMaxConnections);
  for (auto& s : holders) hold(s);
  auto reopenDropped = [&] {
    for (auto& s : holders)
      if (s->state() == QAbstractSocket::UnconnectedState) hold(s);
  };
  Spin(500);
  constexpr int kPings = 5;
  int answered = 0;
  qint64 slowest = 0;
  for (int i = 0; i < kPings; ++i) {
    QDeadlineTimer second(1000);
    QElapsedTimer took;
    took.start();
    // curl, as a monitor pings: its request follows its connection at once.
    QProcess curl;
    curl.start("curl", {"-s", "-i", "--noproxy", "*", "--max-time",
                        QString::number(3 * StatusServer::kDefaultDeadlineMs / 1000 + 10),
                        QString("http://127.0.0.1:%1/ping-daemon").arg(port)});
    while (curl.state() != QProcess::NotRunning) {
      Spin(10);
      reopenDropped();
    }
    slowest = std::max(slowest, took.elapsed());
    const QByteArray out = curl.readAllStandardOutput();
    if (Parse(out).status == "HTTP/1.1 200 OK") ++answered;
    while (!second.hasExpired()) {
      Spin(10);
      reopenDropped();
    }
  }
  EXPECT_EQ(answered, kPings) << "slowest answer after " << slowest << " ms";
}

// In process: a flood of connections queued before the listener accepts any (the
// clients' handshakes are the kernel's) still leaves room for a ping, which is answered.
TEST(StatusSocket, PingIsAnsweredBehindAFloodOfConnections) {
  constexpr int kFlood = 1000;
  mvnz::process::raiseDescriptorLimit();
  struct rlimit lim {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
  if (lim.rlim_cur < 2 * kFlood + 100) GTEST_SKIP() << "too few descriptors for the flood";
  Listener l(60000);
  ASSERT_TRUE(l.listening);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(l.server.Port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  struct Flood {
    std::vector<int> fds;
    ~Flood() {
      for (int fd : fds) ::close(fd);
    }
  } flood;
  for (int i = 0; i < kFlood; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0) << i;
    flood.fds.push_back(fd);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);  // completes meanwhile
  }
  QTcpSocket ping;
  ping.connectToHost(QHostAddress::LocalHost, l.server.Port());
  ping.write("GET /ping-daemon HTTP/1.1\r\n\r\n");
  QByteArray got;
  QDeadlineTimer deadline(10000);
  while (!got.contains("</table>") && !deadline.hasExpired()) {
    Spin(50);
    got += ping.readAll();
  }
  EXPECT_EQ(Parse(got).status, "HTTP/1.1 200 OK");
}
