#pragma once

#include "kwpdf/KWBulkBlock.h"
#include "kwpdf/KWPDFContentItem.h"
#include "kwpdf/KWPDFDisplayList.h"
#include "kwpdf/KWPDFError.h"
#include "kwpdf/KWPDFMeasurements.h"
#include "kwpdf/KWPDFRichText.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFTextPage.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class KWPDFAction;
class KWPDFAnnotation;
class KWPDFDocument;
class KWPDFImprint;
class KWPDFOutline;
class KWPDFImage;
class KWPDFPageContent;
struct KWPDFPageContentState;

// One page of an engine document. Geometry is in engine page space: PDF
// space, y up, origin of the media box's coordinate system.
// Members live in KWPDFPage.cpp and KWPDFPage+{Objects,Text}.cpp.
class KWPDFPage : public std::enable_shared_from_this<KWPDFPage>
{
public:
    ~KWPDFPage();

    std::shared_ptr<KWPDFDocument> document() const;
    int pageIndex() const;                // -1 when the page is in no page list
    int pageNumber() const { return pageIndex(); }
    // Bumped on every change of the page; caches are keyed by it.
    quint64 generation() const { return m_generation.load(); }
    // Marks the page changed (content edited by a later layer).
    void bumpGeneration();

    // --- geometry ---
    QRectF mediaBox() const;
    QRectF cropBox() const;               // the media box when the page has none
    // The crop box clipped to the media box; with `rotation`, the rotation
    // from the same reading (layouts ask for both of every page).
    QRectF croppedMediaBox(int *rotation = nullptr) const;
    QRectF bounds() const { return croppedMediaBox(); }
    // croppedMediaBox(&rotation) of each of `pages` (null pages answer an
    // empty box and 0): a whole document's layout reads every page, and one
    // by one each read would go through the shared document's count.
    struct CroppedBox {
        QRectF box;
        int rotation = 0;
    };
    static std::vector<CroppedBox> croppedMediaBoxes(const std::vector<const KWPDFPage *> &pages);
    // Moves on with every change of any document and every page that joins
    // or leaves one: sizes kept for many pages hold while it stays.
    static quint64 geometryEpoch();
    bool setMediaBox(const QRectF &box);
    bool setCropBox(const QRectF &box);
    int rotationAngle() const;            // as stored (inherited), 0 when none
    bool setRotationAngle(int degrees);   // stored as given: 360 stays 360
    bool hasRotationAngle() const;        // rotation modulo 360 is not 0
    // Folds the rotation into the content and the boxes; false when there was
    // nothing to fold or the page holds annotations (their page model turns
    // them with the page and keeps the rotation). The application's objects
    // are not moved either: their owner turns them.
    bool removePageRotation();
    // Engine page space -> the page as shown, in points (y down, rotated,
    // origin at the top left of the cropped box).
    QTransform pageToDisplayTransform() const;
    // Rotates by `rotation` degrees counter-clockwise and moves the rotated
    // cropped box onto the cropped box's origin (x and y exchanged for quarter
    // turns); `bounds` is used when croppedBounds is empty.
    static QTransform pageTransformForRotation(int rotation, const QRectF &bounds, const QRectF &croppedBounds);
    // Rotates by a small angle (degrees, counter-clockwise) about the cropped box's centre.
    static QTransform pageTransformForSmallRotation(double degrees, const QRectF &croppedBounds);
    bool hasTransparencyGroup() const;
    bool hasPageOpenAction() const;
    // The measurement scale of the viewport holding `point` (the first
    // viewport when the point is null); invalid when the page has none.
    KWPDFMeasurements measurements(const QPointF &point = QPointF()) const;
    bool jsOpenPageActionWasPerformed() const { return m_jsOpenPerformed; }
    void setJsOpenPageActionWasPerformed(bool done) { m_jsOpenPerformed = done; }

    // The page dictionary (as a value) and its object number; a key looked up
    // through the page's ancestors (inherited attributes).
    KWPDFObject pageDictionary() const;
    int pageObjectNumber() const { return m_objectNumber; }
    KWPDFObject objectFromAncestorsForKey(const QByteArray &key) const;

    // An independent copy on no page list; it keeps a private document of its
    // own alive until it is inserted into a document.
    std::shared_ptr<KWPDFPage> copy() const;

