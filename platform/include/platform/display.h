#pragma once
// Whether a window can be opened, decided before any application object exists: Qt
// ends the program (status 134) when the platform it is pointed at cannot be used, so
// every program asks here first and runs without windows otherwise.
#include <QByteArray>
#include <QString>

namespace mvnz::display {

// The Qt platform (an entry of QT_QPA_PLATFORM, options kept) a window can be opened
// on; "" when there is none. With QT_QPA_PLATFORM set, the first of its ";"-separated
// entries that is usable, as Qt tries them: "xcb" needs an X display that accepts a
// connection and has the screen DISPLAY names, "wayland..." a compositor socket that
// accepts one, "offscreen" and "minimal" are always usable, any other platform is
// not; each also needs its plug-in installed. Without it, a Wayland session's
// compositor first (XDG_SESSION_TYPE=wayland), then the X display, each as above.
QString usablePlatform();

// Something names a display or a platform (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM),
// whether or not it is usable.
bool displayNamed();
// "DISPLAY=:1.5 QT_QPA_PLATFORM=xcb": what names one, for a line that says why none is
// usable.
QString displayNames();

// Points Qt at the chosen platform while the application object is made
// (QT_QPA_PLATFORM), then puts the variable back as it was, so that the programs
// started later inherit the caller's environment.
class PlatformScope {
 public:
  explicit PlatformScope(const QString& platform);
  ~PlatformScope();
  PlatformScope(const PlatformScope&) = delete;
  PlatformScope& operator=(const PlatformScope&) = delete;

 private:
  bool wasSet_;
  QByteArray was_;
};

}  // namespace mvnz::display
