#include "platform/display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace mvnz::display {
namespace {

constexpr const char* kPlatformVar = "QT_QPA_PLATFORM";

// One connection attempt to an X server, made on a thread of its own so that the
// check can stop waiting for it. The attempt that is given up on finishes (or waits)
// alone and closes what it made: the thread touches nothing but this state.
struct XAttempt {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool givenUp = false;
  xcb_connection_t* connection = nullptr;
  int screen = 0;
};

// Connects to the X server display names; nullptr, with timedOut set, when it has not
// answered within kAnswerLimit.
xcb_connection_t* connectInTime(const QByteArray& display, int* screen, bool* timedOut) {
  auto attempt = std::make_shared<XAttempt>();
  const auto connect = [attempt, display] {
    int s = 0;
    xcb_connection_t* c = ::xcb_connect(display.constData(), &s);
    std::lock_guard<std::mutex> lock(attempt->mutex);
    if (attempt->givenUp) {
      if (c) ::xcb_disconnect(c);
      return;
    }
    attempt->connection = c;
    attempt->screen = s;
    attempt->done = true;
    attempt->answered.notify_one();
  };
  try {
    std::thread(connect).detach();
  } catch (const std::system_error&) {  // no thread to be had: no display either
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(attempt->mutex);
  if (!attempt->answered.wait_for(lock, kAnswerLimit, [&] { return attempt->done; })) {
    attempt->givenUp = true;
    *timedOut = true;
    return nullptr;
  }
  *screen = attempt->screen;
  return attempt->connection;
}

// The X server DISPLAY names accepts this process (its address, and its authorisation),
// answers within kAnswerLimit and has the screen the name asks for (":0.1" is screen 1).
// The connection of a usable one goes to held when given.
bool x11Usable(HeldConnection* held, QString* why) {
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) return false;
  int screen = 0;
  bool timedOut = false;
  xcb_connection_t* c = connectInTime(display, &screen, &timedOut);
  if (timedOut && why)
    *why = QStringLiteral("the X server of DISPLAY=%1 did not answer within %2 s")
               .arg(QString::fromLocal8Bit(display))
               .arg(double(kAnswerLimit.count()) / 1000.0);
  bool ok = c && ::xcb_connection_has_error(c) == 0;
  if (ok) ok = screen >= 0 && screen < ::xcb_setup_roots_length(::xcb_get_setup(c));
  if (ok && held)
    *held = HeldConnection(c);
  else if (c)
    ::xcb_disconnect(c);
  return ok;
}

// The compositor's socket WAYLAND_DISPLAY names (default "wayland-0", relative to
// XDG_RUNTIME_DIR) accepts a connection.
bool waylandUsable() {
  QByteArray path = qgetenv("WAYLAND_DISPLAY");
  if (path.isEmpty()) path = "wayland-0";
  if (!path.startsWith('/')) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return false;
    path = runtime + '/' + path;
  }
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (size_t(path.size()) >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
  // Not blocking: a compositor that has stopped taking connections (its queue full)
  // refuses at once instead of holding the check.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Qt has the platform's plug-in, in one of the folders it looks in.
bool pluginInstalled(const QString& name) {
  const QString file = QStringLiteral("libq%1.so")
                           .arg(name == QLatin1String("wayland") ? QStringLiteral("wayland-generic")
                                                                 : name);
  QStringList folders;
  if (const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty())
    folders << own;
  for (const QString& dir : qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(),
                                                                        Qt::SkipEmptyParts))
    folders << dir + QStringLiteral("/platforms");
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  for (const QString& dir : folders)
    if (QFileInfo(dir + QLatin1Char('/') + file).isFile()) return true;
  return false;
}

bool usable(const QString& entry, HeldConnection* held, QString* why) {
  const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
  if (name == QLatin1String("xcb")) return pluginInstalled(name) && x11Usable(held, why);
  if (name.startsWith(QLatin1String("wayland"))) return pluginInstalled(name) && waylandUsable();
  if (name == QLatin1String("offscreen") || name == QLatin1String("minimal"))
    return pluginInstalled(name);
  return false;
}

}  // namespace

HeldConnection::~HeldConnection() {
  if (connection_) ::xcb_disconnect(connection_);
}

HeldConnection::HeldConnection(HeldConnection&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

HeldConnection& HeldConnection::operator=(HeldConnection&& other) noexcept {
  if (this != &other) {
    if (connection_) ::xcb_disconnect(connection_);
    connection_ = std::exchange(other.connection_, nullptr);
  }
  return *this;
}

QString usablePlatform(HeldConnection* held, QString* why) {
  QString seen;
  QStringList entries;
  if (const QString forced = qEnvironmentVariable(kPlatformVar); !forced.isEmpty())
    entries = forced.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  else if (qgetenv("XDG_SESSION_TYPE") == "wayland")
    entries = {QStringLiteral("wayland"), QStringLiteral("xcb")};
  else
    entries = {QStringLiteral("xcb"), QStringLiteral("wayland")};
  for (const QString& entry : entries)
    if (usable(entry, held, &seen)) return entry.trimmed();
  if (why) *why = seen;
  return {};
}

bool displayNamed() { return !displayNames().isEmpty(); }

QString displayNames() {
  QStringList names;
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", kPlatformVar})
    if (const QString v = qEnvironmentVariable(var); !v.isEmpty())
      names << QLatin1String(var) + QLatin1Char('=') + v;
  return names.join(QLatin1Char(' '));
}

PlatformScope::PlatformScope(const QString& platform, HeldConnection held)
    : wasSet_(qEnvironmentVariableIsSet(kPlatformVar)),
      was_(qgetenv(kPlatformVar)),
      held_(std::move(held)) {
  qputenv(kPlatformVar, platform.toLocal8Bit());
}

PlatformScope::~PlatformScope() {
  if (wasSet_)
    qputenv(kPlatformVar, was_);
  else
    qunsetenv(kPlatformVar);
}

}  // namespace mvnz::display
