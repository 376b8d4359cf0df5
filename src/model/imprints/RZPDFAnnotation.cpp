/*
 * Joins a page object to the engine annotation beneath it. Values are read from the engine at each
 * call, with a plain default when there is no annotation. The setters for dash, stroke width and
 * rectangle write to the engine unless the object is being initialised. Rectangles and points
 * cross between page space and engine space through the page's transform or its inverse. An open
 * note editor holds text the annotation does not have yet, so copying and removal commit it first.
 * Drawing uses the annotation's own appearance and turns to the caller's fallback only without
 * one.
 */
#include "model/imprints/RZPDFAnnotation.h"

#include "foundation/KWPreferencesManager.h"
#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationPopup.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZCollector.h"
#include "model/imprints/RZPDFAnnotationPlacement.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "model/imprints/RZPDFNoteEditor.h"
#include "model/RZPDFDocument.h"
#include "platform/Document.h"
#include "platform/UndoManager.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>

namespace {

// One keyed step down a chain of dictionaries, references followed.
KWPDFObject step(const KWPDFObject &value, const QByteArray &key)
{
    return value.resolved().objectForKey(key).resolved();
}

// Two blend modes are told apart; every other name, the empty one included, draws as SourceOver.
int operationForBlendMode(const QString &mode)
{
    if (mode == QLatin1String("Darken"))
        return RZPDFAnnotation::Darken;
    if (mode == QLatin1String("Multiply"))
        return RZPDFAnnotation::Multiply;
    return RZPDFAnnotation::SourceOver;
}

// False also when there is no page, no document or no undo manager.
bool undoing(const RZPDFPage *page)
{
    RZPDFDocument *document = page ? page->document() : nullptr;
    platform::UndoManager *undo = document ? document->undoManager() : nullptr;
    return undo && undo->isUndoing();
}

} // namespace

// Null both without an engine object and over a content object, so callers must test the result.
std::shared_ptr<KWPDFAnnotation> RZPDFAnnotation::pdfAnnotation() const
{
    return std::dynamic_pointer_cast<KWPDFAnnotation>(pdfImprint());
}

QString RZPDFAnnotation::contents() const
{
    const auto annotation = pdfAnnotation();
    return annotation ? annotation->contents() : QString();
}

// Until a commit the typed text lives only in the editor, so a visible editor's text goes before
// the stored contents.
QString RZPDFAnnotation::displayStringRep() const
{
    if (hasVisibleNoteEditor())
        return m_noteController->noteText();
    return contents();
}

bool RZPDFAnnotation::hasVisibleNoteEditor() const
{
    return m_noteController && !m_noteController->isHidden();
}

// The document is reached through the page: an object on no page marks nothing.
void RZPDFAnnotation::markDocumentChanged() const
{
    const RZPDFPagePtr owner = page();
    if (RZPDFDocument *document = owner ? owner->document() : nullptr)
        document->updateChangeCount(platform::Document::ChangeDone);
}

// Only an editor in sight is committed, and the document is marked only if the commit reports a
// change, so closing an untouched note leaves the document unmarked.
void RZPDFAnnotation::commitViews(QObject *docDisplay)
{
    if (hasVisibleNoteEditor() && m_noteController->commitTextChange())
        markDocumentChanged();
    // Comes after the commit, or the typed text would go with the editor. The pointer is tested
    // again and a hidden editor is taken down too.
    if (!docDisplay && m_noteController)
        m_noteController->tearDown();
}

void RZPDFAnnotation::resignViews(QObject *docDisplay)
{
    commitViews(docDisplay);
}

bool RZPDFAnnotation::isOpen() const
{
    const auto annotation = pdfAnnotation();
    const auto popup = annotation ? annotation->popup() : nullptr;
    return popup && popup->isOpen();
}

QString RZPDFAnnotation::contentsFromScript() const
{
    return hasVisibleNoteEditor() ? m_noteController->noteText() : contents();
}

