// The window's frame around the pages: the Options and Help menus, the toolbar and
// the side bar with its two collapsible groups, and the rule that the window's
// menu shortcuts win over a focused text field's own keys.
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "manager/services.h"
#include "manager/session.h"
#include "manager/ui/mainwindow.h"
#include "manager/ui/pictures.h"

namespace mvnz::manager::ui {

namespace {

// One side-bar link. key names its button (after "expBar:<group>:"), its picture and the command
// that dispatchSideBar looks up. caption is the button text, with "&" marking the mnemonic.
struct Link {
  const char* key;
  const char* caption;
  const char* tip;
};

// The configuration group's links, in display order. buildSideBar reads them with a count of 6, so
// adding or removing an entry means changing that count too.
const Link kConfigLinks[] = {{"ROZIRORUNER", "&RoziRoruners", "RoziRoruner Configuration"},
                             {"PREFS", "&Preferences", "Preferences"},
                             {"LOCALS", "&Local Constants", "Setup Local Constants"},
                             {"GLOBALS", "&Global Constants", "Setup Global Constants"},
                             {"SCRIPT", "&Command Script", "Open RoziRoruner Command-Script"},
                             {"SERVICE", "&Service Installer", "Install Mervane Zuri Service"}};
// The options group's links; like kConfigLinks, they are read with a count of 6.
const Link kOptionLinks[] = {{"DAEMON", "&Start Daemon", "Start The Mervane Daemon"},
                             {"ORGANIZE", "&Organize RoziRoruners", "Change Order of RoziRoruners"},
                             {"CLEAR", "&Delete All RoziRoruners", "Delete All RoziRoruners"},
                             {"TESTRE", "&Test Regular-Expressions", "Test Regular-Expression Patterns"},
                             {"HELP", "&Help", "Mervane Zuri Help"},
                             {"WEB", "&Visit Orvendel Website", "Visit orvendel.example"}};

}  // namespace

// Items are added in list order. An item with a null caption becomes a separator named by its key.
// Any other item goes through addCommand, which names the action by its key, sets the shortcut
// only if it is non-empty, and queues dispatch(key) on trigger.
void MainWindow::addItems(QMenu* menu, std::initializer_list<FrameItem> items) {
  for (const FrameItem& i : items) {
    if (!i.caption) {
      menu->addSeparator()->setObjectName(QLatin1String(i.key));
      continue;
    }
    addCommand(menu, QLatin1String(i.key), QString::fromUtf8(i.caption), i.shortcut, i.icon);
  }
}

// The constructor calls this after buildFileMenu, so Options and Help follow File in the menu bar.
// Every menu, action and separator gets an object name, which action(key) uses to find it later.
void MainWindow::buildFrameMenus() {
  QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
  options->setObjectName(QStringLiteral("OPTIONSMENU"));
  options->menuAction()->setObjectName(QStringLiteral("OPTIONS"));
  addItems(options,
           {{"STARTDAEMON", "&Start Daemon", {}, "STARTDAEMON"},
            {"STARTINSTALLER", "Start Service &Installer", QKeySequence(Qt::CTRL | Qt::Key_M), "SERVICE"},
            {"OPTIONS:INSTALLER:SEPARATOR", nullptr, {}},
            {"ORGANIZE", "&Organize RoziRoruners", QKeySequence(Qt::CTRL | Qt::Key_G), "ORGANIZE"},
            {"OPTIONS:ORGANIZE:SEPARATOR", nullptr, {}},
            {"DELETEALL", "&Delete All RoziRoruners", QKeySequence(Qt::CTRL | Qt::Key_D), "DELETEALL"},
            {"OPTIONS:DELETEALL:SEPARATOR", nullptr, {}},
            {"TESTRE", "&Test Regular Expressions", QKeySequence(Qt::CTRL | Qt::Key_N), "TESTRE"}});
  menuBar()->addSeparator()->setObjectName(QStringLiteral("MENU:OPTIONS:SEPARATOR"));

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("HELPMENU"));
  help->menuAction()->setObjectName(QStringLiteral("HELPTOP"));
  // The Webupdate entries are built with addCommand directly, since the AUTOCHECK entry needs the
  // returned action to be made checkable.
  QMenu* update = help->addMenu(QStringLiteral("&Webupdate..."));
  update->setObjectName(QStringLiteral("UPDATEMENU"));
  update->menuAction()->setObjectName(QStringLiteral("WEBUPDATE"));
  update->menuAction()->setIcon(pictures::forKey(QStringLiteral("WEBUPDATE")));
  addCommand(update, QStringLiteral("UPDATENOW"), QStringLiteral("&Check for Updates Now"));
  QAction* autoCheck = addCommand(update, QStringLiteral("AUTOCHECK"), QStringLiteral("&AutoCheck for Updates"));
  autoCheck->setCheckable(true);
  // The check mark shows the stored preference once it is read, and again after each read.
  autoCheck->setChecked(session_.prefs.AutoCheckUpdates);
  // autoCheck is the context object, so the connection ends when the action is destroyed. The
  // lambda reads session_.prefs anew on each prefsChanged.
  connect(&session_, &Session::prefsChanged, autoCheck,
          [this, autoCheck] { autoCheck->setChecked(session_.prefs.AutoCheckUpdates); });
  addItems(help,
           {{"HELP:WEBUPDATE:SEPARATOR", nullptr, {}},
            {"HELP", "&Help", {}, "HELP"},
            {"HELP:HELP:SEPARATOR", nullptr, {}},
            {"ABOUT", "&About Mervane Zuri", QKeySequence(Qt::CTRL | Qt::Key_I), "ABOUT"}});
}