    // --- text (UTF-16 positions in the page string) ---
    void prepareForSelection();
    void prepareForSearch() { prepareForSelection(); }
    // The text snapshot of the current generation (built when needed).
    std::shared_ptr<const KWPDFTextPage> textPage() const;
    QString pageString() const;
    // The same string without building the rest of the text (boxes, lines,
    // ties to the content) when it is not built yet, and without keeping
    // it: for reading every page once, as a search does.
    QString pageStringOnly() const;
    // The strings of `pages` (each as pageStringOnly() answers it), handed
    // to `take(index, string)` in the order given, on the calling thread;
    // `take` answers false to stop. Pages of a document still exactly as
    // read are read ahead by several threads on copies of its file, never
    // more than a few strings ahead; a page changed before its string is
    // handed on is read again.
    static void readPageStrings(const std::vector<std::shared_ptr<KWPDFPage>> &pages,
                                const std::function<bool(size_t, const QString &)> &take);
    KWPDFRichText richPageString() const;
    // The programs of the fonts the page's content sets its text in, by the
    // names the text page gives them: the file's embedded program, or the
    // engine's stand-in for a font the file does not carry (the standard
    // fonts among them). Type 3 fonts have none.
    struct FontProgram {
        QString name;
        QByteArray data;
    };
    std::vector<FontProgram> fontPrograms() const;
    QRectF characterBounds(int position) const;
    std::vector<KWPDFBaseline> baselines() const;
    // The text runs, each tied to the operator that draws it.
    std::vector<KWPDFBlob> blobs() const;
    // What the content streams draw, read by the engine's own interpreter at
    // the current generation (operators with byte ranges, glyphs, images,
    // content objects).
    std::shared_ptr<const KWPDFPageContent> pageContent() const;
    // Lines holding any character of the inclusive span.
    std::vector<KWPDFBaseline> baselinesFromCharPosition(int from, int to) const;
    std::vector<KWPDFBaseline> baselinesWithinRects(const QList<QRectF> &rects) const;
    // The character whose box holds the point (grown by tolerance); the line
    // index goes to *baseline. KWPDFNotFound when none.
    int charPositionForPoint(const QPointF &point, int *baseline = nullptr, double tolerance = 0) const;
    int closestCharPositionForPoint(const QPointF &point) const;
    // The place between characters nearest the point: the index of the
    // character there (else the closest one) while the point is before its
    // middle along its line, the next index past it. KWPDFNotFound without
    // text.
    int caretPositionForPoint(const QPointF &point) const;
    // A web or mail address in the text at the position, empty when none.
    QString clickableURLForCharPosition(int position) const;
    // Text of the characters whose centre lies in any rectangle, lines
    // separated by a newline.
    QString stringInPageWithinRects(const QList<QRectF> &rects) const;
    static QString stringByCombiningWhitespace(const QString &text);

    // --- content editing (KWPDFPage+Content.cpp) ---
    // Splices that take the characters [from, from + length) of the page
    // string out of the content while every other glyph keeps its place; a
    // glyph drawing several characters goes when any of them is asked for.
    std::vector<KWPDFContentItem> contentForClearingRange(int from, int length) const;
    std::vector<KWPDFContentItem> contentForClearingRanges(const std::vector<std::pair<int, int>> &ranges) const;
    std::vector<KWPDFContentItem> contentForClearing(int baseline) const;
    // The same, drawing `text` in the removed glyphs' font where the first of
    // them stood. Empty, with the reason in *error, when that font has no
    // code for a character of the text.
    std::vector<KWPDFContentItem> contentForReplacement(const QString &text, int from, int length,
                                                        KWPDFError *error = nullptr) const;
    // The box of the glyphs of a character range, for covering it.
    QRectF rectForClearingRange(int from, int length) const;
    QRectF rectForClearing(int baseline) const;
    // Applies splices of the current content generation: every stream touched
    // becomes a new Flate stream (a shared stream is never edited in place)
    // and the page points at it. One step of the page's content history.
    bool replaceContent(const std::vector<KWPDFContentItem> &items, KWPDFError *error = nullptr);
    // Applies the entries in order to the decoded bytes of content stream
    // `stream` (an index into pageContent()->streams, a stream of the page
    // itself): replacements take their ranges of the bytes as they stand and
    // set the insertion point there; code goes in at the insertion point (the
    // end of the stream while no replacement came first). One history step.
    bool replaceRanges(int stream, const std::vector<KWPDFContentSplice> &entries, KWPDFError *error = nullptr);
    // Content objects (text blocks, images, path groups): the topmost one
    // under a point (index into pageContent()->objects, -1 when none), taken
    // out, or moved by a transform in engine page space.
    int interactable(const QPointF &point) const;
    bool removeContentObject(int object, KWPDFError *error = nullptr);
    bool applyTransform(const QTransform &transform, int object, KWPDFError *error = nullptr);
    std::vector<std::shared_ptr<KWPDFImage>> images() const;
    // Whether the content draws an image, as images() would find, read from
    // the streams' Do and BI operators alone without building the content
    // (no fonts, no glyphs). Kept until the document changes.
    bool drawsImages() const;
    // The same reading for marked content: false when no "/Artifact ... BDC"
    // is in the content or a form it draws (the artifacts need not be read).
    bool mayMarkArtifacts() const;
    // The page's own history of content edits, each step restoring the
    // page's /Contents and /Resources exactly.
    bool canUndoContentEdit() const { return m_contentHistory && !m_contentHistory->undo.empty(); }
    bool canRedoContentEdit() const { return m_contentHistory && !m_contentHistory->redo.empty(); }
    bool undoContentEdit();
    bool redoContentEdit();
    // Takes out of the page's own resources, and of the forms' own ones,
    // the XObjects no content of the page draws any longer (left behind by
    // edits that gave a form or a picture a new copy), so that nothing the
    // page no longer shows reaches a saved file. One step of the history.
    bool dropUndrawnXObjects(KWPDFError *error = nullptr);
    // The page's /Contents and /Resources as they stand, to be put back
    // later as one step of the content history (streams are never edited in
    // place, so what comes back is byte for byte what was there).
    std::shared_ptr<KWPDFPageContentState> contentState() const;
    bool restoreContent(const std::shared_ptr<KWPDFPageContentState> &state);

