#pragma once

#include "model/RZPDFDocument.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVariant>

#include <memory>
#include <vector>

class KWPDFAnnotation;
class KWPDFPage;
struct KWPDFContentSplice;
class QTextDocument;
class RZPDFAnnotationText;

using RZPDFImprintList = std::vector<RZPDFImprintPtr>;

// One page of an RZPDFDocument over one engine page, with the application's
// list of page objects in z-order (index 0 lowest). The list is built on
// first use from the engine's content objects and then its annotations;
// every later change of it is made in the list and in the engine page
// together. Main thread only: background work reads the engine page.
//
// The page keeps no pictures of itself: whoever draws pages keeps them, and
// learns through the change listener when they go stale.
class RZPDFPage : public std::enable_shared_from_this<RZPDFPage> {
public:
    using EnginePage = std::shared_ptr<KWPDFPage>;

    // --- Factories (main thread) -----------------------------------------------
    static RZPDFPagePtr pageWith(const EnginePage &page, RZPDFDocument *document);
    // A page over each of the engine document's pages, in its order, a long
    // document's in one block of memory (see kwpdf::BulkBlock). On any
    // thread: made without a document, they are made before it.
    static RZPDFPageList pagesOver(const KWPDFDocument &engine, RZPDFDocument *document);
    // A new engine page whose media box is `rect`, in a one-page engine
    // document kept alive by `document` (when given).
    static EnginePage blankLowLevelPageWithRect(const QRectF &rect, RZPDFDocument *document);
    static RZPDFPagePtr blankPageWithRect(const QRectF &rect, RZPDFDocument *document);
    // A page exactly the size of the image, showing it.
    static RZPDFPagePtr pageWithImageRep(const QImage &image, RZPDFDocument *document);
    // A page of `pageRect` showing the image centred, scaled down to fit but
    // never up.
    static RZPDFPagePtr pageWithImageRepDocumentPageRect(const QImage &image, RZPDFDocument *document,
                                                         const QRectF &pageRect);
    // Where pageWithImageRepDocumentPageRect draws an image of `imageSize`.
    static QRectF imageRectOnPage(const QSizeF &imageSize, const QRectF &pageRect);
    static QFont defaultFont();

    RZPDFPage(const EnginePage &page, RZPDFDocument *document);
    ~RZPDFPage();
    RZPDFPage(const RZPDFPage &) = delete;
    RZPDFPage &operator=(const RZPDFPage &) = delete;

    // A page over a copy of the engine page, for the same document; it builds
    // its own object list.
    RZPDFPagePtr copy() const;
    // Puts a blank engine page of the document's default size in place of
    // the engine page; the object list stays.
    void replaceWithBlank(RZPDFDocument *document);
    // Takes a changed engine page; its pictures go stale, the list stays.
    void resetFromKWPDFpage(const EnginePage &page);

    EnginePage pdfPage() const;
    // Whether the page is over `page`, without a count taken on it.
    bool isOver(const KWPDFPage *page) const { return m_pdfPage.get() == page; }
    void setPdfPage(const EnginePage &page);
    RZPDFDocument *document() const { return m_document.data(); }
    void setDocument(RZPDFDocument *document) { m_document = document; }
    // Index in the document's page list, -1 when not listed.
    int pageIndex() const;
    // A number no other page made in this run of the program has, kept for
    // the page's life: it names the page where an address may be reused.
    quint64 serialNumber() const { return m_serialNumber; }

    // --- Object list ----------------------------------------------------------------
    // The wrapper class of an engine annotation by its type; none (logged)
    // for the types the application does not show.
    static RZPDFImprintPtr wrapperForAnnotation(const std::shared_ptr<KWPDFAnnotation> &annotation,
                                                RZPDFPage *page);
    // The complete list (built on first use), as a copy.
    RZPDFImprintList imprints();
    // Builds the content part only and answers the list as it then stands.
    RZPDFImprintList contentImprints();
    bool hasProcessedImprints() const;
    // Without building the list.
    bool hasImprints() const;
    // Whether the list is built: hasImprints() then answers from it.
    bool isImprintListBuilt() const { return listComplete(); }
    // The list as it stands, built or not.
    RZPDFImprintList imprintsForSaving() const;
    RZPDFImprintList annotations();
    RZPDFImprintList widgets();
    // Adds proxies for the page-content images once, at the bottom.
    void processEmbeddedImages();
    // Whether an object of the page is an image or the content may draw
    // one, without reading the content's images while their proxies are not
    // made (menu items ask on every change).
    bool holdsImages();
    // Main thread. Answers whether the object was placed.
    bool insertImprint(const RZPDFImprintPtr &imprint, int index);
    // Main thread. An object that is not in the list is left alone.
    bool removeImprint(const RZPDFImprintPtr &imprint);
    bool removeImprintAtIndex(int index);
    void removeAllImprints();
    void addImprintsFromArray(const RZPDFImprintList &imprints);
    // Main thread. Moves an object of the page to `index` of its list, the
    // engine page following. Only the order changes: the object is not taken
    // off the page (a field keeps its name, a note its popup, a content
    // image stays drawn). False for an object not here or a bad index.
    bool moveImprint(const RZPDFImprintPtr &imprint, int index);
    // Main thread. Puts the page's objects into the order of `order`, which
    // must hold exactly the page's objects; false (nothing moved) otherwise.
    bool setImprintOrder(const RZPDFImprintList &order);
    int indexOfImprint(const RZPDFImprint *imprint) const;
    // The name with its trailing decimal digits cut, never below one character.
    static QString baseName(const QString &name);
    bool duringInitialization() const { return m_duringInitialization; }
    // Documents kept alive because objects now on this page came from them.
    std::vector<QPointer<RZPDFDocument>> extraDocuments() const;

