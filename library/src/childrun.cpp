#include "library/childrun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <memory>

#include "library/waitdispatch.h"
#include "platform/fileops.h"
#include "platform/paths.h"

namespace mvnz {

namespace {

bool StepUntilFinished(QProcess& p, int limitMs, int stepMs) {
  QElapsedTimer waited;
  waited.start();
  while (p.state() != QProcess::NotRunning) {
    if (limitMs >= 0 && waited.elapsed() >= limitMs) return false;
    CWaitNDispatch wait;
    const auto ended =
        QObject::connect(&p, &QProcess::finished, &wait, [&wait] { wait.Cancel(); });
    const long left = limitMs < 0 ? stepMs : std::min<long>(stepMs, limitMs - waited.elapsed());
    wait.Wait(std::max<long>(left, 1));
    QObject::disconnect(ended);
    QCoreApplication::processEvents();
  }
  return true;
}

// Why the program at path cannot be started, "" when it can: missing, not a file, not
// to be run by this user, or named by bytes a child's command cannot carry.
QString WhyNotRunnable(const QString& program) {
  const QByteArray native = fileops::encodeName(program);
  struct stat st {};
  if (::stat(native.constData(), &st) != 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) return QStringLiteral("%1 was not found").arg(program);
    return QStringLiteral("%1 cannot be reached: %2")
        .arg(program, QString::fromLocal8Bit(std::strerror(e)));
  }
  if (!S_ISREG(st.st_mode)) return QStringLiteral("%1 is not a program file").arg(program);
  if (::faccessat(AT_FDCWD, native.constData(), X_OK, AT_EACCESS) != 0)
    return QStringLiteral("%1 has no permission to run for this user (mode %2)")
        .arg(program)
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
  if (fileops::holdsNonUtf8(program))
    return QStringLiteral("%1 cannot be started: its path is not UTF-8 text").arg(program);
  return {};
}

}  // namespace

ChildRun RunChild(const QString& folder, const QString& name, const QStringList& args,
                  int limitMs, ChildOutput output, int stepMs) {
  ChildRun run;
  run.program = paths::join(folder, name);
  run.errorText = WhyNotRunnable(run.program);
  if (!run.errorText.isEmpty()) return run;
  auto p = std::make_unique<QProcess>();
  p->setProgram(run.program);
  p->setArguments(args);
  if (output == ChildOutput::Capture)
    p->setProcessChannelMode(QProcess::MergedChannels);
  else
    p->setProcessChannelMode(QProcess::ForwardedChannels);
  p->setStandardInputFile(QProcess::nullDevice());
  p->start();
  if (!p->waitForStarted(30000)) {
    run.errorText = QStringLiteral("%1 cannot be started: %2").arg(run.program, p->errorString());
    return run;
  }
  if (!StepUntilFinished(*p, limitMs, stepMs)) {
    run.state = ChildRun::State::StillRunning;
    // Destroying the process object would kill the child: it lives on, owned by the
    // child's end, and is freed by the event loop once the child has ended.
    QProcess* left = p.release();
    QObject::connect(left, &QProcess::finished, left, &QObject::deleteLater);
    return run;
  }
  run.output = QString::fromLocal8Bit(p->readAll()).trimmed();
  if (p->exitStatus() == QProcess::CrashExit) {
    run.state = ChildRun::State::Crashed;
    return run;
  }
  run.state = ChildRun::State::Exited;
  run.exitCode = p->exitCode();
  return run;
}

}  // namespace mvnz
