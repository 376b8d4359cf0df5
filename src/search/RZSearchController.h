#pragma once

#include "model/edits/RedactStyle.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>

class QColor;
class QWidget;
class RZPDFDocDisplay;
class RZPDFDocument;
class RZPDFDocumentSearch;
struct RZSearchHit;

// Notification of the find panel's controller, posted with it as sender.
extern const QString RZSearchControllerSelectionDidChangeNotification; // "RZSearchControllerSelectionDidChange"
extern const QString RZSearchControllerSelectedRowKey;                 // "selectedRow": int

// The find panel's side of a document's search (RZPDFDocumentSearch, which
// finds and keeps the hits): shows a row's hit in the document view
// (selects it, scrolls to it), and acts on one hit where the view takes
// part (the view's highlight, the permission dialogs). Main thread only.
class RZSearchController : public QObject {
    Q_OBJECT
public:
    // Over the document's search; null for a document that has none.
    explicit RZSearchController(RZPDFDocumentSearch *search, QObject *parent = nullptr);
    ~RZSearchController() override;

    RZPDFDocumentSearch *search() const;
    RZPDFDocument *pdfDocument() const;
    RZPDFDocDisplay *docDisplay() const;
    void setDocDisplay(RZPDFDocDisplay *view);

    // Column 0: the page number on the first row of a page, else null; any
    // other column: the hit's context as rich text.
    QVariant searchResultObjectValueForColumn(int column, int row) const;

    // Announces the row and selects its hit in the document view 0.1 s
    // later. `evenWhenKey`: also when the document window is the active one
    // (the user asked for the hit; an automatic choice then leaves the
    // user's own selection alone).
    void selectDocumentForRow(int row, bool evenWhenKey = true);
    // Selects the hit in the document view now. A page-text hit is looked
    // for again in the page's current text (forward from its place, then
    // backward); false when it is no longer there or the view is gone.
    bool selectDocumentForRowArray(const RZSearchHit &hit, bool evenWhenKey = true);
    // Highlights one hit's characters in `color`. Object hits cannot carry
    // text markup. False when nothing was done (a search still running, no
    // view, no hit).
    bool highlightSearchResultAtIndex(int row, const QColor &color);
    // Replaces one hit's characters by `text` (a page-text hit through the
    // page-content text engine, which turns its line into a text object; a
    // hit in a text object in that object's text), then searches again and
    // selects the row's new hit. False when nothing was replaced.
    // False when nothing was replaced; *refusal then says why, when the
    // page's lines could not keep their look.
    bool replaceSearchResultAtIndex(int row, const QString &text, QString *refusal = nullptr);
    // Takes one page-text hit out of the page under a black or white box;
    // a note's hit out of the note's texts; text objects are left alone.
    bool redactSearchResultAtIndex(int row, ledrin::RedactStyle style);
    // Whether the document lets its page text change, or its annotations be
    // added (`action` names the refused command); if not, the view (if any)
    // says so.
    bool mayChangeText();
    bool mayAnnotate(const QString &action);

signals:
    // A text hit was brought into view; where it stands, in screen pixels.
    void hitShown(const QRect &onScreen);

private:
    // Locates a page-text hit and shows it in the view (when there is one);
    // false when the hit is no longer in the page's text.
    bool showHitText(const RZSearchHit &hit, int *location, int *length);
    bool isDocumentWindowKey() const;

    QPointer<RZPDFDocumentSearch> m_search;
    // The document view (an RZPDFDocDisplay), held as a widget.
    QPointer<QWidget> m_docDisplay;
};