bool RZPDFAnnotation::canBeCachedForScreen() const
{
    const auto annotation = pdfAnnotation();
    return annotation && annotation->annotDict().objectForKey("AP").isValid();
}

int RZPDFAnnotation::compositionOperationOf(const KWPDFAnnotation &annotation)
{
    const KWPDFObject dict = annotation.annotDict();
    KWPDFObject value = dict;
    for (const char *key : {"AP", "N", "Resources", "ExtGState", "R0", "BM"})
        value = step(value, key);
    QString mode = KWPDFStringValueOf(value);
    // The annotation's own entry counts only when the appearance names no mode. An appearance with
    // "Normal" and an own entry of "Multiply" gives SourceOver, because "Normal" is not empty and
    // ends the search.
    if (mode.isEmpty())
        mode = KWPDFStringValueOf(step(dict, "BM"));
    return operationForBlendMode(mode);
}

int RZPDFAnnotation::compositionOperation() const
{
    const auto annotation = pdfAnnotation();
    return annotation ? compositionOperationOf(*annotation) : SourceOver;
}

bool RZPDFAnnotation::locked() const
{
    const auto annotation = pdfAnnotation();
    return annotation ? annotation->isLocked() : RZPDFImprint::locked();
}

// Without an annotation the lock is kept by the base class, which is also where locked() then
// looks for it.
void RZPDFAnnotation::setLocked(bool on)
{
    if (const auto annotation = pdfAnnotation())
        annotation->setFlag(KWPDFAnnotation::FlagLocked, on);
    else
        RZPDFImprint::setLocked(on);
}

void RZPDFAnnotation::addIfSelected(RZCollector &collector)
{
    const auto &objects = collector.objects();
    if (std::any_of(objects.begin(), objects.end(), [this](const auto &o) { return o.get() == this; }))
        return;
    RZPDFImprint::addIfSelected(collector);
}

void RZPDFAnnotation::transform(const QTransform &t)
{
    RZPDFImprint::transform(t);
    if (m_popup)
        m_popup->transformNoteRect(t);
}

void RZPDFAnnotation::preRemoveFrom(RZPDFPage *page)
{
    // Null stands for no view, so the note is committed and its editor taken down. This goes first
    // because marking the document changed needs page().
    resignViews(nullptr);
    RZPDFImprint::preRemoveFrom(page);
    // A popup shown as a page object of its own leaves (and comes back)
    // with this one through the page, its link kept.
    if (m_popup && page && page->indexOfImprint(m_popup.get()) >= 0)
        return;
    const auto annotation = pdfAnnotation();
    const auto enginePopup = annotation ? annotation->popup() : nullptr;
    if (!enginePopup)
        return;
    if (const auto enginePage = page ? page->pdfPage() : nullptr) {
        // The popup is looked up by identity in the engine page's list, and the index is used at
        // once, before the list can change. A popup that is not listed is left alone.
        const auto list = enginePage->imprints();
        const auto at = std::find(list.begin(), list.end(), std::static_pointer_cast<KWPDFImprint>(enginePopup));
        if (at != list.end())
            enginePage->removeImprintAtIndex(int(at - list.begin()));
    }
    // Only the engine's link is cut; m_popup keeps the wrapper. While undoing, the link stays so
    // that the annotation still has its popup if the insertion is redone.
    if (!undoing(page))
        annotation->setPopup(nullptr);
}

