#pragma once
// Plug-in folder scan, known plug-in names, process list and small platform utilities.
#include <QString>
#include <QList>
#include <QStringList>

namespace mvnz {

// Entries 1..14 hold the known plug-in names; entry 0 stays empty.
extern QStringList KnownPluginNames;
extern QStringList PluginNames;  // accepted plug-in base names, 0..PluginCount-1
extern short PluginCount;
extern QStringList ProcessList;
extern short ProcessCount;

// A known plug-in file the folder scan did not take, and why: the same words for the
// daemon's log and the manager's box.
struct RefusedPlugin {
  QString path;    // the file
  QString name;    // its base name, the plug-in it names
  QString reason;  // e.g. "[<path>] is writable by group or others (mode 0664)"
  // The daemon's line: "Plug-in not loaded [<path>]: <reason>".
  QString logLine() const;
};

void InitKnownPlugins();
// Appends accepted "*.so" plug-in names of folder; strips a trailing "/" in place.
// Hidden files are never taken; an entry at a known plug-in's name that names a
// plug-in an earlier file already gave, or that cannot serve the plug-in's class (see
// activation::pluginRefusal: unsafe, unreadable, not a library, cut short, no factory,
// wrong interface version) is left out, and appended to *refused. A folder that is
// there but cannot be listed (not UTF-8 text, not readable) gives none: it is the one
// entry of *refused, named by its path and its own name.
void ListPluginFiles(QString& folder, QList<RefusedPlugin>* refused = nullptr);
void BuildProcessList();
bool IsAlreadyRunning(const QString& exeName);
bool IsMdacInstalled();
long GetPlatformId();
QString StripLastChar(const QString& s);

}  // namespace mvnz
