#pragma once
// The desktop shell: the default web browser, opening a URL, starting a program.
// Programs are started from a given folder by their file name, never found by a
// search of PATH; arguments go as a list, never through a shell command string.
#include <QString>
#include <QStringList>

namespace mvnz::shell {

// The desktop entry of the default web browser (`xdg-settings`, else the handler of
// text/html from `xdg-mime`); "" when none is registered or the tools are missing.
QString defaultBrowser();
// The desktop's URL opener (`xdg-open` on the search path); "" when there is none.
QString urlOpener();
// Why url cannot be handed to the opener, or "": the opener reads an argument that
// begins with "-" as one of its options and has no "--" to end them, so such a text is
// never passed (a URL or a file path never begins so).
QString urlRefusal(const QString& url);
// Hands the URL to the opener as one argument, without waiting for it; false when it
// is refused (urlRefusal) or the opener could not be started.
bool openUrl(const QString& url);
// Opens url (a local file's URL too) in the default web browser, without waiting for
// it. "" when the browser was started; otherwise the sentence that names what could
// not be opened and says why (no browser set up, or the opener could not be started).
QString openInBrowser(const QString& url);
// Starts folder/name detached with args; false when it could not be started (for
// example when there is no such program).
bool startProgram(const QString& folder, const QString& name, const QStringList& args = {});

}  // namespace mvnz::shell