RZPDFImprintPtr RZPDFAnnotation::copy() const
{
    // The note's uncommitted text belongs in the copy; the note stays open.
    if (hasVisibleNoteEditor() && m_noteController->commitTextChange())
        markDocumentChanged();
    const auto engine = pdfAnnotation();
    const int type = engine ? engine->annotationType() : KWPDFAnnotation::UnknownType;
    // Fields and links are no one's remarks: they copy as page objects do.
    if (type == KWPDFAnnotation::Widget || type == KWPDFAnnotation::Link || type == KWPDFAnnotation::Popup)
        return RZPDFImprint::copy();
    RZPDFImprintPtr object = newInstance();
    object->initWith(engine ? engine->copy() : nullptr, nullptr);
    auto copied = std::dynamic_pointer_cast<RZPDFAnnotation>(object);
    if (const auto copiedEngine = copied ? copied->pdfAnnotation() : nullptr) {
        // The original's author is not carried over: with the preference off, the copy's author
        // becomes empty.
        copiedEngine->setTitle(authorForNewAnnotation());
        copiedEngine->setModified(QDateTime::currentDateTime());
        // The popup is joined again below; the copy must not share the original's.
        copiedEngine->setPopup(nullptr);
    }
    if (hasColor())
        object->setColor(color());
    // The cast is there because copy() is const and controlPoints() is not; the points are only
    // read.
    if (hasControlPoints())
        object->setControlPoints(const_cast<RZPDFAnnotation *>(this)->controlPoints());
    if (copied && m_popup) {
        // Two links have to be joined: setParent ties the wrappers, and setPopup ties the engine
        // objects, whose link was cleared above.
        if (auto popupCopy = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(m_popup->copy())) {
            popupCopy->setParent(copied);
            if (const auto copiedEngine = copied->pdfAnnotation())
                copiedEngine->setPopup(std::dynamic_pointer_cast<KWPDFAnnotationPopup>(popupCopy->pdfAnnotation()));
        }
    }
    return object;
}

QString RZPDFAnnotation::authorForNewAnnotation()
{
    KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    return preferences && preferences->addNameToAnnotations() ? preferences->name() : QString();
}

QString RZPDFAnnotation::authorAfterEdit(const QString &author)
{
    return author.isEmpty() ? authorForNewAnnotation() : author;
}

// Without a page or its engine page the result is the identity, so coordinates pass through
// unchanged.
QTransform RZPDFAnnotation::pageToEngine(const RZPDFPage *page)
{
    if (!page || !page->pdfPage())
        return {};
    // Annotations turn with a turned page, as every reader shows them.
    return page->engineToPageTransform().inverted();
}

// Normalising first lets a rectangle dragged backwards work: (10, 10) with size (-4, -6) becomes
// (6, 4) with size (4, 6) before it is mapped.
QRectF RZPDFAnnotation::engineRect(const RZPDFPage *page, const QRectF &rect)
{
    return pageToEngine(page).mapRect(rect.normalized());
}

QTransform RZPDFAnnotation::engineToPage() const
{
    const RZPDFPagePtr owner = page();
    return owner ? owner->engineToPageTransform() : QTransform();
}

QPointF RZPDFAnnotation::pagePoint(const QPointF &enginePoint) const
{
    return engineToPage().map(enginePoint);
}

QPointF RZPDFAnnotation::enginePoint(const QPointF &pagePoint) const
{
    const RZPDFPagePtr owner = page();
    return pageToEngine(owner.get()).map(pagePoint);
}

int RZPDFAnnotation::pageTurn() const
{
    const RZPDFPagePtr owner = page();
    if (!owner || !owner->pdfPage())
        return 0;
    const auto annotation = pdfAnnotation();
    return annotation ? RZPDFAnnotationPlacement::turn(*annotation, *owner) : 0;
}

