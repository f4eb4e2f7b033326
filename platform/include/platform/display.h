#pragma once
// Whether a window can be opened, decided before any application object exists: Qt
// ends the program (status 134) when the platform it is pointed at cannot be used, so
// every program asks here first and runs without windows otherwise.
#include <QByteArray>
#include <QString>
#include <chrono>

struct xcb_connection_t;

namespace mvnz::display {

// How long the check waits for an X server to answer its connection. A server that
// accepts the connection and never answers (a stopped Xvfb, a suspended "ssh -X"
// client) would hold the check, and the program, for good: past this it counts as
// unusable.
inline constexpr std::chrono::milliseconds kAnswerLimit{3000};

// The connection the check made to the X server it chose, kept open until the
// application object has made its own: a server whose last client leaves resets itself
// and drops the connections made meanwhile, so a check that closed first could make
// Qt's connection fail (an abort) on a display where nothing else runs.
class HeldConnection {
 public:
  HeldConnection() = default;
  explicit HeldConnection(xcb_connection_t* connection) : connection_(connection) {}
  ~HeldConnection();
  HeldConnection(HeldConnection&& other) noexcept;
  HeldConnection& operator=(HeldConnection&& other) noexcept;
  HeldConnection(const HeldConnection&) = delete;
  HeldConnection& operator=(const HeldConnection&) = delete;

 private:
  xcb_connection_t* connection_ = nullptr;
};

// The Qt platform (an entry of QT_QPA_PLATFORM, options kept) a window can be opened
// on; "" when there is none. With QT_QPA_PLATFORM set, the first of its ";"-separated
// entries that is usable, as Qt tries them: "xcb" needs an X display that accepts a
// connection and has the screen DISPLAY names, "wayland..." a compositor socket that
// accepts one, "offscreen" and "minimal" are always usable, any other platform is
// not; each also needs its plug-in installed. Without it, a Wayland session's
// compositor first (XDG_SESSION_TYPE=wayland), then the X display, each as above.
// held, when given, keeps the X connection of the platform chosen (HeldConnection).
// why, when given and none is usable, says what was seen beyond the names
// (displayNames()), e.g. that the X server did not answer within kAnswerLimit; "" when
// there is nothing more to say.
QString usablePlatform(HeldConnection* held = nullptr, QString* why = nullptr);

// Something names a display or a platform (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM),
// whether or not it is usable.
bool displayNamed();
// "DISPLAY=:1.5 QT_QPA_PLATFORM=xcb": what names one, for a line that says why none is
// usable.
QString displayNames();

// Points Qt at the chosen platform while the application object is made
// (QT_QPA_PLATFORM), then puts the variable back as it was, so that the programs
// started later inherit the caller's environment; the check's connection is closed
// then too.
class PlatformScope {
 public:
  explicit PlatformScope(const QString& platform, HeldConnection held = {});
  ~PlatformScope();
  PlatformScope(const PlatformScope&) = delete;
  PlatformScope& operator=(const PlatformScope&) = delete;

 private:
  bool wasSet_;
  QByteArray was_;
  HeldConnection held_;
};

// The command line an application object is given: the program's name alone. Qt takes
// options of a program's command line as its own ("-display", "-platform" and the rest)
// and would open a display or platform the check never looked at, ending the program
// where it cannot; every program reads its own arguments itself. Lives as long as the
// application object, which keeps references to both.
class QtCommandLine {
 public:
  explicit QtCommandLine(char* programName) : argv_{programName, nullptr} {}
  QtCommandLine(const QtCommandLine&) = delete;
  QtCommandLine& operator=(const QtCommandLine&) = delete;
  int& argc() { return argc_; }
  char** argv() { return argv_; }

 private:
  int argc_ = 1;
  char* argv_[2];
};

}  // namespace mvnz::display
