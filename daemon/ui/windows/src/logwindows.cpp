/*
 * Owns the daemon's log window and its message bar, passes log rows, status messages and error
 * counts on to them, and loads and saves their places and sizes under the daemon's settings key.
 * Every call that passes something on tests its QPointer first, so a window already destroyed is
 * skipped rather than touched. Stored places and sizes are in twips and become pixels through Px
 * on load and through multiplying by kTwips on save. Visibility and on-top changes go through
 * setters that update both the bar and d.view, and StateChanged then refreshes the menus' check
 * marks.
 */
#include "daemon/windows/logwindows.h"
#include <cmath>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>

#include "daemon/config.h"
#include "daemon/logging.h"
#include "daemon/windows/buffersizedialog.h"
#include "daemon/windows/logwindow.h"
#include "daemon/windows/messagebar.h"
#include "daemon/windows/windowsettings.h"
#include "platform/prompts.h"

namespace mvnz::mvnd {

namespace {

// Twips per pixel used for every stored coordinate here.
constexpr int kTwips = 15;

// Rounds to the nearest pixel: 4800 twips give 320 px, and 22 twips (1.47) give 1 px.
int Px(int twips) { return int(std::lround(double(twips) / kTwips)); }

// Start-up fits the time column to a time text and its icon, plus 20.
void FitTimeColumn(QTableWidget* grid) {
  const int text =
      QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("88-88-8888 88:88.88"));
  grid->setColumnWidth(0, text + grid->iconSize().width() + 12 + 20);
}

}  // namespace

// Each QPointer becomes null once its widget is destroyed, which is what the null tests in every
// method rely on.
struct LogWindows::Impl {
  explicit Impl(Daemon& daemon) : d(daemon) {}
  Daemon& d;
  QPointer<LogWindow> log;
  QPointer<frmMessage> bar;
  QPointer<QWidget> mainWindow;
};

LogWindows::LogWindows(Daemon& d, QObject* parent) : QObject(parent), m(new Impl(d)) {
  // Both windows are created without a parent; the destructor deletes the log window only while it
  // still has none.
  m->log = new LogWindow(d);
  m->bar = new frmMessage(d);
  QObject::connect(m->log, &LogWindow::buffersizeRequested, this,
                   [this] { ShowBuffersizeDialog(); });
  // A bar the window manager closed is a hidden bar: the menu's mark and what a save
  // stores follow it.
  QObject::connect(m->bar, &frmMessage::closedFromOutside, this, [this] {
    SetMessageBarShown(false);
    m->d.ui().StateChanged();
  });
  // Fitted again in SetupLogColumns, so a later column setup does not undo this width.
  FitTimeColumn(m->log->lvLogwindow);
}

LogWindows::~LogWindows() {
  // The main window owns the log window once it has taken it; the bar is ours.
  if (m->log && !m->log->parent()) delete m->log;
  delete m->bar;
}

LogWindow* LogWindows::logWindow() const { return m->log; }
frmMessage* LogWindows::messageBar() const { return m->bar; }
void LogWindows::setMainWindow(QWidget* mainWindow) { m->mainWindow = mainWindow; }
void LogWindows::setMessageBarMenu(QMenu* menu) {
  if (m->bar) m->bar->setMenu(menu);
}

void LogWindows::ClearLogWindow() {
  if (m->log) m->log->ClearRows();
  // Shows the running count again without resetting it; only ClearErrorCounter sets it to zero.
  if (m->bar) m->bar->SetErrorCount(m->d.run.ErrorCount);
}

void LogWindows::RemoveOldestLogRow() {
  if (m->log) m->log->RemoveOldestRow();
}

void LogWindows::AddLogWindowLine(const QString& timeText, const QString& text, int level) {
  if (m->log) m->log->AddLogWindowLine(timeText, text, level, false);
}

void LogWindows::RefillLogSelector(const QStringList& entries) {
  if (m->log) m->log->RefillSelector(entries);
}

void LogWindows::SetupLogColumns() {
  if (!m->log) return;
  m->log->SetupLogColumns();
  FitTimeColumn(m->log->lvLogwindow);
}

void LogWindows::ShowLastMessage(const QString& text, int level, qint64 errors) {
  if (m->bar) m->bar->ShowMessage(text, level, errors);
}