    // --- objects ---
    // Every engine object of the page in z-order: the application's objects
    // stored in the content, then the annotations (popups included) in
    // /Annots order, as inserted since.
    std::vector<std::shared_ptr<KWPDFImprint>> imprints() const;
    std::vector<std::shared_ptr<KWPDFImprint>> contentImprints() const;
    std::vector<std::shared_ptr<KWPDFAnnotation>> annotationImprints() const;
    // False when annotationImprints() is sure to be empty: the page's
    // annotations were never read and its dictionary, as its boxes were
    // last read, lists none (known without parsing the page again).
    bool mayHoldAnnotations() const;
    bool hasImprints() const;
    // Inserts at `index` of imprints() (clamped); an annotation goes into
    // /Annots at the place its neighbours give. An object of another page is
    // taken from there first; one of another document is copied over.
    bool insertImprint(const std::shared_ptr<KWPDFImprint> &imprint, int index, KWPDFError *error = nullptr);
    bool addImprint(const std::shared_ptr<KWPDFImprint> &imprint, KWPDFError *error = nullptr);
    bool removeImprint(const std::shared_ptr<KWPDFImprint> &imprint);
    bool removeImprintAtIndex(int index);
    // Reads the page's annotations (done on first use of the lists).
    void processAnnotations() const;
    // The page's additional actions by trigger (10 open, 11 close).
    std::map<int, std::shared_ptr<KWPDFAction>> actions() const;

    // --- outline entries carried with the page to another document ---
    // Remembers copies of the entries under `root` that lead to this page.
    void saveOutlineItemsPointingToThePageFromOutline(const std::shared_ptr<KWPDFOutline> &root);
    // Makes the remembered entries belong to `document` and lead to this page.
    void reconnectSavedPointingOutlinesToDocument(const std::shared_ptr<KWPDFDocument> &document);
    std::vector<std::shared_ptr<KWPDFOutline>> savedPointingOutlines() const { return m_savedOutlines; }
    void setSavedPointingOutlines(const std::vector<std::shared_ptr<KWPDFOutline>> &outlines) { m_savedOutlines = outlines; }
    void clearSavedPointingOutlines() { m_savedOutlines.clear(); }

    // --- drawing ---
    KWPDFDisplayList displayList(bool withAnnotations = true, KWPDFError *error = nullptr) const;
    QImage image(double scale, bool withAnnotations = true) const;

private:
    friend class KWPDFDocument;
    friend class KWPDFPageTextCache;
    friend struct KWPDFPageAccess;
    template <class>
    friend class kwpdf::BulkBlock::Allocator;
    KWPDFPage(const std::shared_ptr<KWPDFDocument> &doc, int objectNumber);
    void setDocument(const std::shared_ptr<KWPDFDocument> &doc);
    // Position in the MuPDF page tree (a copy sits at 0 of its private document).
    int treeIndex() const { return m_index >= 0 ? m_index : (m_ownedDocument ? 0 : -1); }

