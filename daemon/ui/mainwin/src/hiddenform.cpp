/*
 * Drives the notification-area icon and the two pop-up menus of a windowed run. The constructor
 * loads the picture lists once and builds the menus. InitSystemTray then creates the icon through
 * MakeTray and starts a one-second watch of the desktop's tray. A 50 ms timer steps the start-up
 * pictures until StopStartupIcon, after which StepRunningIcon, CycleSystemTrayIcon and
 * ModifySystemTray pick running or stopped pictures. Menu choices become command words posted to
 * the daemon, or calls to callbacks the owner assigns, most of which are skipped when unset. The
 * view flag TrayIconShown records whether the tray holds the icon, and IconReachable reads it.
 */
#include "daemon/windows/hiddenform.h"

#include <QCursor>

#include "daemon/logging.h"
#include "daemon/queue.h"
#include "daemon/shellhelpers.h"
#include "images.h"
#include "platform/prompts.h"

namespace mvnz::mvnd {

// The outside index is shifted by first; with first 0 and six pictures, 5 yields the last picture
// while 6 or -1 yield nullopt, so every caller must check the result before using it.
std::optional<QIcon> ImageList::Image(int index) const {
  const int i = index - first;
  if (i < 0 || i >= images.size()) return std::nullopt;
  return images[i];
}

// Builds comma-separated command words: a running daemon is stopped first, so running as a service
// gives "STOP,STOPSERVICE", while an idle daemon outside a service gives just "SHUTDOWN".
QString EndDaemonWords(bool running, bool runningAsService) {
  const QString end = runningAsService ? QStringLiteral("STOPSERVICE") : QStringLiteral("SHUTDOWN");
  return running ? QStringLiteral("STOP,") + end : end;
}

namespace {
// An unset callback gives an empty caption instead of calling an empty std::function, which would
// throw bad_function_call.
QString CaptionOf(const std::function<QString()>& caption) {
  return caption ? caption() : QString();
}

// Puts the icon's new tooltip in the tray, adds and updates the icon there, and notes
// the icon as shown once the tray has it.
void ShowInTray(TrayIcon& tray, Daemon& d, const QString& tooltip) {
  tray.setTooltip(tooltip);
  tray.Add();
  tray.Modify();
  // Only state 2, which Modify sets, marks the icon shown; any other state leaves TrayIconShown as
  // it was.
  if (tray.State() == 2) d.view.TrayIconShown = true;
}
}  // namespace

// picStartup holds frames 0 to 5 with first 0, so Image(frame) reads the frame directly. picStop
// and pic1 to pic5 hold one picture each and are read at ImageIndex(), so they yield a picture
// only when that index minus their first is 0.
frmDummy::frmDummy(Daemon& d, QObject* parent) : QObject(parent), d_(d) {
  for (int f = 0; f <= 5; ++f) picStartup.images << images::Startup(f);
  picStartup.first = 0;  // read at the frame number
  picStop.images << images::Stopped();
  ImageList* running[] = {&pic1, &pic2, &pic3, &pic4, &pic5};
  for (int f = 0; f < 5; ++f) running[f]->images << images::Running(f);

  // Shows frame TrayFrame and then advances it modulo 6, so the six start-up pictures repeat every
  // 300 ms until the timer is stopped.
  tmrStartupIcon.setInterval(50);
  connect(&tmrStartupIcon, &QTimer::timeout, this, [this] {
    CycleStartupIcon(TrayFrame);
    TrayFrame = (TrayFrame + 1) % 6;
  });
  tmrTrayWatch.setInterval(1000);
  connect(&tmrTrayWatch, &QTimer::timeout, this, [this] { WatchTray(); });
  // The default runs the menu's own modal loop at the given point; PopupMenu is a member and can
  // be replaced, and an empty one makes Popup show nothing.
  PopupMenu = [](QMenu& menu, const QPoint& pos) { menu.exec(pos); };
  BuildMenus();
}

frmDummy::~frmDummy() = default;

// QString::toInt returns 0 for a suffix that is not a number, so such an instance reads its
// pictures at index 0.
int frmDummy::ImageIndex() const { return d_.settings.SettingsKeySuffix.toInt(); }

// The tray menu (mnuSysTray) and the message-bar menu (mnuMB) share several handlers. Their
// "Start" captions are rewritten by StateChanged, and StartStop reads that caption back to choose
// its command.
void frmDummy::BuildMenus() {
  mnuSysTray.setTitle(QStringLiteral("SysTray"));
  mnuAbout = mnuSysTray.addAction(QStringLiteral("About Mervane Daemon"));
  mnuSysTray.addSeparator();
  mnuStartStop = mnuSysTray.addAction(QStringLiteral("Start"));
  mnuSysTray.addSeparator();
  mnuShowLastMessageBar = mnuSysTray.addAction(QStringLiteral("MessageBar"));
  mnuShowLastMessageBar->setCheckable(true);
  mnuSetup = mnuSysTray.addAction(QStringLiteral("Configuration Manager"));
  mnuSysTray.addSeparator();
  mnuReload = mnuSysTray.addAction(QStringLiteral("Reload Configuration"));
  mnuSave = mnuSysTray.addAction(QStringLiteral("Save Configuration"));
  mnuSysTray.addSeparator();
  mnuEndDaemon = mnuSysTray.addAction(QStringLiteral("End Daemon"));
  mnuSysTray.addSeparator();
  mnuCancel = mnuSysTray.addAction(QStringLiteral("Cancel"));

  mnuMB.setTitle(QStringLiteral("MessageBar"));
  mnuOnTop = mnuMB.addAction(QStringLiteral("Always On Top"));
  mnuOnTop->setCheckable(true);
  mnuMB.addSeparator();
  mnuClearErrors = mnuMB.addAction(QStringLiteral("Clear Errorcounter"));
  mnuMB.addSeparator();
  mnuCM = mnuMB.addAction(QStringLiteral("Configuration Manager"));
  mnuRL = mnuMB.addAction(QStringLiteral("Reload Configuration"));
  mnuMB.addSeparator();
  mnuStartStopMB = mnuMB.addAction(QStringLiteral("Start"));
  mnuMB.addSeparator();
  mnuExit = mnuMB.addAction(QStringLiteral("End Daemon"));

  // Using this as the connection context ends every connection when this object is destroyed.
  auto on = [this](QAction* a, auto f) { connect(a, &QAction::triggered, this, f); };
  on(mnuAbout, [this] {
    if (ShowAbout) ShowAbout();
  });
  on(mnuStartStop, [this] { StartStop(); });
  on(mnuShowLastMessageBar, [this] {
    // The action has toggled its mark already: the mark is the bar's new state.
    const bool show = mnuShowLastMessageBar->isChecked();
    if (ShowMessageBar) ShowMessageBar(show);
    // The view flag is set even without a ShowMessageBar callback, so the next StateChanged keeps
    // the check mark.
    d_.view.MessageBarShown = show;
  });
  on(mnuSetup, [this] { StartConfigurationManager(d_); });
  on(mnuReload, [this] { ReloadConfiguration(); });
  on(mnuSave, [this] { d_.ui().SaveDaemonSettings(true); });
  on(mnuEndDaemon, [this] { EndDaemon(); });

  on(mnuOnTop, [this] {
    const bool top = mnuOnTop->isChecked();
    d_.view.MessageWindowOnTop = top;
    if (SetMessageBarOnTop) SetMessageBarOnTop(top);
  });
  // Without a callback, the counter is reset directly in the daemon's run state.
  on(mnuClearErrors, [this] {
    if (ClearErrorCounter)
      ClearErrorCounter();
    else
      d_.run.ErrorCount = 0;
  });
  on(mnuCM, [this] { StartConfigurationManager(d_); });
  on(mnuRL, [this] { ReloadConfiguration(); });
  on(mnuStartStopMB, [this] { StartStop(); });
  on(mnuExit, [this] { EndDaemon(); });
}

void frmDummy::EndDaemon() {
  PostCommand(d_, EndDaemonWords(d_.run.Running(), d_.run.RunningAsService));
}

void frmDummy::ReloadConfiguration() { PostCommand(d_, ReloadWords(d_.run.Running())); }

// Goes by the menu caption rather than the run state: exactly "Start" posts START, and any other
// caption posts STOP.
void frmDummy::StartStop() {
  PostCommand(d_, mnuStartStop->text() == QLatin1String("Start") ? QStringLiteral("START")
                                                                 : QStringLiteral("STOP"));
}

// shownState_ keeps the last state seen, so the animation restarts only on a change into Running
// and not on every call made while running. Both menus' captions and check marks are then
// refreshed from the daemon's state.
void frmDummy::StateChanged() {
  // A start begins the running animation at its first picture.
  if (d_.run.State == RunState::Running && shownState_ != RunState::Running) TrayFrame = 0;
  shownState_ = d_.run.State;
  mnuStartStop->setText(StartStopCaption(d_.run.State));
  mnuStartStopMB->setText(StartStopCaption(d_.run.State));
  mnuShowLastMessageBar->setChecked(d_.view.MessageBarShown);
  mnuOnTop->setChecked(d_.view.MessageWindowOnTop);
}

void frmDummy::Popup(QMenu& menu, const QPoint& pos) {
  if (PopupMenu) PopupMenu(menu, pos);
}

void frmDummy::PopupMessageBarMenu(const QPoint& globalPos) { Popup(mnuMB, globalPos); }

// Does nothing with NoTrayIcon, and no MakeTray or a null result leaves tray_ null, which the tray
// methods below check before touching the icon. The icon starts on the last start-up picture
// (frame 5) with an Idle tooltip and counts as shown after Add only in state 1. hadShell_ records
// whether a tray exists, so WatchTray acts only on changes.
void frmDummy::InitSystemTray() {
  if (d_.settings.NoTrayIcon) return;
  TrayFrame = 0;
  tray_ = MakeTray ? MakeTray() : nullptr;
  if (!tray_) return;
  connect(tray_.get(), &TrayIcon::MouseUp, this, [this](int button) { Tray_MouseUp(button); });
  if (auto icon = picStartup.Image(5)) tray_->setIcon(*icon);
  tray_->setTooltip(QStringLiteral("Idle, ") + CaptionOf(MainCaption));
  tray_->Add();
  if (tray_->State() == 1) d_.view.TrayIconShown = true;
  hadShell_ = tray_->HasShell();
  tmrTrayWatch.start();
}

// The main window hides to the tray only when this is true: an icon exists, was noted as shown,
// and the desktop has a notification area now.
bool frmDummy::IconReachable() const {
  return tray_ && d_.view.TrayIconShown && tray_->HasShell();
}

void frmDummy::WatchTray() {
  // The icon is not replaced under a handler of its own click.
  if (!tray_ || tray_->Dispatching()) return;
  // Only a change of presence acts: when the area returns, the icon is removed and added again;
  // when it goes, ShellLost lets the main window reappear.
  const bool shell = tray_->HasShell();
  if (shell == hadShell_) return;
  hadShell_ = shell;
  if (shell)
    RestartSystemTray();
  else if (ShellLost)
    ShellLost();
}

// The start-up animation runs only when there is an icon to draw on.
void frmDummy::StartStartupIcon() {
  if (tray_) tmrStartupIcon.start();
}

void frmDummy::StopStartupIcon() { tmrStartupIcon.stop(); }

// A frame outside 0 to 5 has no picture, so the call then changes neither the icon nor the
// tooltip.
void frmDummy::CycleStartupIcon(int& Frame) {
  if (d_.settings.NoTrayIcon || !tray_) return;
  const auto icon = picStartup.Image(Frame);
  if (!icon) return;
  tray_->setIcon(*icon);
  ShowInTray(*tray_, d_, QStringLiteral("Starting up..., ") + CaptionOf(MainCaption));
}

// Frames 0 to 4 pick pic1 to pic5, 5 picks picStop, and 6 picks pic1 again as the steady running
// picture. A frame outside 0 to 6 keeps the picture but still refreshes the tooltip, while a
// missing picture returns before the tooltip. Only frame 5 reads "Idle".
void frmDummy::CycleSystemTrayIcon(int& Frame) {
  if (d_.settings.NoTrayIcon || !tray_) return;
  const ImageList* lists[] = {&pic1, &pic2, &pic3, &pic4, &pic5, &picStop, &pic1};
  if (Frame >= 0 && Frame <= 6) {
    const auto icon = lists[Frame]->Image(ImageIndex());
    if (!icon) return;
    tray_->setIcon(*icon);
  }
  const QString state = Frame == 5 ? QStringLiteral("Idle, ") : QStringLiteral("Running, ");
  ShowInTray(*tray_, d_, state + CaptionOf(MainCaption));
}

// Cycles frames 0 to 4: at 4 it shows pic5 and sets TrayFrame back to 0.
void frmDummy::StepRunningIcon() {
  CycleSystemTrayIcon(TrayFrame);
  TrayFrame = (TrayFrame + 1) % 5;
}

// Picks pic1 or picStop at ImageIndex(). An instance with no such picture gets an error box, and
// its icon is left as it was.
void frmDummy::ModifySystemTray() {
  if (d_.settings.NoTrayIcon || !tray_) return;
  const auto icon = (d_.run.Running() ? pic1 : picStop).Image(ImageIndex());
  if (!icon) {
    prompts::message(
        QStringLiteral("ERROR: SystemTray Error [mvnd][no tray picture for instance %1]")
            .arg(d_.settings.SettingsKeySuffix),
        QStringLiteral("ERROR SYSTRAY"), prompts::Icon::Critical);
    return;
  }
  tray_->setIcon(*icon);
  ShowInTray(*tray_, d_,
             (d_.run.Running() ? QStringLiteral("Running, ") : QStringLiteral("Idle, ")) +
                 CaptionOf(MainCaption));
}

// Stops the main window's retry timer before anything else. It then clears the shown flag, removes
// the icon and, unless NoTrayIcon, adds it again through ModifySystemTray, whose Add and Modify
// set the flag once more.
void frmDummy::RestartSystemTray() {
  if (StopRestartTimer) StopRestartTimer();
  d_.view.TrayIconShown = false;
  if (tray_) tray_->Remove();
  if (!d_.settings.NoTrayIcon) ModifySystemTray();
  WriteLogLine(d_, QStringLiteral("S"), QStringLiteral("SystemTray Restarted!"), 0, {}, -1);
}

// Both timers stop first so that neither reaches the icon afterwards. The shown flag is cleared
// even when there is no icon.
void frmDummy::RemoveSystemTray() {
  tmrStartupIcon.stop();
  tmrTrayWatch.stop();
  if (tray_) {
    tray_->Remove();
    // An event may still be on its way to the icon (or be delivered to it below this
    // call): the object goes once control is back in the loop that runs now.
    disconnect(tray_.get(), nullptr, this, nullptr);
    // Ownership passes from the unique_ptr to Qt's parent tree, and deleteLater frees the object
    // on return to the event loop.
    TrayIcon* gone = tray_.release();
    gone->setParent(this);
    gone->deleteLater();
  }
  d_.view.TrayIconShown = false;
}

// Button 2 queues the tray menu and button 1 shows the main window, but only once the daemon is
// initialized. Setting trayMenuOpen_ before queuing makes further right-clicks before the menu
// opens queue no second menu.
void frmDummy::Tray_MouseUp(int Button) {
  // The menu, or a box chosen there, is still open: the click goes nowhere.
  if (trayMenuOpen_) return;
  if (Button == 2) {
    // The menu's loop runs from the main loop, never under the icon's own click: the
    // desktop may take the icon (and the window it has) away while the menu is open.
    trayMenuOpen_ = true;
    QMetaObject::invokeMethod(this, [this] { OpenTrayMenu(); }, Qt::QueuedConnection);
  } else if (Button == 1 && d_.run.DaemonInitialized) {
    if (ShowMainWindow) ShowMainWindow();
  }
}

// Shows no menu during shutdown. The flag is cleared only after Popup returns, when the menu's
// loop has ended, so clicks made while the menu is open are ignored.
void frmDummy::OpenTrayMenu() {
  if (!d_.run.ShuttingDown) Popup(mnuSysTray, QCursor::pos());
  trayMenuOpen_ = false;
}

}  // namespace mvnz::mvnd
