// The prompt service in use, the headless service and the recorder.
#include "platform/prompts.h"

#include <unistd.h>

#include <QMutex>
#include <cstdio>

#include "platform/display.h"

namespace mvnz::prompts {
namespace {

void writeErr(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

class Headless : public Service {
 public:
  // Nothing waits for input. The prompt goes to stderr as one line and the first button is the
  // answer, so title "Save" with text "a\nb" prints "Save: a b".
  Answer show(const QString& text, const QString& title, Icon, Buttons buttons) override {
    QString line = title.isEmpty() ? text : title + ": " + text;
    // "\r\n" is replaced first so that one line end becomes one space, not two.
    line.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
    writeErr(line + '\n');
    return firstButton(buttons);
  }
  void beep() override {}
};

// One line of stdin without its line end; false at the end of the input.
bool readAnswerLine(QByteArray* line) {
  line->clear();
  // At end of input, a partly typed line still counts: "yes" followed by EOF returns true with
  // "yes". Only an empty line at EOF returns false.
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
    // Line ends are unified to "\n" here; unlike Headless, a multi-line question keeps its lines.
    question.replace("\r\n", "\n").replace('\r', '\n');
    if (!title.isEmpty()) question = title + ": " + question;
    if (buttons == Buttons::Ok) {
      writeErr(question + '\n');
      return Answer::Ok;
    }
    // Anything but OkCancel (Ok is answered above) asks yes/no. YesNoCancel therefore offers no
    // cancel choice, and typing "cancel" gives No.
    const bool yesNo = buttons != Buttons::OkCancel;
    const Answer yes = yesNo ? Answer::Yes : Answer::Ok;
    const Answer no = yesNo ? Answer::No : Answer::Cancel;
    const QString choices = yesNo ? QStringLiteral(" [yes/no] ") : QStringLiteral(" [ok/cancel] ");
    if (assumeYes_) {
      // The question is echoed with the answer as if typed, so a log shows what was assumed.
      writeErr(question + choices + (yesNo ? "yes\n" : "ok\n"));
      return yes;
    }
    for (;;) {
      writeErr(question + choices);
      QByteArray line;
      // When input ends, the negative answer is given, after a newline so later output starts on a
      // fresh line.
      if (!readAnswerLine(&line)) {
        writeErr(QStringLiteral("\n"));
        return no;
      }
      // Surrounding blanks and case are ignored: " Y " matches "y". Unrecognised input asks again.
      const QByteArray a = line.trimmed().toLower();
      if (a == "y" || a == "yes" || a == "ok") return yes;
      if (a == "n" || a == "no" || a == "cancel") return no;
    }
  }
  void beep() override {}

 private:
  bool assumeYes_;
};

// g_mutex guards g_current, which is made headless on first use and never left null afterwards.
QMutex g_mutex;
std::shared_ptr<Service> g_current;

// Callers must hold g_mutex.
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
  // A null service installs a fresh headless one. The previous service is returned so the caller
  // can restore it.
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

bool displayAvailable() { return !display::usablePlatform().isEmpty(); }

bool terminalAvailable() { return ::isatty(STDIN_FILENO) == 1; }

// Each prompt is recorded and answered with the fixed answer.
Answer Recorder::show(const QString& text, const QString& title, Icon icon, Buttons buttons) {
  entries.append(Entry{text, title, icon, buttons});
  return answer;
}

}  // namespace mvnz::prompts
