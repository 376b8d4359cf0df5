/*
 * Wraps an engine link annotation as a page object that can be created, copied, retargeted, saved
 * and drawn. The target lives in the engine's destination object, not here: getters read it afresh
 * on each call, and setters replace it or clear it with null. Page targets are engine pages, which
 * have to be matched to the document's own page objects before callers can use them. While the
 * being-initialized flag is up, colour, width and placement changes stop short of the engine, so
 * loading a link does not write it back.
 */
#include "model/imprints/RZPDFAnnotationLink.h"

#include "foundation/RZLocalizedString.h"
#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"

#include <QLoggingCategory>
#include <QPainter>

Q_LOGGING_CATEGORY(lcLink, "ledrin.link")

const QString RZPDFAnnotationLink::LinkKey = QStringLiteral("link");

std::shared_ptr<RZPDFAnnotationLink> RZPDFAnnotationLink::linkWithType(quint8 type, RZPDFPage *page)
{
    // With no page the engine page is null too, and the engine is still asked for a link; a null
    // result from it ends the creation below.
    const QRectF rect(computeOriginOffsetWithPage(page, QPointF(0, 0)), QSizeF(24, 24));
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    std::shared_ptr<KWPDFAnnotationLink> link;
    if (type == PageLink)
        link = KWPDFAnnotationLink::annotationWithRectDestinationPage(rect, engine, engine);
    else if (type == URLLink)
        link = KWPDFAnnotationLink::annotationWithRectDestinationURL(rect, QString(), engine);
    else
        link = KWPDFAnnotationLink::annotationWithRectDestinationFile(QString(), rect, engine);
    if (!link)
        return nullptr;
    link->setSize(QSizeF(24, 24));
    // The same key marks every dictionary that saveDictionary writes later, so a new link carries
    // it before its first rerender.
    link->setDictionary({{LinkKey, LinkKey}});
    return make<RZPDFAnnotationLink>(link, page);
}

void RZPDFAnnotationLink::initWith(const EngineImprint &engine, RZPDFPage *page)
{
    RZPDFAnnotation::initWith(engine, page);
    setBeingCreated(true);
    // Raised while the stored values are taken over: setters called in between see it and skip
    // their engine writes.
    setBeingInitialized(true);
    if (const auto link = pdfAnnotationLink()) {
        const QVariantMap dictionary = link->dictionary();
        // An empty dictionary leaves the lock state as it is; a filled one without the locked key
        // unlocks, since a missing value reads as false.
        if (!dictionary.isEmpty())
            setLocked(dictionary.value(LockedKey).toBool());
        // The base setter is named outright, as the colour has just come from the engine and needs
        // no trip back.
        RZPDFImprint::setColor(link->color());
    }
    setBeingInitialized(false);
}

RZPDFImprintPtr RZPDFAnnotationLink::copy() const
{
    RZPDFImprintPtr object = RZPDFAnnotation::copy();
    auto link = std::dynamic_pointer_cast<RZPDFAnnotationLink>(object);
    if (!link)
        return object;
    // A press waiting for its release belongs to the original alone.
    link->m_mouseDown = false;
    // The copy leads to the same page, wherever it is pasted.
    const auto source = pdfDestination();
    const auto target = link->pdfDestination();
    if (source && target && source->type() == KWPDFDestination::PageType && source->page())
        target->setPage(source->page());
    return object;
}

std::shared_ptr<KWPDFAnnotationLink> RZPDFAnnotationLink::pdfAnnotationLink() const
{
    return std::dynamic_pointer_cast<KWPDFAnnotationLink>(pdfAnnotation());
}

std::shared_ptr<KWPDFDestination> RZPDFAnnotationLink::pdfDestination() const
{
    const auto link = pdfAnnotationLink();
    return link ? link->destination() : nullptr;
}

RZPDFPagePtr RZPDFAnnotationLink::destination() const
{
    const auto target = pdfDestination();
    if (!target || target->type() != KWPDFDestination::PageType || !target->page())
        return nullptr;
    const RZPDFPagePtr own = page();
    RZPDFDocument *document = own ? own->document() : nullptr;
    if (!document)
        return nullptr;
    // Pages are matched by identity of their engine page, so a target page outside this document's
    // list ends in null.
    for (const RZPDFPagePtr &candidate : document->pages())
        if (candidate->pdfPage() == target->page())
            return candidate;
    return nullptr;
}

void RZPDFAnnotationLink::setDestination(const RZPDFPagePtr &page)
{
    const auto link = pdfAnnotationLink();
    if (!link)
        return;
    // A page object without an engine page cannot be a target and clears the link just as null
    // does.
    if (!page || !page->pdfPage()) {
        link->setDestination(nullptr);
        return;
    }
    auto target = std::make_shared<KWPDFDestination>();
    target->setPage(page->pdfPage());
    // A fresh destination replaces the old one whole, so nothing of a former URL target lingers.
    // No page change is announced here; setDestinationFromScript does that for its callers.
    link->setDestination(target);
}

