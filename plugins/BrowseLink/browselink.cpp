// The BrowseLink plug-in: opens a URL in the desktop's default web browser.
#include <QLineEdit>

#include "library/catalogue.h"
#include "opener.h"
#include "plugins/dialog.h"
#include "plugins/framework.h"

namespace mvnz::plugin {
namespace {

using P = catalogue::param::BrowseLink;

class BrowseLinkDialog final : public CommandDialog {
 public:
  BrowseLinkDialog()
      : CommandDialog(QStringLiteral("Browse Link"), QStringLiteral("Command: BrowseLink")) {
    url_ = addParameterBox(QStringLiteral("lblURL"),
                           QStringLiteral("Specify Uniform Resource Locator :"),
                           QStringLiteral("txtURL"), QStringLiteral("picShowPopup"));
    setRequired({url_});
    bindText(url_, P::Url);
  }
  // A command without a URL (a new one, or one stored so) starts with the scheme, but
  // Ok stores the URL still empty while the box shows only that: the dialog cannot
  // tell a new command from a stored one, and the scheme alone would make a command
  // that fails for want of a URL open the browser instead.
  bool Fill(const QStringList& data) override {
    if (CommandDialog::Fill(data)) return true;
    url_->setText(QStringLiteral("http://"));
    kept().Shown(url_, QString());
    return false;
  }
  QLineEdit* url_;
};

class BrowseLinkSetup final : public SetupBase {
 protected:
  const Descriptor& descriptor() const override {
    static const Descriptor d = MakeDescriptor(
        QStringLiteral("BrowseLink"), QStringLiteral("browselink"), QStringLiteral("Network"),
        QStringLiteral("Mervane Plugin: BrowseLink"), DialogKind::Dialog, 1);
    return d;
  }
  void RunAction(const QStringList& data) override {
    if (browselink::OpenLink(data, State().autoLog, LogToDaemon)) State().error = true;
  }
  void ShowDialog(const QStringList& data) override {
    BrowseLinkDialog dlg;
    dlg.Fill(data);  // the caller's parameters stay untouched: Cancel changes nothing
    dlg.exec();
  }
};

}  // namespace
}  // namespace mvnz::plugin

MVNZ_PLUGIN_FACTORY(mvnz::plugin::BrowseLinkSetup)