void RZPDFAnnotation::drawAppearanceOr(RZCanvas &canvas, const std::function<void(QPainter &)> &fallback)
{
    // The same print and flattening rules as every page object.
    if (isLeftOutOf(canvas))
        return;
    // What is hidden on the screen must not become part of the page content when the page is
    // flattened.
    if (canvas.options().flattening && isHiddenForScreen())
        return;
    const auto annotation = pdfAnnotation();
    // The appearance as a document of its own, drawn as it is (not written
    // out and read again).
    const std::shared_ptr<KWPDFDocument> document = annotation ? annotation->document() : nullptr;
    if (document) {
        const QTransform matrix = annotation->matrix();
        const QRectF target = engineToPage().mapRect(QRectF(annotation->location(), annotation->size()));
        // The shared drawing serves every case but one: a line whose matrix does not rotate and
        // whose engine rectangle, seen in page space, differs from the object's own bounds. That
        // one is fitted by hand below.
        if (matrix.isRotating() || kind() != Kind::AnnotationLine || target == boundsWithRotation(nullptr)) {
            // The appearance turns with the page.
            drawWithAppearanceDocument(canvas, document, pageTurn());
            return;
        }
        // The points of a line are not its rectangle: the appearance fills
        // the annotation's rectangle, as other readers show it.
        const auto first = document && document->pageCount() > 0 ? document->pageAtIndex(0) : nullptr;
        // An appearance without a page, or with an empty media box, draws nothing at all, not even
        // the fallback. The test also keeps the scale below from dividing by zero.
        const QRectF media = first ? first->mediaBox() : QRectF();
        if (!(media.width() > 0) || !(media.height() > 0))
            return;
        QPainter &painter = canvas.painter();
        painter.save();
        const int turn = pageTurn();
        // A quarter turn swaps the sides. For a target of 200 by 50 and a turn of 90, the
        // appearance is fitted to 50 by 200, and turning it then covers 200 by 50.
        const QSizeF size = turn % 180 ? target.size().transposed() : target.size();
        // The painter applies these steps to a point last to first: the media box corner goes to
        // the origin, the box is scaled to size, centred on the origin, turned, and moved to the
        // target's centre. Changing the order would turn it about another point.
        painter.translate(target.center());
        painter.rotate(turn);
        painter.translate(-size.width() / 2, -size.height() / 2);
        painter.scale(size.width() / media.width(), size.height() / media.height());
        painter.translate(-media.topLeft());
        const int operation = compositionOperation();
        // Off the screen both blend modes are drawn as Multiply; only on the screen does Darken
        // stay Darken.
        if (operation != SourceOver)
            painter.setCompositionMode(!canvas.isDrawingToScreen() || operation == Multiply
                                           ? QPainter::CompositionMode_Multiply
                                           : QPainter::CompositionMode_Darken);
        // The local pointer to the document ends with this method, so a canvas that is not the
        // screen is given its own hold on it.
        if (!canvas.isDrawingToScreen())
            canvas.keepAlive(document);
        canvas.drawPDFPage(document, 0);
        painter.restore();
        return;
    }
    QPainter &painter = canvas.painter();
    painter.save();
    fallback(painter);
    painter.restore();
}

void RZPDFAnnotation::moveEngineAnnotation(const QRectF &rect)
{
    // While the object is being read in, its rectangle comes from the document and must not be
    // written back.
    if (beingInitialized())
        return;
    noteRerendered();
    if (const auto annotation = pdfAnnotation()) {
        const RZPDFPagePtr owner = page();
        const QRectF inEngine = owner ? RZPDFAnnotationPlacement::engineRect(*annotation, *owner, rect)
                                      : engineRect(nullptr, rect);
        annotation->setSize(inEngine.size());
        annotation->setLocation(inEngine.topLeft());
    }
    // The page is told even when there is no annotation to move.
    if (const RZPDFPagePtr owner = page())
        owner->pageChanged();
}

// A pattern of {0, 0} comes out empty and so draws solid, while {3, 0} is kept as it is.
std::vector<qreal> RZPDFAnnotation::engineDash() const
{
    const auto annotation = pdfAnnotation();
    std::vector<qreal> dash;
    if (annotation)
        for (double v : annotation->strokePattern())
            dash.push_back(v);
    // A pattern of nothing but gaps of zero cannot be drawn.
    if (std::all_of(dash.begin(), dash.end(), [](qreal v) { return v == 0; }))
        dash.clear();
    return dash;
}

// A pattern of one value, such as {3}, is reported as none here although engineDash still hands it
// to the drawing.
QVariantList RZPDFAnnotation::patternArrayOfEngine() const
{
    const auto annotation = pdfAnnotation();
    const QList<double> pattern = annotation ? annotation->strokePattern() : QList<double>();
    QVariantList out;
    if (pattern.size() >= 2)
        for (double v : pattern)
            out.append(v);
    return out;
}

