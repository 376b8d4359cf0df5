#pragma once

#include "model/edits/RZPDFImprintInsertion.h"
#include "model/edits/RZPDFPageTextEdit.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class KWPDFPage;
class KWPDFTextPage;
class QTextDocument;
class RZPDFDocument;
struct KWPDFBaseline;
class RZPDFImprint;
class RZPDFTextImprint;

// One edit of many text hits at once (redacting, replacing or highlighting
// every hit of a search): the page-text hits page by page through
// RZPDFPageTextEdit (one content change per page, whatever its number of
// hits) or, highlighting, as one highlight markup per hit; the hits in text
// objects in those objects' text. Redacting also takes the text out of the
// annotations (found in them by the relocator): of every annotation of a
// page whose own text had hits, with that page, and of the annotations
// with hits on other pages; for the whole document, also out of its other
// texts when it is committed (RZPDFRedactedDocumentTexts). It runs in
// steps, so the caller keeps its window live between them, and ends either
// committed, as one undo step, or cancelled, every page and object as it
// was. Main thread only.
class RZPDFTextHitsEdit {
public:
    using Range = RZPDFPageTextEdit::Range;
    enum class Action { Redact, Replace, Highlight };
    // The hits of one page's own text, as located in `text` (the page string
    // when they were found). A page whose string has changed since is
    // located again by the relocator; without one it is left alone.
    struct PageHits {
        int page = 0;
        std::vector<Range> ranges;
        std::shared_ptr<const QString> text;
    };
    // The hits in one object's text: replaced in text objects, taken out
    // of annotations when redacting.
    struct ObjectHits {
        std::weak_ptr<RZPDFImprint> object;
        std::vector<Range> ranges;
    };
    // Finds the hits in a text: a page string or an annotation's text.
    using Relocator = std::function<std::vector<Range>(const QString &pageText)>;

    RZPDFTextHitsEdit(RZPDFDocument &document, Action action, std::vector<PageHits> pages,
                      std::vector<ObjectHits> objects = {});
    ~RZPDFTextHitsEdit();
    void setStyle(ledrin::RedactStyle style) { m_style = style; }
    void setReplacement(const QString &text) { m_replacement = text; }
    void setColor(const QColor &color) { m_color = color; }
    void setRelocator(Relocator relocator) { m_relocator = std::move(relocator); }
    // Redacting every hit of the document: its end also takes the text out
    // of the document's other texts and looks for what stays of it (left()),
    // in steps of its own after the pages'.
    void setWholeDocument(bool whole);

    // Pages, objects and steps of the end to do, and done.
    int total() const { return changeSteps() + endSteps(); }
    int done() const { return m_next; }
    // Works on pages and objects until `budgetMs` has passed (at least one
    // step: a page takes two); false when none is left.
    bool step(int budgetMs);
    // The hits taken out, replaced or highlighted so far.
    int acted() const { return m_acted; }
    // Replacing: the pages left as they were, each with the reason, in
    // words for the user.
    QStringList refused() const { return m_refused; }
    // After a commit of a whole-document redaction: where the text stays,
    // in words for the user; empty when it is nowhere any more.
    QStringList left() const { return m_left; }
    // Ends the edit as one undo step named `actionName`; false (nothing
    // registered) when nothing changed.
    bool commit(const QString &actionName);
    // Puts back everything done so far; nothing is registered.
    void cancel();

    // The engine rectangles (y up) of a character range of a page prepared
    // for selection, one a line; and of [from, to] within one line.
    static std::vector<QRectF> lineRects(const KWPDFPage &engine, const Range &range);
    static QRectF rectForRange(const KWPDFTextPage &text, const KWPDFBaseline &line, int from, int to);

    struct Changes;

private:
    // The change of one page's hits, not yet made; *count: its hits.
    RZPDFPageTextEdit::RecordPtr makePage(const PageHits &hits, int *count);
    // The page's hits where they are now; false when they cannot be told.
    bool locate(const PageHits &hits, RZPDFPagePtr *page, std::vector<Range> *ranges) const;
    // One highlight per hit of the page, not yet placed.
    RZPDFImprintInsertion::PageEntry makeMarkups(const PageHits &hits) const;
    void doObject(const ObjectHits &hits);
    // Redacting: the hits out of the annotations of one page.
    struct AnnotationPage {
        int page = 0;
        bool whole = false; // every annotation of the page, else `objects`
        RZPDFImprintList objects;
    };
    void doAnnotations(const AnnotationPage &work);
    // Redacting: every annotation of a page whose own text had hits.
    void doWholePage(int page);
    // The steps that change pages and objects, and those of the end of a
    // whole-document redaction.
    int changeSteps() const { return int(m_pages.size() + m_objects.size() + m_annotationPages.size()); }
    int endSteps() const;
    // Step `at` of the end: the annotations of one page without hits, the
    // document's other texts, one changed page read again for what stays,
    // then the objects and the words for the user, and last the file a
    // save would write, looked at whole.
    void endStep(int at);
    // The relocator, as the redaction of texts asks for it.
    std::function<std::vector<std::pair<int, int>>(const QString &)> finder() const;

    RZPDFDocument &m_document;
    const Action m_action;
    std::vector<PageHits> m_pages;
    std::vector<ObjectHits> m_objects;
    std::vector<AnnotationPage> m_annotationPages;
    std::set<int> m_wholePages;
    // The objects with hits, looked at again once the edit is done.
    std::vector<std::weak_ptr<RZPDFImprint>> m_listed;
    bool m_wholeDocument = false;
    // Redacting the whole document: the pages without hits of their own,
    // whose annotations are looked at in the end; what stays found so far.
    std::vector<int> m_otherPages;
    int m_leftInPages = 0;
    QStringList m_leftInTexts;
    // The objects of the places named in m_leftInTexts.
    std::set<std::pair<int, QByteArray>> m_namedInTexts;
    QStringList m_left;
    QStringList m_refused;
    ledrin::RedactStyle m_style = ledrin::RedactStyle::BlackBox;
    QString m_replacement;
    QColor m_color;
    Relocator m_relocator;
    int m_next = 0;
    int m_acted = 0;
    RZPDFPageTextEdit::RecordPtr m_pending;
    RZPDFImprintInsertion::PageEntry m_pendingMarkups;
    int m_pendingHits = 0;
    std::shared_ptr<Changes> m_changes;
};
