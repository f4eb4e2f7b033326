#pragma once
// The common behaviour of the plug-ins' command dialogs: caption "Edit Command: ...",
// a header panel "Command: ...", parameter boxes with pop-up and browse buttons,
// "&Ok" that refuses (beeps) while a required box is empty, refuses (a box naming the
// field) a text the configuration file cannot carry, and otherwise stores the data
// list, "&Cancel" that stores nothing.
//
// A dialog binds each control to its parameter; Fill shows a stored command as its
// action reads it and Ok stores back each text the user left alone exactly as it
// stood (library/kepttexts.h), so opening a command and pressing Ok changes nothing
// the daemon runs.
#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "library/kepttexts.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace mvnz::plugin {

// Open-file dialog: kind "PROG" offers program files, any other kind all files.
// A cancelled dialog returns defaultPath.
QString BrowseForFile(const QString& kind, const QString& defaultPath, QWidget* owner = nullptr);
// Folder dialog starting in defaultPath; a cancelled dialog returns defaultPath.
QString BrowseForFolder(const QString& title, const QString& defaultPath, QWidget* owner = nullptr);

// A small button beside a parameter box: any mouse button focuses the box and opens
// the variables pop-up menu at the mouse position.
class PopupButton : public QWidget {
  Q_OBJECT
 public:
  PopupButton(QLineEdit* target, QWidget* parent);
  QLineEdit* target() const { return target_; }

 protected:
  void mousePressEvent(class QMouseEvent* event) override;
  void paintEvent(class QPaintEvent* event) override;

 private:
  QLineEdit* target_;
};

class CommandDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Browse { None, File, Folder };

  // caption: the text after "Edit Command: "; header: the header panel's caption.
  CommandDialog(const QString& caption, const QString& header, int headerBorderStyle = 7,
                QWidget* parent = nullptr);

  // A labelled parameter box with an optional pop-up button (popupName empty: none)
  // and browse button ("..."), named as given.
  QLineEdit* addParameterBox(const QString& labelName, const QString& labelText,
                             const QString& boxName, const QString& popupName,
                             Browse browse = Browse::None, const QString& browseName = {});
  QCheckBox* addCheckBox(const QString& name, const QString& text);
  // Boxes that OK requires to be non-empty.
  void setRequired(const QList<QLineEdit*>& boxes) { required_ = boxes; }

  // How a check box shows a stored text: the state its action's reading of the text
  // gives (the action's own test, shared with the dialog).
  using CheckReading = std::function<Qt::CheckState(const QString& text)>;
  // The reading of a switch the action takes as on exactly when on(text) holds.
  static CheckReading OnWhen(std::function<bool(const QString&)> on);

  // Binds a parameter box (a QLineEdit or an editable QComboBox) to Data index.
  void bindText(QWidget* box, int index);
  // Binds a check box to Data index, shown by reading (none: the Val of the text,
  // 0 clear and any other number ticked).
  void bindCheck(QCheckBox* box, int index, CheckReading reading = {});

  // Fills the bound controls from a command's Data, in the order they were bound.
  // A stored command is shown as its action reads it: a box takes the text
  // unchanged; a check box shows its reading of the text, greyed for a text whose Val
  // is 2 (its own third state) and for a text holding a token (read only at run
  // time); the first click on a greyed box leaves that state for good. A new command
  // (every bound parameter empty) keeps the controls as built, its defaults. True
  // when a stored command was shown.
  virtual bool Fill(const QStringList& data);

  // The browse-button rule: browse from the box's text, or from the root folder when
  // it is empty (a result of exactly that root empties the box again).
  void BrowseInto(QLineEdit* box, Browse browse);

 protected:
  // The values of data list elements 1..n, in order, once the required boxes are
  // filled: by default each bound parameter's text (up to the highest index bound),
  // its stored text while its control still shows it, "" for an index not bound.
  virtual QStringList Collect() const;
  QGridLayout* grid() const { return grid_; }
  // The stored texts the controls were filled with.
  KeptTexts& kept() { return kept_; }
  const KeptTexts& kept() const { return kept_; }

 private:
  void Save();
  // The first of the values to store that the configuration file cannot carry,
  // refused with a box that names its field; false when every one can be stored.
  bool RefusesUnstorable(const QStringList& values);
  struct Binding {
    QWidget* control;
    int index;
    CheckReading reading;  // check boxes only
  };
  void Show(const Binding& b, const QString& text);
  QGridLayout* grid_ = nullptr;
  QList<Binding> bindings_;
  KeptTexts kept_;
  QList<QLineEdit*> required_;
  QHash<const QLineEdit*, QString> labels_;  // each parameter box's label text
};

// The dialog of the one-folder actions (MakeFolder, DropFolder): the box txtDirectory
// (required) with pop-up and folder browse buttons; OK stores it as Data(1).
void ShowFolderDialog(const QString& caption, const QString& header, const QStringList& data);

}  // namespace mvnz::plugin
