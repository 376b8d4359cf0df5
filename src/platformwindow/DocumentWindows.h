#pragma once

#include <QList>

class QWidget;

namespace platform {

class Document;

// The document's windows that are widgets, in the order they were added.
QList<QWidget *> widgetWindows(const Document &document);
// The widget sheets of the document attach to, or null.
QWidget *sheetWindow(const Document &document);

} // namespace platform
