#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QAction;
class RZPDFDocDisplay;

// Text markup made from the view's text selection: highlight, underline,
// strike-out and squiggly annotations over the selected glyphs (one per page
// of a flowing selection, one per line of a rectangular one), inserted as one
// undo step; removing the highlights under the selection; and links made
// from the web and mail addresses and phone numbers of the page text. The
// commands "setHighlightColor:" (the sender's tag 5000 underlines, 5001
// strikes out, 5002 squiggles, any other highlights, in the colour the
// sender carries as data or else the highlighter's), "removeHighlightColor:"
// and "createLinksFromURLs:". Reached as RZPDFDocDisplayTextMarkup::of(view);
// main thread only.
class RZPDFDocDisplayTextMarkup : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayTextMarkup> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayTextMarkup(RZPDFDocDisplay &view);
    static constexpr int underlineTag = 5000;
    static constexpr int strikeOutTag = 5001;
    static constexpr int squigglyTag = 5002;
    using Added = std::vector<std::pair<RZPDFPagePtr, RZPDFImprintPtr>>;
    // One address found in a page text: its characters and where it leads.
    struct Address {
        int location = 0;
        int length = 0;
        QString destination;
    };

    static QString subtypeForTag(int tag);
    // Marks the selection up with `subtype`, coloured `color` or, without
    // one, with the editing bar's look; one undo step named `actionName`.
    Added markSelection(const QString &subtype, const std::optional<QColor> &color, const QString &actionName);
    void setHighlightColor(QAction *sender);
    void removeHighlightColor(QAction *sender);
    // Whether a highlight or text markup lies under the selection.
    bool hasHighlightColor() const;
    // The highlighter's mouse-up: the selection becomes a highlight; an
    // extension of a selection just highlighted replaces that highlight.
    void highlightSelectionWithHighlighter();

    // Web addresses (http, https and www. ones), mail addresses and phone
    // numbers of a text; an address broken after '/', '-' or '.' at a line
    // end continues on the next line.
    static std::vector<Address> detectAddresses(const QString &text);
    // Links over every address of every page, skipping links already there;
    // one undo step. Answers how many were made.
    int createLinksFromURLs(QAction *sender);

private:
    // The selection's bounds on a page in the objects' page space; null when
    // nothing of the page is selected.
    QRectF selectionBoundsInPage(int page) const;
    RZPDFImprintList highlightsUnderSelection(int page) const;
    std::pair<int, int> selectionPages() const;

    RZPDFDocDisplay &m_view;
};