QVariant RZPDFAnnotationLink::destinationFromScript() const
{
    const auto target = pdfDestination();
    if (!target)
        return QVariant();
    switch (target->type()) {
    case KWPDFDestination::URLType:
    case KWPDFDestination::FileType:
        return target->URL();
    case KWPDFDestination::PageType:
        // Scripts get the document's page object, not the engine page, and null when destination()
        // finds no match.
        if (const RZPDFPagePtr shown = destination())
            return QVariant::fromValue(shown);
        return QVariant();
    default:
        return QVariant();
    }
}

void RZPDFAnnotationLink::setDestinationFromScript(const QVariant &value)
{
    const auto link = pdfAnnotationLink();
    if (!link)
        return;
    if (!value.isValid() || value.isNull()) {
        link->setDestination(nullptr);
    } else if (value.userType() == QMetaType::QString) {
        auto target = std::make_shared<KWPDFDestination>();
        target->setURL(value.toString());
        link->setDestination(target);
    } else if (value.canConvert<RZPDFPagePtr>()) {
        setDestination(value.value<RZPDFPagePtr>());
    } else {
        // Returning here also skips the page change notice below, as nothing was altered.
        return;
    }
    if (const RZPDFPagePtr owner = page())
        owner->pageChanged();
}

QString RZPDFAnnotationLink::displayStringRep() const
{
    const auto target = pdfDestination();
    if (!target)
        return QString();
    switch (target->type()) {
    case KWPDFDestination::URLType:
    case KWPDFDestination::FileType:
    case KWPDFDestination::LaunchType:
        return RZLocalizedString(QStringLiteral("LinkToURL")).arg(target->URL());
    case KWPDFDestination::PageType:
        // Engine page numbers count from zero: page number 0 is shown as 1.
        if (const auto shown = target->page())
            return RZLocalizedString(QStringLiteral("LinkToPage")).arg(QString::number(shown->pageNumber() + 1));
        return QString();
    case KWPDFDestination::Unknown:
        qCInfo(lcLink, "Unknown destination type");
        return QString();
    default:
        return QString();
    }
}

QVariantMap RZPDFAnnotationLink::saveDictionary() const
{
    QVariantMap dictionary{{LinkKey, LinkKey}, {ControlPointsKey, controlPointsInPowerPCFormat()}};
    // The key is written only for a locked link; initWith reads its absence as unlocked, so both
    // states survive a save and reload.
    if (locked())
        dictionary.insert(LockedKey, true);
    return dictionary;
}

void RZPDFAnnotationLink::rerenderInRect(const QRectF &rect)
{
    if (beingInitialized())
        return;
    noteRerendered();
    if (const auto link = pdfAnnotationLink()) {
        // The dictionary is rebuilt on each placement, which keeps the stored control points and
        // lock state in step with the object.
        link->setDictionary(saveDictionary());
        placeEngineImprint(rect);
    }
    if (const RZPDFPagePtr owner = page())
        owner->pageChanged();
}

void RZPDFAnnotationLink::setStrokeWidthF(float width)
{
    if (beingInitialized())
        return;
    setEngineStrokeWidth(width);
    // The width is stored in the engine first, so that the rerender already works with the new
    // value.
    rerender();
}

void RZPDFAnnotationLink::setColor(const QColor &color)
{
    RZPDFImprint::setColor(color);
    // The object's own colour is set in either case; only the engine write waits for
    // initialization to be over.
    if (beingInitialized())
        return;
    if (const auto link = pdfAnnotationLink())
        link->setColor(color);
}

void RZPDFAnnotationLink::draw(RZCanvas &canvas)
{
    // A link is a place to click: it is never printed or written as ink.
    if (!canvas.isDrawingToScreen())
        return;
    const QRectF r = boundsWithRotation(nullptr).normalized();
    QPainter &painter = canvas.painter();
    painter.save();
    if (canvas.options().highlightLinks)
        painter.fillRect(r, QColor::fromRgbF(0.5, 0.5, 0.5, 0.2));
    const float width = strokeWidthF();
    // A zero width or an invalid colour means no border. The pen is centred on the rectangle's
    // edge, so a width of 2 reaches 1 unit outwards and 1 inwards.
    if (width > 0 && color().isValid()) {
        QPen pen(color(), width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // Without this a brush left on the painter would fill the rectangle over the highlight.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
    }
    painter.restore();
}

bool RZPDFAnnotationLink::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    if (attribute != Attribute::StrokeWidth)
        return RZPDFAnnotation::accessAttribute(attribute, write, read);
    // Writes go through setStrokeWidthF, so they get its initialization check and its rerender.
    return accessWith(
        write, read, [this] { return QVariant(strokeWidthF()); },
        [this](const QVariant &v) { setStrokeWidthF(v.toFloat()); });
}
