#pragma once

#include <functional>

class QMimeData;
class QString;

namespace platform {

// What the clipboard holds, for command validation. Asking the window
// system's clipboard is a round trip to the display server, and to the
// program that owns the clipboard for its formats; validation runs after
// every change and would wait on both each time, and on a display server
// busy with a new window for tens of milliseconds. The clipboard's formats
// are read once per change of the clipboard, and each answer is kept until
// the next change.
class ClipboardAnswers {
public:
    // `ask`'s answer for the clipboard's data (null when there is none),
    // remembered under `question` until the clipboard changes.
    static bool answer(const QString &question, const std::function<bool(const QMimeData *)> &ask);
    // Reads the clipboard's formats now, while the display server is idle
    // (before the first window shows), so the first validation need not.
    static void readClipboard();
};

} // namespace platform
