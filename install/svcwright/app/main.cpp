// svcwright: installs or removes the daemon as a service.
//   "-install": one question, then the install with the default settings;
//   "-remove":  the removal, without a window;
//   otherwise:  the window.
// "--yes" beside -install answers its question Yes, for scripts. Without a usable
// display (display::usablePlatform) the question is asked on the terminal; with
// neither, -install is refused.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <utility>

#include "library/exitstatus.h"
#include "platform/display.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "svcwright/frmmain.h"
#include "svcwright/installer.h"

using namespace mvnz;

namespace {

int Refuse(const char* line, int status) {
  std::fprintf(stderr, "svcwright: %s\n", line);
  return status;
}

// -install where no window can ask: on the terminal, or Yes by --yes.
int InstallFromTerminal(bool yes) {
  if (!yes && !prompts::terminalAvailable())
    return Refuse("-install asks whether to install the service, and there is neither a display nor "
                  "a terminal to ask on; add --yes to install without the question",
                  kExitRefused);
  prompts::install(prompts::makeTerminal(yes));
  return svcwright::InstallAfterQuestion(paths::appDir());
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const bool yes = args.removeAll(QStringLiteral("--yes")) > 0;
  const QString commandLine = args.join(QLatin1Char(' '));
  // Qt reads none of the command line (display::QtCommandLine).
  display::QtCommandLine qtArgs(argv[0]);
  // The roads that show no window ask nothing of a display.
  if (commandLine == QLatin1String("-remove")) {
    QCoreApplication app(qtArgs.argc(), qtArgs.argv());
    return svcwright::RemoveWithoutWindow(paths::appDir());
  }
  const bool install = commandLine == QLatin1String("-install");
  if (install && yes) {
    QCoreApplication app(qtArgs.argc(), qtArgs.argv());
    return InstallFromTerminal(yes);
  }
  display::HeldConnection held;
  QString seen;
  const QString platform = display::usablePlatform(&held, &seen);
  if (install && platform.isEmpty()) {
    QCoreApplication app(qtArgs.argc(), qtArgs.argv());
    return InstallFromTerminal(yes);
  }
  if (platform.isEmpty())
    return Refuse(qPrintable(QStringLiteral("the window needs a display%1; svcwright -install and "
                                            "svcwright -remove work without one")
                                 .arg(seen.isEmpty() ? QString() : " (" + seen + ")")),
                  kExitFatal);
  const auto app = [&] {
    display::PlatformScope scope(platform, std::move(held));
    return std::make_unique<QApplication>(qtArgs.argc(), qtArgs.argv());
  }();
  prompts::install(prompts::makeQt());
  if (install) return svcwright::InstallAfterQuestion(paths::appDir());
  svcwright::frmMain window(paths::appDir());
  window.show();
  return app->exec();
}