    // Guards what the page keeps of its document: the document itself (a
    // page may move to another while a worker reads it), the boxes, the
    // content facts, the text and content. One lock for all, as a document
    // has a record for every page: it is held only to copy a value in or
    // out, and no other lock is taken while it is held.
    mutable std::mutex m_stateMutex;
    std::weak_ptr<KWPDFDocument> m_document;
    int m_objectNumber = 0;
    int m_index = -1;
    std::shared_ptr<KWPDFDocument> m_ownedDocument;
    std::atomic<quint64> m_generation{1};
    // The boxes, rotation and matrix as last read, with the document and its
    // generation then. The screen reads them in every frame and must not
    // wait for the document's lock while a worker records a page.
    struct Boxes {
        QRectF mediaBox;
        QRectF cropBox;
        int rotation = 0;
        bool hasGroup = false;
        bool hasAnnotations = false; // the dictionary lists any
        QTransform pageToDisplay;
    };
    // Kept as MuPDF gives them, in single precision (boxes x0 y0 x1 y1, the
    // matrix a b c d e f): about half the size of the Boxes made from them,
    // for every page of the document.
    struct Geometry {
        float mediaBox[4] = {}, cropBox[4] = {};
        float pageToDisplay[6] = {1, 0, 0, 1, 0, 0};
        int rotation = 0;
        bool hasGroup = false;
        bool hasAnnotations = false;
        std::weak_ptr<KWPDFDocument> document;
        quint64 generation = 0;
        Boxes boxes() const;
    };
    bool geometry(Boxes *out) const;
    // The boxes as last read when they are still those of `doc` at
    // `generation`.
    bool cachedGeometry(const std::shared_ptr<KWPDFDocument> &doc, quint64 generation, Boxes *out) const;
    mutable Geometry m_geometry;
    // drawsImages() and mayMarkArtifacts() as last read (-1 not yet), with
    // the document and its generation then.
    struct ContentFacts {
        std::weak_ptr<KWPDFDocument> document;
        quint64 generation = 0;
        int facts[2] = {-1, -1};
    };
    bool contentFact(int which) const;
    mutable ContentFacts m_contentFacts;
    bool m_jsOpenPerformed = false;
    // Whether the annotations were read into m_imprints (the document's
    // lock guards it); beside the flag above, it takes no room of its own.
    mutable bool m_annotationsLoaded = false;
    // Placed by the page tree's counts and not yet checked to be a page, its
    // objects of ours not yet read (see KWPDFDocument::completePageList).
    mutable std::atomic<bool> m_unchecked{false};
    mutable std::shared_ptr<const KWPDFTextPage> m_text;
    mutable std::shared_ptr<const KWPDFPageContent> m_content;
    friend class KWPDFImage;
    using ContentStep = std::pair<std::shared_ptr<KWPDFPageContentState>, std::shared_ptr<KWPDFPageContentState>>;
    struct ContentHistory {
        std::vector<ContentStep> undo, redo;
    };
    // Made with the page's first content edit: most pages never have one.
    std::unique_ptr<ContentHistory> m_contentHistory;
    // Runs an edit of the content as one history step; answers the state
    // before it (null when the edit failed and was rolled back).
    std::shared_ptr<KWPDFPageContentState> editContent(const std::function<bool(void *kwdoc, KWPDFError *)> &edit,
                                                      KWPDFError *error);
    bool restoreContentState(const std::shared_ptr<KWPDFPageContentState> &state);
    // Byte splices of content streams and XObjects to name, by stream index.
    struct ContentSplice {
        int start, end;
        QByteArray bytes;
        QRectF formBox;       // a form's bounding box grows to hold it (form space)
    };
    using StreamSplices = std::map<int, std::vector<ContentSplice>>;
    using StreamBindings = std::map<int, std::vector<std::pair<QByteArray, int>>>;
    // Writes the splices (inside editContent): a changed stream becomes a
    // new one, and a changed form a new form with a name of its own in a new
    // copy of what drew it, up to the page's streams; bindings[stream] are
    // added to the resources that apply in that stream (a changed form's own
    // copy of them, or the page's).
    bool writeSplices(void *kwdoc, const KWPDFPageContent &content, StreamSplices edits, StreamBindings bindings,
                      KWPDFError *error);
    // A name no XObject has in the resources that apply in stream `index`
    // nor among `pending`.
    QByteArray freshXObjectName(void *kwdoc, const KWPDFPageContent &content, int index, const QByteArray &stem,
                                const std::vector<std::pair<QByteArray, int>> &pending, KWPDFError *error) const;
    // The form whose own resources apply in stream `index`; 0: the page's.
    int resourceOwner(const KWPDFPageContent &content, int index) const;
    std::vector<KWPDFContentItem> contentForRanges(const std::vector<std::pair<int, int>> &ranges,
                                                   const QString &replacement, KWPDFError *error) const;
    // The content at `generation`; the document's lock is held.
    std::shared_ptr<const KWPDFPageContent> contentLocked(quint64 generation) const;
    // The text snapshot of the current generation, kept for the page; tied
    // to the content only when `tie` (the string alone does not need it).
    std::shared_ptr<const KWPDFTextPage> readText(bool tie) const;
    // The object list, guarded by the document's lock.
    mutable std::vector<std::shared_ptr<KWPDFImprint>> m_imprints;
    std::vector<std::shared_ptr<KWPDFOutline>> m_savedOutlines;
};
