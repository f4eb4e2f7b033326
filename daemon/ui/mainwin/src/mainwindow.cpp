/*
 * Builds the main window (banner, about picture, button strip, log area and menu bar) and the
 * About box, keeping sizes in twips as well as pixels. Buttons and menu items post command words
 * to the daemon or call callbacks the owner sets (RestartSystemTray, IconReachable, RunModal), and
 * StateChanged rewrites captions and enabled states from the run state. The constructor records
 * the log area's margins after its first layout, and from then on every resize of the central
 * widget keeps those margins by resizing the log area. Closing or minimising hides the window to
 * the tray when the icon is reachable, and only during shutdown does a close go through.
 */
#include "daemon/windows/mainwindow.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/panehost.h"
#include "controls/propertybag.h"
#include "daemon/queue.h"
#include "daemon/shellhelpers.h"
#include "daemon/windows/hiddenform.h"
#include "images.h"
#include "library/version.h"
#include "platform/prompts.h"

namespace mvnz::mvnd {

using controls::kTwipsPerPixel;
using controls::ZephContainer;

namespace {

// Integer division truncates, so any twips beyond a whole pixel are lost.
int Px(int twips) { return twips / kTwipsPerPixel; }

// Start-up geometry of the window's client area and the inner controls (pixels).
constexpr int kInitialWidth = kMinLayoutWidth / kTwipsPerPixel;  // 538
constexpr int kInitialHeight = 4230 / kTwipsPerPixel;            // 282
// Also sizes the daemon picture, which is drawn 4 pixels smaller.
constexpr int kBannerHeight = 40;
constexpr int kStripTop = 44, kStripHeight = 44;
// The strip ends at 44 + 44 = 88, so the log area starts 4 pixels below it, and the same 4 pixels
// serve as its left, right and bottom margin.
constexpr int kLogLeft = 4, kLogTop = 92;

}  // namespace

// Round-trips the container's own properties through an empty bag, so it applies its current
// settings again; a null container is ignored.
void LoadContainer(ZephContainer* container) {
  if (!container) return;
  controls::PropertyBag bag;
  container->WriteProperties(bag);
  container->ReadProperties(bag);
}

// An empty MainCaption falls back to the design caption.
QString WindowCaption(const WindowState& view) {
  return view.MainCaption.isEmpty() ? QString::fromUtf8(kDesignCaption) : view.MainCaption;
}

// ---- about box ------------------------------------------------------------------

QString frmAbout::SupportUrl() { return QStringLiteral("https://www.orvendel.example/support/"); }

// The version text comes from the daemon's settings and the build number from versionRevision().
frmAbout::frmAbout(const Daemon& d, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Mervane Daemon"));
  auto* layout = new QVBoxLayout(this);
  picAbout = new QLabel(this);
  picAbout->setPixmap(images::Daemon(64));
  picAbout->setAlignment(Qt::AlignCenter);
  lblTitle = new QLabel(QStringLiteral("Mervane Zuri"), this);
  QFont title = lblTitle->font();
  title.setBold(true);
  title.setPointSize(title.pointSize() + 4);
  lblTitle->setFont(title);
  lblTitle->setAlignment(Qt::AlignCenter);
  lblVersion = new QLabel(QStringLiteral("Version ") + d.settings.VersionText, this);
  lblVersion->setAlignment(Qt::AlignCenter);
  lblBuild = new QLabel(QStringLiteral("Build %1").arg(versionRevision()), this);
  lblBuild->setAlignment(Qt::AlignCenter);
  lblSupport = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(SupportUrl()), this);
  lblSupport->setAlignment(Qt::AlignCenter);
  lblSupport->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // The link opens the default browser through the daemon's own helper; without one a
  // box says so.
  connect(lblSupport, &QLabel::linkActivated, this, [](const QString& url) {
    // OpenInBrowser returns an error text, and an empty one means the page was opened.
    if (const QString failed = OpenInBrowser(url); !failed.isEmpty())
      prompts::message(failed, QStringLiteral("Cannot Open"), prompts::Icon::Exclamation);
  });
  cmdClose = new QPushButton(QStringLiteral("Close"), this);
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
  for (QWidget* w : {static_cast<QWidget*>(picAbout), static_cast<QWidget*>(lblTitle),
                     static_cast<QWidget*>(lblVersion), static_cast<QWidget*>(lblBuild),
                     static_cast<QWidget*>(lblSupport)})
    layout->addWidget(w);
  layout->addWidget(cmdClose, 0, Qt::AlignCenter);
}

// ---- main window ----------------------------------------------------------------

