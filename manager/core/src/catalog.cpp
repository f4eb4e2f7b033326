/*
 * Builds the catalogue of commands the script editor offers: built-in rows first, then one row for
 * each module a plug-in's setup object reports, with each module's category added once. Index 0 of
 * both the rows and the categories stays empty, so find and findCategory can return 0 for no
 * match. LoadPlugins lists the plug-in files, reports the ones refused, then loads each listed
 * plug-in in turn. Each new category and each module adds a picture pair to the PictureSink, and
 * its index is taken from the sink's count before the add. A CatalogProgress, when given, shows
 * each step.
 */
#include "manager/catalog.h"

#include <QFileInfo>

#include "library/catalogue.h"
#include "library/common.h"
#include "platform/activation.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "library/contract.h"

namespace mvnz::manager {

namespace {

// The file when it exists, else "" (the default picture).
QString existingIcon(const QString& folder, const QString& name) {
  // An empty name gives "" without touching the disk, so the default picture is used.
  if (name.isEmpty()) return {};
  const QString path = paths::join(folder, name);
  return QFileInfo(path).isFile() ? path : QString();
}

// The next run-time picture's index: one past the pictures the lists hold.
short nextPicture(const PictureSink& pictures) { return static_cast<short>(pictures.count() + 1); }

}  // namespace

// Row 0 stays empty, and rows 1 up to kFirstModuleRow-1 take the built-ins in BuiltIn order, so
// plug-in modules start at kFirstModuleRow.
Catalog::Catalog() {
  rows_.resize(kFirstModuleRow);
  for (int row = 1; row < kFirstModuleRow; ++row) {
    const auto b = static_cast<catalogue::BuiltIn>(row);
    rows_[row].Name = QLatin1String(catalogue::Of(b).name);
    rows_[row].IconIndex = catalogue::IconIndex(b);
  }
  // Category 1, "Workflow", belongs to the built-ins; plug-in categories are appended after it.
  categories_.resize(2);
  categories_[1].Name = QStringLiteral("Workflow");
}

// A case-insensitive search from row 1 that returns the first match, so a duplicate name resolves
// to the earlier row; 0 means none.
int Catalog::find(const QString& name) const {
  for (int i = 1; i < rows_.size(); ++i)
    if (rows_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return 0;
}

int Catalog::findCategory(const QString& cat) const {
  for (int i = 1; i < categories_.size(); ++i)
    if (categories_[i].Name.compare(cat, Qt::CaseInsensitive) == 0) return i;
  return 0;
}

void Catalog::LoadPlugins(const QString& iconFolder, PictureSink& pictures,
                          CatalogProgress* progress) {
  if (progress) progress->status(QStringLiteral("Loading Plugins....."));
  PluginNames.clear();
  PluginCount = 0;
  if (KnownPluginNames.size() < 15) InitKnownPlugins();
  QString folder = activation::pluginFolder();
  QList<RefusedPlugin> refused;
  ListPluginFiles(folder, &refused);
  const auto failed = [](const QString& name, const QString& why) {
    prompts::message(QStringLiteral("Error while loading plugin: [") + name + QStringLiteral("] ") + why,
                     QStringLiteral("Error Loading Plugin"), prompts::Icon::Critical);
  };
  // A file the scan refused is a plug-in the daemon will not run either: said, with
  // the reason the daemon logs, before the others load.
  for (const RefusedPlugin& r : refused) failed(r.name, r.reason);
  // Only the first PluginCount names are loaded, and copying them keeps the loop's list fixed
  // while plug-ins load.
  const QStringList names = PluginNames.mid(0, PluginCount);
  for (const QString& name : names) {
    if (progress)
      progress->status(QStringLiteral("Loading Modules From Plugin [") + name +
                       QStringLiteral("]....."));
    QString error;
    // A plug-in that fails is reported and the rest still load; rows and categories it appended
    // before failing stay in the catalogue.
    if (!loadPlugin(name, iconFolder, pictures, progress, &error)) failed(name, error);
  }
  if (progress) progress->pluginsLoaded();
}

bool Catalog::loadPlugin(const QString& name, const QString& iconFolder, PictureSink& pictures,
                         CatalogProgress* progress, QString* error) {
  // The plug-in's name followed by "Zuri.Setup" is the id its setup object is created by, and each
  // of its module rows keeps it for later dialogs.
  const QString progId = name + QStringLiteral("Zuri.Setup");
  ActivationError activationError;
  std::unique_ptr<Object> object = activation::create(progId, &activationError);
  if (!object) {
    *error = activationError.description;
    if (!activationError.detail.isEmpty()) *error += QStringLiteral(" (") + activationError.detail + ')';
    return false;
  }
  Setup* setup = interfaceCast<Setup>(object.get());
  if (!setup) {
    *error = QStringLiteral("Object doesn't support this property or method");
    return false;
  }
  // Init comes before ModuleCount and ModuleInfo, and modules are numbered from 1.
  setup->Init();
  const short n = setup->ModuleCount();
  for (short j = 1; j <= n; ++j) {
    ModType info;
    if (setup->ModuleInfo(j, &info) != 0) {
      *error = QStringLiteral("Subscript out of range");
      return false;
    }
    if (progress) {
      progress->status(QStringLiteral("Loading Module ") + info.Cat + ':' + info.name);
      const QString small = existingIcon(iconFolder, info.IconSmall);
      if (!small.isEmpty()) progress->picture(small);
    }
    // A category seen for the first time gets its pictures and row before its first module does,
    // so its picture index is read first.
    if (!findCategory(info.Cat)) {
      const short index = nextPicture(pictures);
      if (!pictures.add(existingIcon(iconFolder, info.CatIconLarge),
                        existingIcon(iconFolder, info.CatIconSmall), error))
        return false;
      categories_.append({info.Cat, index});
    }
    const short index = nextPicture(pictures);
    if (!pictures.add(existingIcon(iconFolder, info.IconLarge),
                      existingIcon(iconFolder, info.IconSmall), error))
      return false;
    rows_.append({info.Cat, info.name, index, progId});
  }
  return true;
}

// Built-in rows give "C3_workflow3" for row 3; module rows use the row's name. A row past the end
// takes value()'s empty default, giving "C<row>_".
QString PaletteKey(const Catalog& catalog, int row) {
  const QString n = QString::number(row);
  if (row < kFirstModuleRow) return QLatin1Char('C') + n + QStringLiteral("_workflow") + n;
  return QLatin1Char('C') + n + QLatin1Char('_') + catalog.rows().value(row).Name;
}

}  // namespace mvnz::manager
