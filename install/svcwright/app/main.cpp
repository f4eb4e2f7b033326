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
  if (commandLine == QLatin1String("-remove")) {
    QCoreApplication app(argc, argv);
    return svcwright::RemoveWithoutWindow(paths::appDir());
  }
  display::HeldConnection held;
  const QString platform = display::usablePlatform(&held);
  if (commandLine == QLatin1String("-install") && (yes || platform.isEmpty())) {
    QCoreApplication app(argc, argv);
    return InstallFromTerminal(yes);
  }
  if (platform.isEmpty())
    return Refuse("the window needs a display; svcwright -install and svcwright -remove work "
                  "without one",
                  kExitFatal);
  const auto app = [&] {
    display::PlatformScope scope(platform, std::move(held));
    return std::make_unique<QApplication>(argc, argv);
  }();
  prompts::install(prompts::makeQt());
  if (commandLine == QLatin1String("-install"))
    return svcwright::InstallAfterQuestion(paths::appDir());
  svcwright::frmMain window(paths::appDir());
  window.show();
  return app->exec();
}