frmMain::frmMain(Daemon& d, QWidget* parent) : QMainWindow(parent), d_(d) {
  // The title stays the design caption until the StateChanged call at the end of the constructor
  // replaces it with WindowCaption.
  setWindowTitle(QString::fromUtf8(kDesignCaption));
  setWindowIcon(QIcon(images::Daemon(32)));
  auto* central = new QWidget(this);
  setCentralWidget(central);
  // The filter relayouts on each resize of the central widget, but only once RecordMargins has
  // run.
  central->installEventFilter(this);
  BuildStrip();
  BuildMenus();

  // The starting size is the client area minus the margins; with the 538×282 start size noted
  // above, the log area is 530×186 pixels.
  logArea = new QWidget(central);
  logArea->setGeometry(kLogLeft, kLogTop, kInitialWidth - 2 * kLogLeft,
                       kInitialHeight - kLogTop - kLogLeft);
  // A layout with no margins makes the log window added by SetLogWindow fill the whole area.
  new QVBoxLayout(logArea);
  logArea->layout()->setContentsMargins(0, 0, 0, 0);

  // Once started, the timer retries the tray every 5 s; without a RestartSystemTray callback it
  // stops itself at its first timeout.
  tmrRestartSystemTray.setInterval(5000);
  connect(&tmrRestartSystemTray, &QTimer::timeout, this, [this] {
    if (RestartSystemTray)
      RestartSystemTray();
    else
      tmrRestartSystemTray.stop();
  });

  // The central widget is sized before RecordMargins so the margins are measured against the start
  // geometry. The window then adds the menu bar's height so the client area keeps that size.
  central->resize(kInitialWidth, kInitialHeight);
  RecordMargins();
  resize(kInitialWidth, kInitialHeight + menuBar()->sizeHint().height());
  StateChanged();
}

frmMain::~frmMain() = default;

// The banner takes the width less Px(705), and the daemon picture fills those Px(705) at the right
// edge.
void frmMain::BuildStrip() {
  QWidget* central = centralWidget();
  asxBanner = new QLabel(central);
  asxBanner->setFont(QFont(QStringLiteral("Arial")));
  asxBanner->setScaledContents(true);
  asxBanner->setGeometry(0, 0, kInitialWidth - Px(705), kBannerHeight);
  asxBanner->setPixmap(images::Banner(kInitialWidth - Px(705), kBannerHeight));

  picDaemon = new QLabel(central);
  picDaemon->setPixmap(images::Daemon(kBannerHeight - 4));
  picDaemon->setAlignment(Qt::AlignCenter);
  picDaemon->setToolTip(QStringLiteral("About Mervane Daemon"));
  picDaemon->setCursor(Qt::PointingHandCursor);
  picDaemon->setGeometry(kInitialWidth - Px(705), 0, Px(705), kBannerHeight);
  picDaemon->installEventFilter(this);

  // The strip is inset Px(60) on each side, which is why its width is Px(120) less.
  Zephmenu = new ZephContainer(central);
  Zephmenu->setBorderStyle(controls::eBorderStyles::Raised);
  Zephmenu->setGeometry(Px(60), kStripTop, kInitialWidth - Px(120), kStripHeight);
  LoadContainer(Zephmenu);

  // Each button is made 150 wide at its left position and then narrowed: Start covers 6 to 126,
  // Stop 130 to 250 and Reload 254 to 424, just before cmdStartStop at 430.
  auto button = [this](const QString& text, const QIcon& icon, int left) {
    auto* b = new QToolButton(Zephmenu);
    b->setText(text);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setGeometry(left, 6, 150, kStripHeight - 12);
    return b;
  };
  asxStart = button(QStringLiteral("Start Daemon"), images::StartButton(), 6);
  asxStop = button(QStringLiteral("Stop Daemon"), images::StopButton(), 130);
  asxReload = button(QStringLiteral("Reload Configuration"), images::ReloadButton(), 254);
  asxStart->resize(120, asxStart->height());
  asxStop->resize(120, asxStop->height());
  asxReload->resize(170, asxReload->height());
  cmdStartStop = new QPushButton(QStringLiteral("Start"), Zephmenu);
  cmdStartStop->setGeometry(430, 8, 80, kStripHeight - 16);

  connect(asxStart, &QToolButton::clicked, this,
          [this] { PostCommand(d_, QStringLiteral("START")); });
  connect(asxStop, &QToolButton::clicked, this,
          [this] { PostCommand(d_, QStringLiteral("STOP")); });
  connect(asxReload, &QToolButton::clicked, this,
          [this] { PostCommand(d_, ReloadWords(d_.run.Running())); });
}

