#pragma once

#include <QPointF>
#include <QRectF>

class RZPDFImprint;
class QTextDocument;
class RZTextEditor;

// What a text box edited in place needs of the document view it is edited
// in. The document view implements it; the page objects reach it from the
// view widget they are handed.
class RZPDFTextEditingHost {
public:
    virtual ~RZPDFTextEditingHost() = default;

    // The page's rectangle in the view's coordinates (page points, y up).
    virtual QRectF viewRectForPageNo(qint64 pageNo) const = 0;
    // A new editor of `text` (a text view), in no view yet; the page object
    // owns it until it disposes of it.
    virtual RZTextEditor *makeTextEditor(QTextDocument *text) = 0;
    // Makes the editor a subview edited in place (its frame is in the
    // view's coordinates).
    virtual void addTextSubview(RZTextEditor *editor) = 0;
    // The object now edited with the keyboard focus (null: none).
    virtual void setFocusImprint(RZPDFImprint *imprint) = 0;
    // Redraws a rectangle of the view's coordinates.
    virtual void redisplayViewRect(const QRectF &rect) = 0;
    // The view takes the keyboard focus back.
    virtual void focusDocumentView() = 0;
};