void RZPDFAnnotation::setEnginePattern(const QVariantList &pattern)
{
    if (beingInitialized())
        return;
    const auto annotation = pdfAnnotation();
    if (!annotation)
        return;
    // Entries that are not stored numbers are dropped, so the engine may get a shorter pattern
    // than the list, or an empty one.
    QList<double> values;
    for (const QVariant &v : pattern)
        if (isStoredNumber(v))
            values.append(v.toDouble());
    annotation->setStrokePattern(values);
    rerender();
}

float RZPDFAnnotation::engineStrokeWidth() const
{
    const auto annotation = pdfAnnotation();
    return annotation ? float(annotation->strokeWidth()) : 0.0f;
}

void RZPDFAnnotation::setEngineStrokeWidth(float width)
{
    if (beingInitialized())
        return;
    const auto annotation = pdfAnnotation();
    if (!annotation)
        return;
    // The width is written before the rerender so that the new appearance is drawn with it.
    annotation->setStrokeWidth(width);
    rerender();
}

void RZPDFAnnotation::takeEngineColor(bool onlyWhenPresent)
{
    const QColor engine = engineColor();
    if (onlyWhenPresent && !engine.isValid())
        return;
    // The flag marks the colour as read, not edited. Its earlier value is put back instead of
    // false, since this may run in the middle of a longer initialisation.
    const bool was = beingInitialized();
    setBeingInitialized(true);
    setColor(engine);
    setBeingInitialized(was);
}

// The engine keeps colour and opacity apart: an opacity of 0.5 comes back as an alpha of 0.5. An
// absent colour stays invalid.
QColor RZPDFAnnotation::engineColor() const
{
    const auto annotation = pdfAnnotation();
    QColor c = annotation ? annotation->color() : QColor();
    if (c.isValid())
        c.setAlphaF(float(annotation->opacity()));
    return c;
}

QColor RZPDFAnnotation::engineFillColor() const
{
    const auto annotation = pdfAnnotation();
    QColor c = annotation ? annotation->fillColor() : QColor();
    if (c.isValid())
        c.setAlphaF(float(annotation->opacity()));
    return c;
}

// Removing the colour leaves the opacity as it was, which matters because the fill is read with
// the same opacity.
void RZPDFAnnotation::writeEngineColor(const QColor &color)
{
    const auto annotation = pdfAnnotation();
    if (!annotation)
        return;
    annotation->setColor(color);
    if (color.isValid())
        annotation->setOpacity(color.alphaF());
}

// The fill's alpha does not reach the opacity. After a stroke colour of alpha 0.5 and a fill of
// alpha 1 are written, the fill reads back with 0.5.
void RZPDFAnnotation::writeEngineFillColor(const QColor &color)
{
    if (const auto annotation = pdfAnnotation())
        annotation->setFillColor(color);
}

// False for null or for an engine object that is no annotation, and wrapNew then makes no wrapper.
// The appearance is updated here, before the wrapper reads the rectangle.
bool RZPDFAnnotation::settleNew(const EngineImprint &engine)
{
    const auto annotation = std::dynamic_pointer_cast<KWPDFAnnotation>(engine);
    if (!annotation)
        return false;
    annotation->setFlagPrint(true);
    annotation->update();
    return true;
}

// The path is taken by value, so the width and dash set here do not reach the caller's path. The
// antialiasing hint does stay on the painter; drawAppearanceOr undoes it by restoring the state
// after its fallback.
void RZPDFAnnotation::strokeFallback(QPainter &painter, RZBezierPath path) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const float width = engineStrokeWidth();
    if (!(width > 0))
        return;
    path.setLineWidth(width);
    path.setLineDash(engineDash(), 0);
    path.stroke(&painter, color().isValid() ? color() : QColor(Qt::transparent));
}