// Has to run after BuildStrip, because mnuReload is connected to asxReload.
void frmMain::BuildMenus() {
  mnuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
  mnuCM = mnuOptions->addAction(QStringLiteral("&Configuration Manager"));
  mnuSave = mnuOptions->addAction(QStringLiteral("&Save"));
  mnuReload = mnuOptions->addAction(QStringLiteral("&Reload"));
  mnuExit = mnuOptions->addAction(QStringLiteral("&End Daemon"));
  mnuControl = menuBar()->addMenu(QStringLiteral("&Control"));
  mnuStartStop = mnuControl->addAction(QStringLiteral("Start"));
  mnuGelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuAbout = mnuGelp->addAction(QStringLiteral("&About Mervane Daemon"));

  connect(mnuCM, &QAction::triggered, this, [this] { StartConfigurationManager(d_); });
  connect(mnuSave, &QAction::triggered, this, [this] { d_.ui().SaveDaemonSettings(true); });
  // Reload goes through the button's click, which does nothing while the button is disabled.
  connect(mnuReload, &QAction::triggered, asxReload, &QToolButton::click);
  connect(mnuExit, &QAction::triggered, this,
          [this] { PostCommand(d_, EndDaemonWords(d_.run.Running(), d_.run.RunningAsService)); });
  // Unlike the tray menu's StartStop, a caption other than "Start" or "Stop" posts nothing.
  connect(mnuStartStop, &QAction::triggered, this, [this] {
    const QString caption = mnuStartStop->text();
    if (caption == QLatin1String("Start"))
      PostCommand(d_, QStringLiteral("START"));
    else if (caption == QLatin1String("Stop"))
      PostCommand(d_, QStringLiteral("STOP"));
  });
  connect(mnuAbout, &QAction::triggered, this, [this] { ShowAbout(); });
}

// Margins are kept in twips: for example, a 538-pixel client with a 530-pixel log area gives 8
// pixels, times twips per pixel. marginsRecorded_ lets eventFilter begin relayouts from this
// point.
void frmMain::RecordMargins() {
  const QWidget* c = centralWidget();
  widthMargin_ = (c->width() - logArea->width()) * kTwipsPerPixel;
  heightMargin_ = (c->height() - logArea->height()) * kTwipsPerPixel;
  marginsRecorded_ = true;
}

// Start is enabled in every state but Running, and Stop only in Running.
void frmMain::StateChanged() {
  setWindowTitle(WindowCaption(d_.view));
  mnuStartStop->setText(StartStopCaption(d_.run.State));
  cmdStartStop->setText(StartStopCaption(d_.run.State));
  cmdStartStop->setEnabled(d_.view.StartStopButtonEnabled);
  asxStart->setEnabled(d_.run.State != RunState::Running);
  asxStop->setEnabled(d_.run.State == RunState::Running);
}

// A null window is ignored; any other is added to the log area's margin-free layout.
void frmMain::SetLogWindow(QWidget* logWindow) {
  if (!logWindow) return;
  logArea->layout()->addWidget(logWindow);
  logWindow->show();
}

// The dialog lives on the stack only for the RunModal call, so without RunModal nothing is shown.
void frmMain::ShowAbout() {
  frmAbout about(d_, this);
  if (RunModal) RunModal(about);
}

// Clearing hiddenToTray_ stops IconLost from restoring the window again. The minimised flag is
// removed before showNormal, raise and activateWindow.
void frmMain::ShowNormal() {
  hiddenToTray_ = false;
  setWindowState(windowState() & ~Qt::WindowMinimized);
  showNormal();
  raise();
  activateWindow();
}

// Below the minimum layout size nothing moves, so the controls keep their last layout. Otherwise
// the picture stays Px(705) from the right edge and the log area keeps the recorded margins.
void frmMain::LayoutFor(int widthTwips, int heightTwips) {
  if (widthTwips < kMinLayoutWidth || heightTwips < kMinLayoutHeight) return;
  Zephmenu->setWidth(widthTwips - 120);
  picDaemon->move(Px(widthTwips - 705), picDaemon->y());
  logArea->resize(Px(widthTwips - widthMargin_), Px(heightTwips - heightMargin_));
  const int banner = Px(widthTwips - 705);
  asxBanner->resize(banner, asxBanner->height());
  asxBanner->setPixmap(images::Banner(banner, asxBanner->height()));
}

// No relayout happens while minimised or before the margins are recorded. Every button release on
// the daemon picture is consumed by returning true, but only a left release opens the About box.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == centralWidget() && event->type() == QEvent::Resize && marginsRecorded_) {
    if (!isMinimized()) {
      const QWidget* c = centralWidget();
      LayoutFor(c->width() * kTwipsPerPixel, c->height() * kTwipsPerPixel);
    }
  } else if (watched == picDaemon && event->type() == QEvent::MouseButtonRelease) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) ShowAbout();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Without an IconReachable callback the window always hides. false means the icon cannot be
// reached, so callers keep the window visible some other way.
bool frmMain::HideToTray() {
  if (IconReachable && !IconReachable()) return false;
  hiddenToTray_ = true;
  hide();
  return true;
}

// Only a window hidden to the tray, and not visible now, is shown again.
void frmMain::IconLost() {
  if (!hiddenToTray_ || isVisible()) return;
  ShowNormal();
}

void frmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A minimised window lives on in the notification area only, where there is one.
  if (event->type() == QEvent::WindowStateChange && isMinimized())
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) HideToTray();
    });
}

// Outside shutdown a close is refused: the window hides to the tray, or is minimised when no icon
// is reachable, in which case changeEvent tries the tray again and the window stays minimised.
void frmMain::closeEvent(QCloseEvent* event) {
  if (d_.run.ShuttingDown) {
    event->accept();
    return;
  }
  event->ignore();
  if (!HideToTray()) showMinimized();
}

}  // namespace mvnz::mvnd