    // --- Form fields on this page (nothing, or an empty answer, without objects) --------
    void resetForm();
    // Every field takes the value when the name is its own.
    void setFieldNameValue(const QString &name, const QString &value);
    // Fields of that name in list order.
    RZPDFImprintList widgetsNamed(const QString &name);
    // Field names in list order, duplicates kept.
    QStringList widgetNames();
    // Gives the fields names none of `taken` has; fields that shared a name
    // on the page share the new one.
    void renameFieldsNamedIn(const QStringList &taken);
    // Class name -> field name -> value (empty string for none).
    void widgetValuesInto(QVariantMap &values);
    // Required fields whose value in `values` is missing or blank.
    RZPDFImprintList widgetsRequiredAndNotFilledValuesFrom(const QVariantMap &values);

    // --- Link destinations kept across a rearrangement of the pages ----------------
    // One entry per link to a page of the document, keyed by the wrapper's
    // address: [wrapper, page] while the link leads to a listed page, else
    // an invalid value.
    QVariantMap annotLinksDest();
    // Gives links their saved page back; a link whose page left the
    // document and has none saved loses its destination.
    void setAnnotLinksDest(const QVariant &saved);

    // --- Text under a point (page user space) -----------------------------------------
    // The character there, else the closest, else 0.
    quint64 charPositionInPageAtPoint(const QPointF &point);
    bool hasCharPositionInPageAtPoint(const QPointF &point, float tolerance);

    // --- Content splicing -----------------------------------------------------------------
    // Applies the entries in order to content stream `stream` of the engine
    // page (see KWPDFPage::replaceRanges); one step of the page's content
    // history, reported as a change of the page.
    bool replaceRanges(int stream, const std::vector<KWPDFContentSplice> &entries);
    // The page content changed: every picture of the page goes stale.
    void markCacheToBeCleared();

    // --- Layers (-1 merged into the page, 0 above) ----------------------------------------
    RZPDFImprintList lockedItemsInLayer(int layer);
    int maxIndexForLayer(int layer);
    int minIndexForLayer(int layer);
    // Just above the topmost object of its own layer.
    bool insertImprint(const RZPDFImprintPtr &imprint);

    // Whether another object of the list has the same class (a proxy counts
    // as an image object), angle and rotated rectangle.
    bool hasImprintOfIdenticalDimensionAs(const RZPDFImprintPtr &imprint);

    // --- Change reports --------------------------------------------------------------
    // Dropped while the list is being built.
    void pageChanged();
    void pageChangedRectPrevRect(const RZPDFImprintPtr &imprint, const QRectF &rect, const QRectF &prevRect);
    void pageChangedRectPrevRectEndEditing(const RZPDFImprintPtr &imprint, const QRectF &rect,
                                           const QRectF &prevRect, bool endEditing);
    // The picture kept of one object is stale (its look changed, not its
    // place); nothing else is reported.
    void releaseCachedImprint(const RZPDFImprintPtr &imprint);

    // --- Pictures of the page, kept by whoever draws it --------------------------------
    // What a change means to them: the objects' look (the thumbnail, and
    // the bitmap of the object named), the content or size (every picture,
    // dropped now), the engine page replaced (every picture and object
    // bitmap; the stale ones show until new ones arrive), the page gone.
    enum class Change { Objects, Content, EnginePage, Released };
    // Told at once, on the thread making the change (the main thread).
    using ChangeListener = void (*)(RZPDFPage &page, Change change, const RZPDFImprintPtr &imprint);
    // The rendering floor installs itself before it keeps any picture.
    static void setChangeListener(ChangeListener listener);

