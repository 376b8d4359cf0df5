#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Hands a file or an address on to the desktop's helpers (xdg-open,
// xdg-email) and learns whether they could: a helper missing or not
// started, or ending with an error status (no program for that kind of
// file or address, none installed), did not. The helper is never waited
// for; one still running at quit is left running, as the program it started
// may be. Main thread.
namespace KWDesktopLauncher {

// Starts `program` (a name looked up on the search path, or a path) with
// `arguments`, never through a shell. False when it could not be started;
// otherwise `failed` runs later if the helper ends with an error, never once
// `context` is gone.
bool start(const QString &program, const QStringList &arguments, QObject *context, std::function<void()> failed);

} // namespace KWDesktopLauncher
