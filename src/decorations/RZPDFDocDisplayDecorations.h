#pragma once

#include "platform/Responder.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

class QAction;
class RZPDFDocDisplay;
class RZPageNumberingWindowController;

// Headers, footers and page numbers of one document view: the menu
// command "insertPageNumbers:" opens the view's header and footer sheet,
// and Insert stamps the pages under a progress sheet. Reached as
// RZPDFDocDisplayDecorations::of(view); main thread only.
class RZPDFDocDisplayDecorations : public QObject, public platform::Responder {
    Q_OBJECT
public:
    static RZPDFDocDisplayDecorations &of(RZPDFDocDisplay &view);
    // Joins every new document view (once).
    static void install();

    void insertPageNumbers(QAction *sender);
    // The sheet's end: code 1 stamps with its settings on the next turn.
    void pageNumberingSheetDidEndWithReturnCode(int code);
    // Stamps with a settings dictionary under a progress sheet; an edit
    // that cannot be made is told in an alert. False when nothing was
    // stamped (a stamping is running, or it failed).
    bool addHeaderOrFooterWithSettings(const QVariantMap &settings);

    // The view's sheet, made on first use.
    RZPageNumberingWindowController *pageNumberingWindowController();

private:
    explicit RZPDFDocDisplayDecorations(RZPDFDocDisplay &view);

    RZPDFDocDisplay &m_view;
    QPointer<RZPageNumberingWindowController> m_sheet;
    bool m_stamping = false;
};
