// The prompt service in use, the headless service and the recorder.
#include "platform/prompts.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QMutex>
#include <cstdio>
#include <cstring>

namespace mvnz::prompts {
namespace {

void writeErr(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

class Headless : public Service {
 public:
  Answer show(const QString& text, const QString& title, Icon, Buttons buttons) override {
    QString line = title.isEmpty() ? text : title + ": " + text;
    line.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
    writeErr(line + '\n');
    return firstButton(buttons);
  }
  void beep() override {}
};

// One line of stdin without its line end; false at the end of the input.
bool readAnswerLine(QByteArray* line) {
  line->clear();
  for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
    if (c == EOF) return !line->isEmpty();
    line->append(char(c));
  }
  return true;
}

class Terminal : public Service {
 public:
  explicit Terminal(bool assumeYes) : assumeYes_(assumeYes) {}
  Answer show(const QString& text, const QString& title, Icon, Buttons buttons) override {
    QString question = text;
    question.replace("\r\n", "\n").replace('\r', '\n');
    if (!title.isEmpty()) question = title + ": " + question;
    if (buttons == Buttons::Ok) {
      writeErr(question + '\n');
      return Answer::Ok;
    }
    const bool yesNo = buttons != Buttons::OkCancel;
    const Answer yes = yesNo ? Answer::Yes : Answer::Ok;
    const Answer no = yesNo ? Answer::No : Answer::Cancel;
    const QString choices = yesNo ? QStringLiteral(" [yes/no] ") : QStringLiteral(" [ok/cancel] ");
    if (assumeYes_) {
      writeErr(question + choices + (yesNo ? "yes\n" : "ok\n"));
      return yes;
    }
    for (;;) {
      writeErr(question + choices);
      QByteArray line;
      if (!readAnswerLine(&line)) {
        writeErr(QStringLiteral("\n"));
        return no;
      }
      const QByteArray a = line.trimmed().toLower();
      if (a == "y" || a == "yes" || a == "ok") return yes;
      if (a == "n" || a == "no" || a == "cancel") return no;
    }
  }
  void beep() override {}

 private:
  bool assumeYes_;
};

bool envSet(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

// The X server DISPLAY names accepts this process (its address, and its authorisation).
bool x11Answers() {
  xcb_connection_t* c = ::xcb_connect(nullptr, nullptr);
  const bool ok = c && ::xcb_connection_has_error(c) == 0;
  if (c) ::xcb_disconnect(c);
  return ok;
}

// The compositor's socket WAYLAND_DISPLAY names (relative to XDG_RUNTIME_DIR) accepts
// a connection.
bool waylandAnswers() {
  QByteArray path = qgetenv("WAYLAND_DISPLAY");
  if (!path.startsWith('/')) path = qgetenv("XDG_RUNTIME_DIR") + '/' + path;
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (size_t(path.size()) >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

QMutex g_mutex;
std::shared_ptr<Service> g_current;

std::shared_ptr<Service> currentLocked() {
  if (!g_current) g_current = makeHeadless();
  return g_current;
}

}  // namespace

Answer firstButton(Buttons buttons) {
  switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
      return Answer::Yes;
    case Buttons::Ok:
    case Buttons::OkCancel:
      break;
  }
  return Answer::Ok;
}

Service& current() {
  QMutexLocker lock(&g_mutex);
  return *currentLocked();
}

std::shared_ptr<Service> install(std::shared_ptr<Service> s) {
  QMutexLocker lock(&g_mutex);
  std::shared_ptr<Service> previous = currentLocked();
  g_current = s ? std::move(s) : makeHeadless();
  return previous;
}

Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons) {
  std::shared_ptr<Service> s;
  {
    QMutexLocker lock(&g_mutex);
    s = currentLocked();
  }
  return s->show(text, title, icon, buttons);
}

void beep() {
  std::shared_ptr<Service> s;
  {
    QMutexLocker lock(&g_mutex);
    s = currentLocked();
  }
  s->beep();
}

std::shared_ptr<Service> makeHeadless() { return std::make_shared<Headless>(); }

std::shared_ptr<Service> makeTerminal(bool assumeYes) { return std::make_shared<Terminal>(assumeYes); }

bool displayAvailable() {
  // A chosen platform is taken as it is; a display is one that answers, since Qt ends
  // the program when it cannot reach the display it was pointed at (a stale DISPLAY).
  if (envSet("QT_QPA_PLATFORM")) return true;
  if (envSet("WAYLAND_DISPLAY") && waylandAnswers()) return true;
  return envSet("DISPLAY") && x11Answers();
}

bool terminalAvailable() { return ::isatty(STDIN_FILENO) == 1; }

Answer Recorder::show(const QString& text, const QString& title, Icon icon, Buttons buttons) {
  entries.append(Entry{text, title, icon, buttons});
  return answer;
}

}  // namespace mvnz::prompts
