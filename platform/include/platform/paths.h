#pragma once
// Where the programs keep their files on this system. Every folder can be moved
// through an environment variable so tests and demos never touch the real system.
#include <QString>

namespace mvnz::paths {

// Default folder of the configuration file: $windir, else /etc/mervanezuri.
QString windowsDir();
// The default configuration file every program reads and writes: windowsDir()/MVNZuri.ini.
QString configFile();
// The running executable (from /proc/self/exe), its bytes kept where they are not
// UTF-8 (fileops::decodeName).
QString programFile();
// Its folder.
QString appDir();
// The folders the programs bring with them.
enum class Bundled { Plugins, Help, Credits, Icons };
// Where one of them lies for the program in programFolder: beside the program when it
// is there (the build tree), else in the installed tree relative to the program's
// folder: <bin>/../lib/mervanezuri/Plugins, <bin>/../share/mervanezuri/<help|credits|Icons>.
// So a tree staged anywhere runs where it lies.
QString bundledDir(Bundled which, const QString& programFolder = appDir());
// The plug-in folder of the running program: bundledDir(Bundled::Plugins).
QString pluginDir();
// The HTML help of the running program: index.html in bundledDir(Bundled::Help).
QString helpFile();
// The machine's registry store, which every account reads when it can:
// $MVNZ_REGISTRY_DIR, else /var/lib/mervanezuri/registry.
QString machineRegistryDir();
// The store of the values written by a process that may not write the machine's:
// $XDG_CONFIG_HOME/mervanezuri/registry.
QString userRegistryDir();
// The store this process writes: machineRegistryDir() when it may write there (make
// it, when missing), else userRegistryDir().
QString registryDir();
// Per-user settings: $XDG_CONFIG_HOME/mervanezuri (default ~/.config/mervanezuri).
QString userSettingsDir();
// Local sockets: $MVNZ_RUNTIME_DIR, else $XDG_RUNTIME_DIR/mervanezuri, else
// for root kServiceRuntimeDir, else $XDG_STATE_HOME/mervanezuri/run (default
// ~/.local/state/mervanezuri/run, when the home folder is the user's own), else
// $TMPDIR/mervanezuri-<uid> (default /tmp). A missing folder is created (mode 0700);
// before a socket is made in it, runtimefolder::prepare() says whether it may be used.
QString runtimeDir();
// The runtime folder of root and of the service, which the service's unit declares.
inline constexpr char kServiceRuntimeDir[] = "/run/mervanezuri";
// The daemons' own folder, shared by every account that runs a daemon, for what a
// daemon keeps of a configuration file across its runs (the record of the files its
// jobs placed; the daemons' locks need no folder): $MVNZ_LOCK_DIR (tests), else
// kServiceLockDir. The service's unit has the service manager make it for the
// service's account (mode 0700); root makes it when it is missing. It stays in place
// across restarts, unlike the runtime folder.
QString lockDir();
inline constexpr char kServiceLockDir[] = "/var/lib/mervanezuri/lock";
// The daemons' folder of the effective user where lockDir() cannot be used. It
// depends on the account alone, never on its environment, so a login shell, cron and a
// service of one account meet there: <home>/.local/state/mervanezuri/lock for the home
// folder of the account's entry in the user database when the account owns it, else
// /tmp/mervanezuri-lock-<uid>. With MVNZ_LOCK_DIR set (tests) it is
// $MVNZ_LOCK_DIR-<uid>.
QString accountLockDir();
// Folder of service unit files: $MVNZ_UNIT_DIR, else /usr/local/lib/systemd/system
// (the administrator's installed units; the masks and enable links go to /etc).
QString unitDir();
// The service manager's control program: $MVNZ_SYSTEMCTL, else "systemctl".
QString systemctlProgram();
// The service manager's unit checker: $MVNZ_SYSTEMD_ANALYZE, else "systemd-analyze".
QString systemdAnalyzeProgram();

// Joins two path parts with exactly one "/" between them.
QString join(const QString& a, const QString& b);
// Why path names no place: its first name (the whole text when it holds no "/") is
// blanks alone, as a token that expanded to blanks leaves it, which the system would
// take as a name of blanks in the working folder; "" when it names one.
QString blankNameFault(const QString& path);

}  // namespace mvnz::paths