void LogWindows::LoadDaemonSettings() {
  const WindowSettings s = ReadWindowSettings(DaemonSettingsKey(m->d.settings));
  if (QWidget* w = m->mainWindow) {
    // The left and top values are dereferenced here, so the read settings must hold them; the
    // bar's setters below take twips and convert themselves.
    w->move(Px(*s.LogWindowLeft), Px(*s.LogWindowTop));
    w->resize(Px(s.LogWindowWidth), Px(s.LogWindowHeight));
  }
  if (frmMessage* bar = m->bar) {
    bar->setLeft(*s.MessageWindowLeft);
    bar->setTop(s.MessageWindowTop);
    bar->setWidth(s.MessageWindowWidth);
  }
  // On-top goes first: its flag change hides a shown bar, and the show or hide after it sets the
  // final visibility.
  SetMessageBarOnTop(s.MessageWindowOnTop);
  SetMessageBarShown(s.MessageWindowStatus);
  if (m->bar) {
    m->bar->lblMessage->setText(QString());
    // The instance number is known from the first reload on.
    m->bar->picID->setPixmap(InstancePicture(m->d.settings.SettingsKeySuffix.toInt()));
  }
  // The menus' check marks follow MessageBarShown and MessageWindowOnTop.
  m->d.ui().StateChanged();
}

void LogWindows::SaveDaemonSettings(bool silent) {
  const QString key = DaemonSettingsKey(m->d.settings);
  // Values without a window to read them from are stored as they were.
  WindowSettings s = ReadWindowSettings(key);
  // Emptied so that a minimised window, or a missing bar, leaves these places unset instead of
  // keeping the old ones.
  s.LogWindowTop.reset();
  s.LogWindowLeft.reset();
  s.MessageWindowLeft.reset();
  // 150 is written whenever no log window exists to read the first column from.
  s.LogColumnWidth1 = 150;
  if (m->log) {
    s.LogColumnWidth1 = m->log->lvLogwindow->columnWidth(0);
    s.LogColumnWidth2 = m->log->lvLogwindow->columnWidth(1);
  }
  s.BufferSize = m->d.settings.BufferSize;
  if (QWidget* w = m->mainWindow) {
    // A minimised window has no place worth restoring.
    if (!w->isMinimized()) {
      // A window at x = 100 px is stored as 1500 twips.
      s.LogWindowTop = w->frameGeometry().y() * kTwips;
      s.LogWindowLeft = w->frameGeometry().x() * kTwips;
    }
    s.LogWindowWidth = w->width() * kTwips;
    s.LogWindowHeight = w->height() * kTwips;
  }
  if (frmMessage* bar = m->bar) {
    s.MessageWindowLeft = bar->Left();
    s.MessageWindowTop = bar->Top();
    s.MessageWindowWidth = bar->Width();
  }
  s.MessageWindowStatus = m->d.view.MessageBarShown;
  s.MessageWindowOnTop = m->d.view.MessageWindowOnTop;
  WriteWindowSettings(key, s);
  if (!silent)
    prompts::message(QStringLiteral("Settings have been saved!"), QStringLiteral("Settings Saved"),
                     prompts::Icon::Information);
  // The log line is written whether or not the box was shown.
  WriteLogLine(m->d, QStringLiteral("S"), QStringLiteral("Configuration saved"), 0);
}

void LogWindows::ShowBuffersizeDialog() {
  // Modal dialog on the stack, parented to the main window; exec blocks until it is closed.
  frmBuffersizeSetup dialog(m->d, m->mainWindow);
  dialog.txtBuffer->setText(QString::number(m->d.settings.BufferSize));
  dialog.exec();
}

void LogWindows::SetMessageBarShown(bool shown) {
  if (m->bar) {
    if (shown)
      m->bar->show();
    else
      m->bar->hide();
  }
  // The view flag follows the request even when no bar exists.
  m->d.view.MessageBarShown = shown;
}

void LogWindows::SetMessageBarOnTop(bool onTop) {
  if (m->bar) m->bar->SetOnTop(onTop);
  m->d.view.MessageWindowOnTop = onTop;
}

void LogWindows::ClearErrorCounter() {
  m->d.run.ErrorCount = 0;
  if (m->bar) m->bar->SetErrorCount(0);
}

}  // namespace mvnz::mvnd
