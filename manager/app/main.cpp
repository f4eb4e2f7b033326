// MervaneZuri: the configuration manager's entry point.
#include <signal.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "library/version.h"
#include "manager/identity.h"
#include "manager/startup.h"
#include "manager/ui/manager.h"
#include "manager/ui/splash.h"
#include "platform/display.h"
#include "platform/fileops.h"
#include "platform/process.h"
#include "platform/prompts.h"
#include "platform/runtimefolder.h"
#include "platform/signalwatch.h"
#include "platform/windowlink.h"

using namespace mvnz;
using namespace mvnz::manager;

int main(int argc, char** argv) {
  // The command line as given, before Qt takes its own options out of it.
  QStringList arguments;
  // A path argument keeps bytes that are not UTF-8 (fileops::decodeName).
  for (int i = 1; i < argc; ++i) arguments << fileops::decodeName(argv[i]);

  // The manager is a window: without a display it can use it ends with a line, not in
  // Qt's abort.
  display::HeldConnection held;
  QString seen;
  const QString platform = display::usablePlatform(&held, &seen);
  if (platform.isEmpty()) {
    const QString names = display::displayNames();
    QString why = names.isEmpty() ? QStringLiteral("none is named")
                                  : QStringLiteral("none is usable [%1]").arg(names);
    if (!seen.isEmpty()) why += QStringLiteral(": ") + seen;
    std::fprintf(stderr, "MervaneZuri: the configuration manager needs a display, and %s\n",
                 qPrintable(why));
    return 1;
  }
  // Qt reads none of the command line: the path argument is the manager's alone.
  display::QtCommandLine qtArgs(argv[0]);
  const auto application = [&] {
    display::PlatformScope scope(platform, std::move(held));
    return std::make_unique<QApplication>(qtArgs.argc(), qtArgs.argv());
  }();
  QApplication& app = *application;
  // The window's name must be exactly its caption: no display name is set, since
  // the platform would append it.
  QApplication::setQuitOnLastWindowClosed(false);
  // Without a screen (the offscreen platform) nobody could answer a box: prompts then
  // go to stderr and take their default answer.
  const bool headless = QGuiApplication::platformName() == QLatin1String("offscreen");
  prompts::install(headless ? prompts::makeHeadless() : prompts::makeQt());
  const QString title = QLatin1String(kProgramTitle);

  // One copy per account, whatever the environment of each. A runtime folder that
  // cannot be trusted is said as such, not as another copy.
  process::InstanceLock lock(process::managerLockName());
  QString refused = runtimefolder::prepare();
  if (refused.isEmpty() && !lock.tryLock()) refused = InstanceRefusal(lock);
  if (!refused.isEmpty()) {
    prompts::message(refused, title, prompts::Icon::Exclamation);
    return 1;
  }

  Session session;
  session.VersionText = VersionText();
  ui::Manager manager(session);

  // Every way out ends in the one exit path: a closed terminal (SIGHUP) too. Watched
  // before the window link is there to be found.
  signalwatch::watch(&app, {SIGTERM, SIGINT, SIGHUP}, [&manager](int) { manager.ExitManager(); });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                   [&manager](QSessionManager&) { manager.ExitManager(); });

  // Only the holder of the lock listens, so the daemon's request reaches this copy; while
  // it starts (no main window shown yet) the request is answered "not shown".
  windowlink::Listener link(WindowLinkPath(session.VersionText), [&manager] {
    if (!manager.window().isVisible()) return false;
    manager.raiseWindow();
    return true;
  });
  QString linkError;
  if (!link.listen(&linkError))
    std::fprintf(stderr, "MervaneZuri: window link not available: %s\n", qPrintable(linkError));

  QApplication::setOverrideCursor(Qt::WaitCursor);
  ui::StartupWindow splash(SplashVersionLabel(session.VersionText, versionRevision()));
  splash.showProgressOf(session);
  splash.show();
  splash.repaint();

  StartupHooks hooks;
  hooks.pictures = &manager.images();
  hooks.progress = &splash;
  hooks.startWebUpdate = [&manager] { manager.startWebUpdate(false); };
  QString error;
  bool started = false;
  try {
    InitManager(session, arguments, hooks);
    started = true;
  } catch (const std::exception& e) {  // e.g. out of memory on a huge file
    error = QString::fromLocal8Bit(e.what());
  }
  QApplication::restoreOverrideCursor();
  if (!started) {
    splash.close();
    prompts::message(InitErrorText(error), title);
    manager.ExitManager();
    return 1;
  }
  splash.waitForUnload();
  if (session.Exiting) return 0;
  manager.window().show();
  manager.window().repaint();
  // What the load met, said from inside the event loop, so that an exit requested
  // while its box is up ends the run.
  QTimer::singleShot(0, &manager.window(), [&manager] { manager.reportLoad(); });
  return app.exec();
}
