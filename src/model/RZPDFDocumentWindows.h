#pragma once

#include "platform/NotificationToken.h"
#include "platform/Responder.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <functional>

class RZPDFDocument;
class RZPDFDocumentWindowController;
class QWidget;

// The windows of a document: which window a document gets (the document
// window, or the portfolio window for a portfolio), its first size and
// place, the commands a portfolio cannot take, what closing a window means,
// and the sheets and panels the document makes on first use for other
// subsystems. Owned by the document; main thread only.
class RZPDFDocumentWindows : public platform::Responder {
public:
    explicit RZPDFDocumentWindows(RZPDFDocument &document);
    ~RZPDFDocumentWindows() override;

    // A portfolio gets the portfolio window, any other document the
    // document window.
    void makeWindowControllers();
    // First size and place of a new document window.
    void windowControllerDidLoadNib(RZPDFDocumentWindowController *controller);

    // What the first content size depends on.
    struct FirstContentSizeInput {
        QSizeF documentSize;              // the document's bounds, or the default page
        bool actualSize = false;          // the viewing-scale preference asks for printed size
        double printViewingScaleFactor = 1;
        int windowHeight = 0;             // preference: 1 fit the height, 2 fit the width
        QSizeF visibleSize;               // what the main screen offers the content
        double editingBarHeight = -1;     // -1: no editing bar view
        double sidebarWidth = -1;         // -1: no sidebar view
        bool sidebarCollapsed = false;
        QSizeF savedContentSize;          // remembered for the document; width 0 when none
    };
    // The content size of a new window: the document's size (at printed size
    // when asked), scaled to fill the screen's height or width when asked,
    // with room for the editing bar and the sidebar, cut to the screen; a
    // remembered size wins.
    static QSizeF firstContentSize(const FirstContentSizeInput &input);
    // The window's top edge meets the top of the main screen's visible
    // area, its left edge the left of its own screen's (0 without one).
    static QPoint firstWindowOrigin(const QRect &mainVisible, const QRect &ownScreenVisible, bool hasOwnScreen);

    // The user asked to close `window`; answers false, having taken it
    // over: for one of the document's windows the document closes (after
    // asking about unsaved changes), any other window is only hidden.
    bool shouldCloseWindow(QWidget *window);

    // --- Sheets, panels and overlays made on first use ---------------------------------
    // Their subsystems register how to make them, by identifier (the
    // class name, say "RZSetLinkWindowController").
    using SheetMaker = std::function<QObject *(RZPDFDocument &document)>;
    static void registerSheetMaker(const QString &identifier, SheetMaker maker);
    // Made on the first request and kept from then on; null when nobody
    // registered a maker.
    QObject *sheet(const QString &identifier);
    // Replaces the kept one (the settable ones).
    void setSheet(const QString &identifier, QObject *sheet);
    // Forgets the kept one, so the next request makes a new one.
    void dropSheet(const QString &identifier);

    // --- Commands a portfolio refuses ------------------------------------------------------
    static const QStringList &portfolioRefusedSelectors();
    bool respondsTo(const QString &selector) const override;
    void validate(const QString &selector, platform::ActionState &state) override;

private:
    RZPDFDocument &m_document;
    QHash<QString, QPointer<QObject>> m_sheets;
    platform::NotificationToken m_documentClosedObserver;
};