    // --- Geometry (page user space) ----------------------------------------------------------
    QRectF croppedMediaBox() const;
    QRectF bounds() const;
    // bounds() of each of `pages`, read together.
    static std::vector<QRectF> boundsOfPages(const std::vector<const RZPDFPage *> &pages);
    // Moves on whenever a page object is made or takes another engine page.
    static quint64 enginePagesEpoch();
    // Engine space -> page space: the page as shown (turned by its
    // rotation), y up from its bottom left corner, in points.
    QTransform engineToPageTransform() const;
    QRectF boundsWithoutRotation() const;
    QPointF pageOriginOffset() const;
    QPointF quadPointsOriginOffset() const;

    // --- Rotation ----------------------------------------------------------------------------
    int rotationAngle() const;
    // Only 0, 90, 180 or 270, and only when it differs from the current one.
    void setRotationAngle(int degrees);
    // Turns the page and its objects by `degrees` counter-clockwise.
    void rotatePage(int degrees);
    int appliedRotation() const { return m_appliedRotation; }

    // --- Notes ---------------------------------------------------------------------------------
    std::vector<std::shared_ptr<RZPDFAnnotationText>> orderedNotes();
    void setOrderedNotes(std::vector<std::shared_ptr<RZPDFAnnotationText>> notes);
    bool hasOrderedNotes() const { return m_hasOrderedNotes; }
    // The next orderedNotes computes the order again.
    void resetOrderedNotes();
    // 1-based position among the notes, 0 for anything else.
    int noteNumber(const RZPDFImprint *imprint);
    // Number and text of every note in a two-column table, for printing.
    std::unique_ptr<QTextDocument> generateNotesTable();

    // --- Other state ----------------------------------------------------------------------------
    QString description() const;
    // The code of the page's last recognition: 0 when it was never
    // recognised or its last recognition succeeded, else the recognition
    // helper's failure code. A copy of the page keeps it.
    int OCRResult() const { return m_OCRResult; }
    void setOCRResult(int code) { m_OCRResult = code; }
    int ocrCandidateStatus() const { return m_ocrCandidateStatus; }
    void setOcrCandidateStatus(int status) { m_ocrCandidateStatus = status; }
    quint64 attemptedOCRCount() const { return m_attemptedOCRCount; }
    void setAttemptedOCRCount(quint64 count) { m_attemptedOCRCount = count; }
    // Whether the page looks like a scan without text; computed once.
    bool isOCRCandidateComputed();
    bool imprintsRequireSwizeling() const { return m_imprintsRequireSwizeling; }
    bool needsToKnowIfImprintsRequireSwizeling() const { return !m_knowsIfImprintsRequireSwizeling; }
    void setImprintsRequireSwizeling(bool on)
    {
        m_imprintsRequireSwizeling = on;
        m_knowsIfImprintsRequireSwizeling = true;
    }

private:
    // Where the engine page takes an object put at `index` of `list` (which
    // does not hold it): right below the nearest object above that the
    // engine page holds, or on top.
    int engineIndexFor(const RZPDFImprintList &list, int index) const;
    // After a rotation the page keeps: annotations re-read their placement.
    void refreshAnnotationPlacement();
    // Builds what the list still lacks, the proxies of the content's images
    // only `withImages`; false while the list is being built (a wrapper made
    // by the build asked for it).
    bool buildList(bool withImages);
    void processContentImprints();
    void addEmbeddedImageProxies();
    void processAnnotationImprints();
    void ensureListExists(size_t capacity);
    bool listComplete() const;
    void keepDocumentOf(const RZPDFImprintPtr &imprint);
    void tellChange(Change change, const RZPDFImprintPtr &imprint);

    EnginePage m_pdfPage;
    QPointer<RZPDFDocument> m_document;

    RZPDFImprintList m_imprints;
    bool m_hasImprintList = false;
    std::vector<QPointer<RZPDFDocument>> m_extraDocuments;
    bool m_processedContentImprints = false;
    bool m_processedAnnotationImprints = false;
    bool m_processedEmbeddedImages = false;
    bool m_duringInitialization = false;
    // The list is being built: a wrapper made by the build that asks for it
    // gets it as it stands.
    bool m_building = false;

    int m_appliedRotation = 0;
    std::vector<std::shared_ptr<RZPDFAnnotationText>> m_orderedNotes;
    bool m_hasOrderedNotes = false;
    int m_OCRResult = 0;
    int m_ocrCandidateStatus = -1;
    quint64 m_attemptedOCRCount = 0;
    bool m_imprintsRequireSwizeling = false;
    bool m_knowsIfImprintsRequireSwizeling = false;
    const quint64 m_serialNumber;
};