// Toolbar buttons run through dispatch like menu commands, but under their own TB_ keys and with
// no shortcuts, so the shortcut search in eventFilter never matches them.
void MainWindow::buildToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
  bar->setObjectName(QStringLiteral("TOOLBAR"));
  bar->setMovable(false);
  const struct {
    const char* key;
    const char* caption;  // nullptr: a separator
    const char* icon;
  } items[] = {{"TOOLBAR:SEPARATOR", nullptr, nullptr},
               {"TB_SAVE", "Save", "SAVE"},
               {"TB_SAVE2DEFAULT", "Save to Default", "SAVE2DEFAULT"},
               {"TOOLBAR:SAVE:SEPARATOR", nullptr, nullptr},
               {"TB_OPEN", "Open", "OPEN"},
               {"TB_RELOAD", "Reload", "RELOAD"},
               {"TOOLBAR:RELOAD:SEPARATOR", nullptr, nullptr},
               {"TB_SCRIPT", "Command Script", "SCRIPT"},
               {"TOOLBAR:SCRIPT:SEPARATOR", nullptr, nullptr},
               {"TB_DAEMON", "Start Daemon", "STARTDAEMON"}};
  for (const auto& i : items) {
    if (!i.caption) {
      bar->addSeparator()->setObjectName(QLatin1String(i.key));
      continue;
    }
    QAction* a = bar->addAction(pictures::forKey(QLatin1String(i.icon)), QString::fromUtf8(i.caption));
    a->setObjectName(QLatin1String(i.key));
    a->setToolTip(QString::fromUtf8(i.caption));
    const QString key = QLatin1String(i.key);
    // The connection is queued like the menu commands in addCommand, so the command runs after the
    // click has been handled.
    connect(a, &QAction::triggered, this, [this, key] { dispatch(key); }, Qt::QueuedConnection);
  }
}

