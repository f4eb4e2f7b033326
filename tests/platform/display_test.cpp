// Which platform a window can be opened on, over a live one-screen X server, a display
// name that no server answers, and forced platforms: the answer Qt would reach without
// ending the program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "platform/display.h"
#include "platform/prompts.h"
#include "testenv.h"
#include "xserver.h"

using namespace mvnz;

namespace {

// Sets or clears (nullptr) the variables that name a display for the life of the object.
struct DisplayEnv {
  DisplayEnv(const char* display, const char* platform, const char* session = nullptr) {
    set("DISPLAY", display);
    set("QT_QPA_PLATFORM", platform);
    set("XDG_SESSION_TYPE", session);
    set("WAYLAND_DISPLAY", nullptr);
  }
  ~DisplayEnv() {
    for (const auto& [name, value] : saved) {
      if (value.isNull())
        qunsetenv(name);
      else
        qputenv(name, value);
    }
  }
  void set(const char* name, const char* value) {
    saved.append({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    if (value)
      qputenv(name, value);
    else
      qunsetenv(name);
  }
  QList<std::pair<const char*, QByteArray>> saved;
};

}  // namespace

TEST(UsableDisplay, ScreenAndForcedPlatformDecide) {
  test::XServer x;
  ASSERT_FALSE(x.name().isEmpty()) << "Xvfb did not start";
  const QByteArray live = x.name().toLatin1();
  const QByteArray gone = ":" + QByteArray::number(7000 + QCoreApplication::applicationPid() % 900);
  ASSERT_FALSE(QFile::exists("/tmp/.X11-unix/X" + gone.mid(1)));
  const struct {
    QByteArray display;
    const char* platform;
    const char* session;
    QString expected;
  } cases[] = {
      {live, nullptr, nullptr, "xcb"},
      {live + ".0", nullptr, nullptr, "xcb"},
      {live + ".5", nullptr, nullptr, ""},  // the server has one screen
      {live + ".5", "xcb", nullptr, ""},
      {gone, nullptr, nullptr, ""},
      {{}, nullptr, nullptr, ""},
      {{}, "xcb", nullptr, ""},
      {{}, "wayland", nullptr, ""},  // no compositor socket
      {live, "wayland", nullptr, ""},
      {live, "wayland;xcb", nullptr, "xcb"},
      {live, nullptr, "wayland", "xcb"},
      {live, "xcb:nograb", nullptr, "xcb:nograb"},
      {{}, "offscreen", nullptr, "offscreen"},
      {live + ".5", "xcb;offscreen", nullptr, "offscreen"},
      {{}, "minimal", nullptr, "minimal"},
      {live, "eglfs", nullptr, ""},
      {live, "nosuchplatform", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display.toStdString() + " " + (c.platform ? c.platform : "-") + " " +
                 (c.session ? c.session : "-"));
    DisplayEnv env(c.display.isEmpty() ? nullptr : c.display.constData(), c.platform, c.session);
    EXPECT_EQ(display::usablePlatform(), c.expected);
    EXPECT_EQ(prompts::displayAvailable(), !c.expected.isEmpty());
  }
}

TEST(UsableDisplay, PlatformScopePutsTheVariableBack) {
  {
    DisplayEnv env(nullptr, nullptr);
    {
      display::PlatformScope scope("xcb");
      EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb");
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
  }
  DisplayEnv env(nullptr, "wayland;xcb");
  {
    display::PlatformScope scope("xcb");
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb");
  }
  EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "wayland;xcb");
}

// An X server where nothing else runs resets itself when the check's connection closes,
// and drops a connection made meanwhile: Qt's, made right after the check, would fail
// (an abort). The check's connection, held, keeps the server up until the next one is
// made; a check that finds the server resetting says it is not usable.
TEST(UsableDisplay, HeldCheckKeepsAnIdleServerUpForTheNextConnection) {
  test::XServer x(test::XServer::Reset::WhenIdle);
  ASSERT_FALSE(x.name().isEmpty()) << "Xvfb did not start";
  const QByteArray live = x.name().toLatin1();
  DisplayEnv env(live.constData(), nullptr);
  int checked = 0;
  for (int round = 0; round < 60; ++round) {
    display::HeldConnection held;
    if (display::usablePlatform(&held) != QLatin1String("xcb")) continue;
    ++checked;
    EXPECT_EQ(display::usablePlatform(), QString("xcb"))
        << "the next connection failed, round " << round;
  }
  EXPECT_GT(checked, 0);
}

// An X server that accepts the connection and never answers (a stopped one): the check
// stops waiting after its limit, says why, and takes the next entry of a forced list;
// once the server answers again it counts again, the attempt given up on closing itself.
TEST(UsableDisplay, AServerThatNeverAnswersIsNotUsable) {
  test::XServer x;
  ASSERT_FALSE(x.name().isEmpty()) << "Xvfb did not start";
  const QByteArray live = x.name().toLatin1();
  ASSERT_TRUE(x.freeze());
  const struct {
    const char* platform;
    QString expected;
  } cases[] = {{nullptr, ""}, {"xcb", ""}, {"xcb;offscreen", "offscreen"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform ? c.platform : "-");
    DisplayEnv env(live.constData(), c.platform);
    display::HeldConnection held;
    QString why;
    EXPECT_EQ(display::usablePlatform(&held, &why), c.expected);
    if (c.expected.isEmpty())
      EXPECT_EQ(why, "the X server of DISPLAY=" + x.name() + " did not answer within 3 s");
  }
  ASSERT_TRUE(x.resume());
  DisplayEnv env(live.constData(), nullptr);
  EXPECT_EQ(display::usablePlatform(), QString("xcb"));
}
