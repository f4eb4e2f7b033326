/*
 * Builds the "Command" popup menu, whose items insert placeholder tokens into a line edit.
 * buildStructure makes a tree of Submenu records (items, nested children, separators), and the
 * constructor stores it in menus_. menu() turns that tree into Qt menus on its first call and
 * names each action after its item, so action() can find it again by objectName and index. The
 * constant setters rewrite captions in the tree, and also the action's text once the menu exists.
 * popup() records the target edit before showing, and every action inserts its token into
 * whichever edit was recorded last.
 */
#include "plugins/popup.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include "library/tokens.h"

namespace mvnz::plugin {
namespace {

using Item = PopupMenu::Item;
using Submenu = PopupMenu::Submenu;

using tokens::Family;
using tokens::Token;

// A single entry gets index -1, so actionName gives it the bare objectName; its caption and token
// start out as the same text.
Item single(const char* name, Token t) {
  const QString token = tokens::Text(t);
  return Item{QString::fromLatin1(name), -1, token, token};
}

// Fifteen items "<Xn>" of one array, tokens from the index.
QList<Item> array(const char* name, Family f) {
  QList<Item> items;
  // The item index runs from 0 while the token number is i + 1, so item 0 carries token 1. The
  // constant setters depend on this by looking up n - 1.
  for (int i = 0; i < tokens::kFamilySize; ++i) {
    const QString token = tokens::Text(f, i + 1);
    items.append(Item{QString::fromLatin1(name), i, token, token});
  }
  return items;
}

// Only objectName and the flag are set; menu() adds a bare separator for it and reads no caption,
// items or children.
Submenu separator(const char* name) {
  Submenu s;
  s.objectName = QString::fromLatin1(name);
  s.separator = true;
  return s;
}

// Locals and Globals pass no items of their own, only children, so their menus hold nothing but
// the two nested submenus.
Submenu submenu(const char* name, const char* caption, QList<Item> items,
                QList<Submenu> children = {}) {
  Submenu s;
  s.objectName = QString::fromLatin1(name);
  s.caption = QString::fromLatin1(caption);
  s.items = std::move(items);
  s.children = std::move(children);
  return s;
}

// Runs once per PopupMenu, from the constructor. The objectNames double as lookup keys, so the
// array names here must match the strings that setLocalConstant and setGlobalConstant search for.
QList<Submenu> buildStructure() {
  return {
      submenu("mnuVariablesFile", "File...",
              {single("mnuVariablesInputPathFileName", Token::ScanPathFileName),
               single("mnuVariablesFileName", Token::FileName),
               single("mnuVariablesFileNameExt", Token::FileNameExt),
               single("mnuFileFileNameNoExt", Token::FileNameNoExt)}),
      submenu("mnuDirectory", "Directory...",
              {single("mnuVariablesInputdir", Token::ScanDir),
               single("mnuVariablesInputPath", Token::ScanPath),
               single("mnuVariablesSubDir", Token::SubDir)}),
      submenu("mnuFileInfo", "FileInfo...",
              {single("mnuCommandsFileFileSize", Token::FileSize),
               single("mnuCommandsFileTimeStamp", Token::FileTimeStamp),
               single("mnuFileOwner", Token::FileOwner),
               single("mnuCommandsTotalFileNumber", Token::TotalFileNumber),
               single("mnuCommandsCurrentFileNumber", Token::CurrentFileNumber)}),
      separator("mnuParamBreak1"),
      submenu("mnuLocals", "Locals...", {},
              {submenu("mnuLocalsConstants", "Constants...",
                       array("mnuLocalsConstantsLC", Family::LocalConstant)),
               submenu("mnuLocalsVariables", "Variables...",
                       array("mnuLocalsVariablesLV", Family::LocalVariable))}),
      submenu("mnuGlobals", "Globals...", {},
              {submenu("mnuGlobalsConstants", "Constants...",
                       array("mnuGlobalsConstantsGC", Family::GlobalConstant)),
               submenu("mnuGlobalsVariables", "Variables...",
                       array("mnuGlobalsConstantsGV", Family::GlobalVariable))}),
      separator("mnuParamBreak2"),
      submenu(
          "mnuCommandsDate", "Date...",
          {single("mnuCommandsDateDate", Token::DayMonthNameYear),
           single("mnuCommandsDateDD", Token::Day), single("mnuCommandsDateMMM", Token::MonthName),
           single("mnuCommandsDateMM", Token::Month), single("mnuCommandsDateYYYY", Token::Year),
           single("mnuDateYY", Token::Year2), single("mnuDateWeek", Token::WeekNumber),
           single("mnuDateWeekday", Token::DayOfWeek)}),
      submenu(
          "mnuCommandsTime", "Time...",
          {single("mnuCommandsTimeTime", Token::Time), single("mnuCommandsTimeHH", Token::Hour),
           single("mnuCommandsTimeMM", Token::Minute), single("mnuCommandsTimeSS", Token::Second)}),
      submenu("mnuFS", "RoziRoruner...",
              {single("mnuFSname", Token::RoziRorunerName),
               single("mnuFSdesc", Token::RoziRorunerDescription)}),
  };
}

// Depth-first search: a menu's own items are checked before its children, and the first item
// matching both name and index is returned. It returns null when nothing matches.
Item* findIn(QList<Submenu>& menus, const QString& name, int index) {
  for (Submenu& m : menus) {
    for (Item& it : m.items)
      if (it.objectName == name && it.index == index) return &it;
    if (Item* it = findIn(m.children, name, index)) return it;
  }
  return nullptr;
}

// Array items get their index as a suffix: "mnuLocalsConstantsLC" with index 3 gives
// "mnuLocalsConstantsLC_3", while index -1 keeps the bare name. menu() and action() both use this,
// so the two always agree on the key.
QString actionName(const Item& it) {
  return it.index < 0 ? it.objectName : it.objectName + QStringLiteral("_%1").arg(it.index);
}

// A function-local static holder shared by PopUp, PopUpLoaded and UnloadPopUp; it stays empty
// until the first PopUp() call.
std::unique_ptr<PopupMenu>& popUpInstance() {
  static std::unique_ptr<PopupMenu> p;
  return p;
}

}  // namespace

PopupMenu::PopupMenu() : menus_(buildStructure()) {}
PopupMenu::~PopupMenu() = default;

Item* PopupMenu::findMutable(const QString& objectName, int index) {
  return findIn(menus_, objectName, index);
}

const Item* PopupMenu::find(const QString& objectName, int index) const {
  return findIn(const_cast<QList<Submenu>&>(menus_), objectName, index);
}

// n is 1-based: n = 1 finds index 0, and an n with no item does nothing. The menu_ check comes
// first because action() would call menu() and build the menu. Without the menu, the new caption
// is picked up when menu() builds it later.
void PopupMenu::setLocalConstant(int n, const QString& value) {
  if (Item* it = findMutable(QStringLiteral("mnuLocalsConstantsLC"), n - 1)) {
    it->caption = tokens::ConstantCaption(Family::LocalConstant, n, value);
    if (QAction* a = menu_ ? action(it->objectName, it->index) : nullptr) a->setText(it->caption);
  }
}

// Same steps as setLocalConstant, on the global constant items.
void PopupMenu::setGlobalConstant(int n, const QString& value) {
  if (Item* it = findMutable(QStringLiteral("mnuGlobalsConstantsGC"), n - 1)) {
    it->caption = tokens::ConstantCaption(Family::GlobalConstant, n, value);
    if (QAction* a = menu_ ? action(it->objectName, it->index) : nullptr) a->setText(it->caption);
  }
}

// A null target, such as before any popup() call, is ignored. QLineEdit::insert replaces any
// selected text at the cursor.
void PopupMenu::typeToken(QLineEdit* target, const QString& token) {
  if (target) target->insert(token);
}

// The menu is built once and cached. Captions changed afterwards reach the screen only through the
// actions, as the setters do it.
QMenu* PopupMenu::menu() {
  if (menu_) return menu_.get();
  menu_ = std::make_unique<QMenu>(QStringLiteral("Command"));
  menu_->setObjectName(QStringLiteral("mnuCommand"));
  // Held in a std::function so the lambda can call itself for nested children.
  std::function<void(QMenu*, const QList<Submenu>&)> fill = [&](QMenu* parent,
                                                                const QList<Submenu>& menus) {
    for (const Submenu& m : menus) {
      if (m.separator) {
        parent->addSeparator()->setObjectName(m.objectName);
        continue;
      }
      QMenu* sub = parent->addMenu(m.caption);
      sub->setObjectName(m.objectName);
      // Children are filled before this menu's own items, so nested submenus appear above the
      // items.
      fill(sub, m.children);
      for (const Item& it : m.items) {
        QAction* a = sub->addAction(it.caption);
        a->setObjectName(actionName(it));
        // The token comes from the item, never from its caption.
        const QString token = it.token;
        // The token is captured by value per action, but target_ is read only when the action
        // fires, so the edit last passed to popup() receives it. Using the action as the
        // connection context ends the connection when the action is destroyed.
        QObject::connect(a, &QAction::triggered, a, [this, token] { typeToken(target_, token); });
      }
    }
  };
  fill(menu_.get(), menus_);
  return menu_.get();
}

// Returns null for an unknown name and index pair; otherwise builds the menu if needed and finds
// the action by its derived name, searching recursively through the submenus.
QAction* PopupMenu::action(const QString& objectName, int index) {
  const Item* it = find(objectName, index);
  if (!it) return nullptr;
  return menu()->findChild<QAction*>(actionName(*it));
}

// target_ is set before showing because the triggered handlers read it.
void PopupMenu::popup(QLineEdit* target, const QPoint& globalPos) {
  target_ = target;
  menu()->popup(globalPos);
}

// Creates the instance on first use; the reference stays valid until UnloadPopUp resets the
// holder.
PopupMenu& PopUp() {
  auto& p = popUpInstance();
  if (!p) p = std::make_unique<PopupMenu>();
  return *p;
}

bool PopUpLoaded() { return popUpInstance() != nullptr; }

void UnloadPopUp() { popUpInstance().reset(); }

}  // namespace mvnz::plugin
