/*
 * Builds the modal About box and the Credits box it can open. AboutBox lays out a picture, a large
 * title, the version label, the notice lines and a row holding the support link and the Credits
 * and Close buttons. CreditsBox shows the credits file as plain text, and a click anywhere in the
 * text closes it. ShowAboutBox runs the About box with the current revision.
 */
#include "manager/ui/noticeboxes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "library/version.h"
#include "manager/identity.h"
#include "manager/rtftext.h"
#include "manager/services.h"
#include "manager/ui/pictures.h"
#include "pagewidgets.h"

namespace mvnz::manager::ui {

namespace {

const char kSupportUrl[] = "https://orvendel.example/";

QLabel* makeLabel(const char* name, const QString& text, QWidget* parent) {
  // Sets the label's object name through pagewidgets::named.
  return pagewidgets::named(new QLabel(text, parent), name);
}

}  // namespace

AboutBox::AboutBox(const QString& versionText, int revision, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  // No caption text: an empty title would make the window system show the program's
  // name, a blank does not.
  setWindowTitle(QStringLiteral(" "));
  setModal(true);
  auto* picAbout = makeLabel("picAbout", {}, this);
  // The picture is drawn at 64 by 64 pixels.
  picAbout->setPixmap(pictures::forKey(QStringLiteral("picAbout")).pixmap(64, 64));
  QLabel* title = makeLabel("lblTitle", QStringLiteral("Mervane Zuri"), this);
  QFont f = title->font();
  // The title is drawn at twice the label's point size, in bold.
  f.setPointSize(f.pointSize() * 2);
  f.setBold(true);
  title->setFont(f);
  // SplashVersionLabel builds the text from the version string and the revision.
  QLabel* version = makeLabel("lblVersion", SplashVersionLabel(versionText, revision), this);

  auto* head = new QVBoxLayout;
  head->addWidget(title);
  head->addWidget(version);
  auto* top = new QHBoxLayout;
  top->addWidget(picAbout, 0, Qt::AlignTop);
  top->addLayout(head, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  const struct {
    const char* name;
    const char* text;
  } notice[] = {
      {"asxLabel1", "This program is protected by copyright law and international treaties."},
      {"asxLabel2", "Copying or distributing it, in whole or in part, without the"},
      {"asxLabel3", "permission of Orvendel is not allowed and may lead to civil"},
      {"asxLabel5", "and criminal penalties. Orvendel will pursue unauthorised"},
      {"asxLabel6", "copies as far as the law permits."},
  };
  // Each notice line becomes its own named label, in the table's order.
  for (const auto& line : notice) layout->addWidget(makeLabel(line.name, QLatin1String(line.text), this));

  QLabel* support = makeLabel("lblSupport", QStringLiteral("<a href=\"%1\">orvendel.example</a>").arg(QLatin1String(kSupportUrl)), this);
  // The link takes both mouse and keyboard activation.
  support->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // The link opens through the system's browser service, like every other link here.
  connect(support, &QLabel::linkActivated, this, [](const QString& url) { OpenInBrowser(url); });
  auto* credits = new QPushButton(QStringLiteral("Credits"), this);
  credits->setObjectName(QStringLiteral("cmdCredits"));
  // The credits box lives on the stack; exec() blocks until it closes, and it is destroyed when
  // the lambda returns.
  connect(credits, &QPushButton::clicked, this, [this] { CreditsBox(CreditsFilePath(), this).exec(); });
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("cmdClose"));
  // Enter triggers Close.
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(support);
  row->addStretch();
  row->addWidget(credits);
  row->addWidget(close);
  layout->addLayout(row);
}

CreditsBox::CreditsBox(const QString& path, QWidget* parent)
    : QDialog(parent), rtCredits_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("frmCredits"));
  setWindowTitle(QStringLiteral("Credits"));
  setModal(true);
  rtCredits_->setObjectName(QStringLiteral("rtCredits"));
  rtCredits_->setReadOnly(true);
  // When the file cannot be read, a fixed message is shown in its place.
  rtCredits_->setPlainText(ReadRtfFile(path).value_or(QStringLiteral("Credits file not found!")));
  // A click in the text closes the window.
  rtCredits_->viewport()->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  // No margins, so the text fills the window.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(rtCredits_);
  resize(420, 320);
}

bool CreditsBox::eventFilter(QObject* watched, QEvent* event) {
  // The release is consumed after accept(), so the text area never sees it; every other event
  // passes on.
  if (watched == rtCredits_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void ShowAboutBox(const QString& versionText, QWidget* parent) {
  // exec() blocks until the box is closed.
  AboutBox(versionText, versionRevision(), parent).exec();
}

}  // namespace mvnz::manager::ui
