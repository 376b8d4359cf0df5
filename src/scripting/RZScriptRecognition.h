#pragma once

#include <QDBusConnection>
#include <QDBusMessage>

#include <optional>

class RZPDFDocument;

// Text recognition started by a script, in the document's window: `count`
// pages from `first`. With `call` (a D-Bus call whose reply was delayed) the
// reply says whether the run succeeded once its verdict is in, or why it
// could not start; without one it only starts.
void RZScriptRecognizeText(RZPDFDocument *document, int first, int count,
                           const std::optional<QDBusMessage> &call, const QDBusConnection &bus);
