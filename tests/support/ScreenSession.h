#pragma once
// For the screen tests (the *_xvfb programs, which compile
// tests/window/WindowTestSupport.cpp).

#include "window/WindowTestSupport.h"

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>

class RZPDFDocDisplay;
class RZPDFDocument;
class RZPDFDocumentWindow;

namespace windowtest {

// A document as a screen test meets it: written to a file of its own and
// opened in its shown, active window at actual size. A test's session
// derives from it and adds what the test drives.
struct ScreenSession {
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    QString path;

    // Writes `pdf` as `name` into `folder` (a new private folder when empty)
    // and opens it through `app` with `pageArea` (page space of the first
    // page) in sight; false, with the pointers null, when it could not.
    bool openPdf(WithApplication &app, const QByteArray &pdf, const QString &name, const QRectF &pageArea,
                 const QString &folder = {})
    {
        path = writeFile(pdf, name, folder);
        return app.openAtActualSize(path, pageArea, &document, &view, &window);
    }
    // The widget pixel of a point of the page in view.
    QPoint at(const QPointF &pagePoint) const { return pagePixel(view, pagePoint); }
};

} // namespace windowtest
