// deployer: removes an installation. Only "-remove" does anything: with a display it
// shows its window; without one that can be used (display::usablePlatform) it asks the
// window's questions on the terminal.
// "--yes" carries out the window's initial ticks (the service only) without asking.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <utility>

#include "deployer/frmremove.h"
#include "library/exitstatus.h"
#include "platform/display.h"
#include "platform/paths.h"
#include "platform/prompts.h"

using namespace mvnz;

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const bool yes = args.removeAll(QStringLiteral("--yes")) > 0;
  if (args.join(QLatin1Char(' ')) != QLatin1String("-remove")) return 0;
  // Qt reads none of the command line (display::QtCommandLine).
  display::QtCommandLine qtArgs(argv[0]);
  display::HeldConnection held;
  // --yes shows no window: no display is asked for.
  const QString platform = yes ? QString() : display::usablePlatform(&held);
  if (platform.isEmpty()) {
    QCoreApplication app(qtArgs.argc(), qtArgs.argv());
    if (!yes && !prompts::terminalAvailable()) {
      std::fprintf(stderr,
                   "deployer: -remove asks what to remove, and there is neither a display nor a "
                   "terminal to ask on; add --yes to remove the service only\n");
      return kExitRefused;
    }
    prompts::install(prompts::makeTerminal(yes));
    return deployer::RemoveWithoutWindow(paths::appDir(), yes);
  }
  const auto app = [&] {
    display::PlatformScope scope(platform, std::move(held));
    return std::make_unique<QApplication>(qtArgs.argc(), qtArgs.argv());
  }();
  prompts::install(prompts::makeQt());
  deployer::frmRemove window(paths::appDir());
  window.exec();
  return 0;
}