// Each group title is a checkable button whose toggled signal shows or hides the group's links.
// saveSideBarStates pairs sideGroups_[i] with its i-th key, so the order of groups here and the
// order of keys there must agree.
QWidget* MainWindow::buildSideBar(QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(QStringLiteral("expBar"));
  auto* layout = new QVBoxLayout(bar);
  QList<QWidget*> groupItems;
  const struct {
    const char* key;
    const char* title;
    const char* tip;
    const char* setting;
    const Link* links;
    int count;
    bool highlighted;
  } groups[] = {{"CONFIG", "Configuration", "Mervane Zuri Configuration", "Config/State1", kConfigLinks, 6, true},
                {"OPTIONS", "Options", "Options", "Config/State2", kOptionLinks, 6, false}};
  QStringList states;  // as stored, "1" where none is
  // If the callback never runs, states stays empty and every group falls back to "1" (open) at the
  // lookup below. If it does run, states[i] belongs to groups[i].
  ReadUserSettings([&](QSettings& user) {
    for (const auto& g : groups) states << user.value(QLatin1String(g.setting), QStringLiteral("1")).toString();
  });
  for (const auto& g : groups) {
    auto* title = new QToolButton(bar);
    title->setObjectName(QStringLiteral("expBar:") + QLatin1String(g.key));
    title->setText(QString::fromUtf8(g.title));
    title->setToolTip(QString::fromUtf8(g.tip));
    title->setCheckable(true);
    title->setIcon(pictures::forKey(QLatin1String(g.key)));
    title->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The highlighted group's title stands out: bold, in the selection colours.
    if (g.highlighted)
      title->setStyleSheet(QStringLiteral(
          "QToolButton { background-color: palette(highlight); color: palette(highlighted-text);"
          " font-weight: bold; border: none; padding: 3px; }"));
    layout->addWidget(title);
    auto* items = new QWidget(bar);
    auto* itemLayout = new QVBoxLayout(items);
    itemLayout->setContentsMargins(8, 0, 0, 0);
    for (int i = 0; i < g.count; ++i) {
      const Link& l = g.links[i];
      auto* link = new QToolButton(items);
      link->setObjectName(QStringLiteral("expBar:") + QLatin1String(g.key) + u':' + QLatin1String(l.key));
      link->setText(QString::fromUtf8(l.caption));
      link->setToolTip(QString::fromUtf8(l.tip));
      link->setIcon(pictures::forKey(QLatin1String(l.key)));
      link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      link->setAutoRaise(true);
      const QString key = QLatin1String(l.key);
      // Side-bar links use the sideCommands_ table, which setSideBarCommand fills and which is
      // kept apart from the menu commands; queuing runs the command after the click.
      connect(link, &QToolButton::clicked, this, [this, key] { dispatchSideBar(key); }, Qt::QueuedConnection);
      itemLayout->addWidget(link);
    }
    layout->addWidget(items);
    // This is connected before the saved state is applied below, so checking a title there already
    // shows its links.
    connect(title, &QToolButton::toggled, items, &QWidget::setVisible);
    // sideGroups_ and groupItems grow together, so index i names the same group in both lists and
    // in the settings keys.
    sideGroups_.append(title);
    groupItems.append(items);
  }
  layout->addStretch(1);
  // As wide as both groups open need, whichever is collapsed: the pages beside it
  // stay where they are. (A hidden group's size hint is still its open size.)
  const auto keepWidth = [bar, layout, titles = sideGroups_, groupItems] {
    int width = 0;
    // titles is a copy of sideGroups_ taken after both titles were appended; a title appended
    // later would not count toward the width.
    for (QWidget* w : titles) width = std::max(width, w->sizeHint().width());
    for (QWidget* w : groupItems) width = std::max(width, w->sizeHint().width());
    const QMargins m = layout->contentsMargins();
    bar->setMinimumWidth(width + m.left() + m.right());
  };
  // This runs once now for the starting width, and again on every toggle of a title.
  keepWidth();
  for (QToolButton* title : sideGroups_) connect(title, &QToolButton::toggled, bar, keepWidth);
  for (qsizetype i = 0; i < sideGroups_.size(); ++i) {
    // 1 shows the group open (the first run), 0 collapsed; other values keep it open.
    bool ok = false;
    const int state = states.value(int(i), QStringLiteral("1")).toInt(&ok);
    // A title starts unchecked, so for a stored "0", setChecked(false) changes nothing and emits
    // no toggled; the next line sets the links' visibility itself. So "0" collapses a group, while
    // "1", "2" or "x" leave it open.
    sideGroups_[i]->setChecked(!(ok && state == 0));
    groupItems[i]->setVisible(sideGroups_[i]->isChecked());
  }
  return bar;
}

// Writes "1" for an open group and "0" for a collapsed one, under the same keys buildSideBar
// reads; at most two groups are stored.
void MainWindow::saveSideBarStates() const {
  SaveUserSettings([this](QSettings& user) {
    const char* keys[] = {"Config/State1", "Config/State2"};
    for (int i = 0; i < sideGroups_.size() && i < 2; ++i)
      user.setValue(QLatin1String(keys[i]), QString::number(sideGroups_[i]->isChecked() ? 1 : 0));
  });
}

// A key with no entry, or one whose function is empty, does nothing.
void MainWindow::dispatchSideBar(const QString& key) {
  const auto it = sideCommands_.constFind(key);
  if (it != sideCommands_.constEnd() && *it) (*it)();
}

void MainWindow::setSideBarCommand(const QString& key, std::function<void()> action) {
  sideCommands_.insert(key, std::move(action));
}

// Ctrl+A, Ctrl+W, Ctrl+D and the other menu shortcuts belong to the window even in a
// text field (which would take Ctrl+A as select-all): the override is refused, so the
// shortcut reaches the menu.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed on the application, so it sees this event for every widget. Only
  // widgets inside this window, and only keys pressed with Ctrl, are checked.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* w = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (w && w->window() == this && (key->modifiers() & Qt::ControlModifier)) {
      // The pressed key becomes a one-key sequence, so it can equal only shortcuts made of a
      // single combination. Ctrl+S matches SAVE, while Shift+F1 (OPENDEFAULT) never gets this far.
      const QKeySequence pressed(key->keyCombination());
      for (QAction* a : findChildren<QAction*>())
        if (!a->shortcut().isEmpty() && a->shortcut() == pressed) {
          // Ignoring the event refuses the override; returning true keeps the watched widget from
          // seeing the event at all.
          event->ignore();
          return true;
        }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace mvnz::manager::ui
