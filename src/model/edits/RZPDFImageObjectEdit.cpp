#include "model/edits/RZPDFImageObjectEdit.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditAnnouncements.h"
#include "model/edits/RZPDFEditInverse.h"
#include "model/edits/RZPDFUndoGroup.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFProxyImageImprint.h"

#include <typeinfo>

using ledrin::registerEditInverse;

namespace {

// One side of a content image's change: the page content and the engine
// image as they were read at that moment.
struct ContentSide {
    std::shared_ptr<KWPDFPageContentState> content;
    KWPDFImage image;
};

bool showContentSide(const std::shared_ptr<RZPDFProxyImageImprint> &proxy, const RZPDFPagePtr &page,
                     const ContentSide &side)
{
    const auto engine = page->pdfPage();
    if (!engine || !engine->restoreContent(side.content))
        return false;
    *proxy->pdfImage() = side.image;
    proxy->releaseImageRep();
    page->markCacheToBeCleared();
    page->pageChanged();
    return true;
}

// Registers the step that shows `to`, whose own undo shows `other`.
void registerContentSide(const std::shared_ptr<RZPDFProxyImageImprint> &proxy, const RZPDFPagePtr &page,
                         const ContentSide &to, const ContentSide &other)
{
    RZPDFDocument *document = page->document();
    if (!document)
        return;
    registerEditInverse<RZPDFImageObjectEdit>(*document, [proxy, page, to, other](RZPDFImageObjectEdit &) {
        if (!showContentSide(proxy, page, to))
            return;
        registerContentSide(proxy, page, other, to);
        if (RZPDFDocument *owner = page->document())
            rzedits::announceSelection(*owner, page, {proxy});
    });
}

} // namespace

bool RZPDFImageObjectEdit::isImageObject(const RZPDFImprint &imprint)
{
    return imprint.kind() == RZPDFImprint::Kind::ProxyImage
        || (imprint.kind() == RZPDFImprint::Kind::Image && typeid(imprint) == typeid(RZPDFImprint));
}

std::shared_ptr<KWPDFImage> RZPDFImageObjectEdit::engineImage(const RZPDFImprintPtr &imprint)
{
    if (!imprint)
        return nullptr;
    if (auto *content = dynamic_cast<RZPDFProxyImageImprint *>(imprint.get()))
        return content->pdfImage();
    const auto engine = imprint->pdfImprint();
    const auto picture = engine ? engine->document() : nullptr;
    if (!picture || picture->pageCount() < 1)
        return nullptr;
    const auto images = KWPDFImage::imagesOfPage(picture->pageAtIndex(0));
    return images.size() == 1 ? images.front() : nullptr;
}

QImage RZPDFImageObjectEdit::sourcePixels(const RZPDFImprintPtr &imprint)
{
    if (const auto engine = engineImage(imprint)) {
        const QImage pixels = engine->image();
        if (!pixels.isNull())
            return pixels;
    }
    return imprint ? imprint->computeImageRep() : QImage();
}

RZPDFImprintPtr RZPDFImageObjectEdit::placeContentImage(const RZPDFImprintPtr &proxy)
{
    auto *content = dynamic_cast<RZPDFProxyImageImprint *>(proxy.get());
    const RZPDFPagePtr page = proxy ? proxy->page() : nullptr;
    const int index = page ? page->indexOfImprint(proxy.get()) : -1;
    if (!content || index < 0)
        return proxy;
    const RZPDFImprintPtr image = content->imageImprint();
    if (!image)
        return proxy;
    swapObjects(page, proxy, image, index);
    return image->page() == page ? image : proxy;
}

void RZPDFImageObjectEdit::swapObjects(const RZPDFPagePtr &page, const RZPDFImprintPtr &out,
                                       const RZPDFImprintPtr &in, int index)
{
    // Taking a content image out of the list blanks it in the content, and
    // putting it back restores it, so the two directions mirror each other.
    if (!page->removeImprint(out))
        return;
    // The content no longer draws the image, yet its resources still name
    // it: it goes from them too (unless the page draws it elsewhere), or
    // the saved file would keep the whole original picture however the
    // placed copy is cut. Putting the image back restores them as they were.
    if (out->kind() == RZPDFImprint::Kind::ProxyImage)
        if (const auto engine = page->pdfPage())
            engine->dropUndrawnXObjects();
    if (!page->insertImprint(in, std::min(index, int(page->imprints().size())))) {
        page->insertImprint(out, index);
        return;
    }
    // Ready to draw, as an inserted object is.
    in->prepareForDrawingDocDisplayPageNo(nullptr, nullptr, m_document.indexOfPage(page));
    page->markCacheToBeCleared();
    registerEditInverse<RZPDFImageObjectEdit>(
        m_document, [page, out, in, index](RZPDFImageObjectEdit &edit) { edit.swapObjects(page, in, out, index); });
    rzedits::announceSelection(m_document, page, {in});
}

bool RZPDFImageObjectEdit::replaceImage(const RZPDFImprintPtr &imprint, const QImage &image, const QRectF &bounds,
                                        int jpegQuality)
{
    const RZPDFPagePtr page = imprint ? imprint->page() : nullptr;
    if (!page || image.isNull() || !isImageObject(*imprint))
        return false;
    const auto proxy = std::dynamic_pointer_cast<RZPDFProxyImageImprint>(imprint);
    if (!proxy) {
        // Undo puts the stored picture back as it was, not a raster of it.
        const QByteArray oldData = imprint->imageData();
        const std::vector<QPointF> oldPoints = imprint->controlPoints();
        const std::vector<QPointF> target = pointsFor(imprint, bounds);
        imprint->setImageRep(image);
        if (jpegQuality > 0 || image.isGrayscale())
            storeThroughEngine(imprint, image, jpegQuality);
        imprint->setControlPoints(target);
        registered(imprint, oldData, oldPoints);
        return true;
    }
    const auto engine = page->pdfPage();
    if (!engine || !proxy->pdfImage())
        return false;
    const ContentSide before{engine->contentState(), *proxy->pdfImage()};
    if (jpegQuality > 0) {
        if (proxy->pdfImage()->replaceWithJPEG(image, jpegQuality)) {
            proxy->releaseImageRep();
            page->markCacheToBeCleared();
        }
    } else {
        proxy->setImageRep(image);
    }
    // The new picture is drawn under a name of its own; the old one goes
    // from the resources unless the page still draws it elsewhere, so the
    // saved file holds only what is shown. Undo puts the old resources back.
    if (proxy->pdfImage()->xObjectNumber() != before.image.xObjectNumber())
        engine->dropUndrawnXObjects();
    const ContentSide after{engine->contentState(), *proxy->pdfImage()};
    if (after.content == before.content)
        return false;
    page->pageChanged();
    // Undo and redo put back the content byte for byte, and the engine image
    // as it read it then.
    registerContentSide(proxy, page, before, after);
    if (platform::UndoManager *undo = m_document.undoManager())
        undo->setActionName(RZLocalizedString(QStringLiteral("LedrinMenuEditImage")));
    return true;
}

RZPDFImprintPtr RZPDFImageObjectEdit::replaceImageAsObject(const RZPDFImprintPtr &object, const QImage &image,
                                                           const QRectF &bounds)
{
    if (!object || !object->page() || image.isNull() || !isImageObject(*object))
        return nullptr;
    platform::UndoManager *undo = m_document.undoManager();
    if (undo)
        undo->beginUndoGrouping();
    const RZPDFImprintPtr placed =
        object->kind() == RZPDFImprint::Kind::ProxyImage ? placeContentImage(object) : object;
    const bool changed = placed->kind() == RZPDFImprint::Kind::Image && replaceImage(placed, image, bounds);
    if (undo)
        undo->endUndoGrouping();
    return changed ? placed : nullptr;
}

bool RZPDFImageObjectEdit::cropPicture(const RZPDFImprintPtr &imprint, const QRectF &fraction, const QRectF &bounds)
{
    if (!imprint || !imprint->page() || fraction.width() <= 0 || fraction.height() <= 0 || bounds.isEmpty()
        || imprint->kind() != RZPDFImprint::Kind::Image)
        return false;
    const QByteArray data = imprint->imageData();
    const auto picture = data.isEmpty() ? nullptr : KWPDFDocument::initWithData(data);
    const auto first = picture && picture->pageCount() > 0 ? picture->pageAtIndex(0) : nullptr;
    if (!first)
        return false;
    const QRectF box = first->croppedMediaBox();
    const QRectF part(box.x() + fraction.x() * box.width(), box.y() + fraction.y() * box.height(),
                      fraction.width() * box.width(), fraction.height() * box.height());
    // The picture's page keeps its content; its boxes shrink to the part,
    // so the object shows that part as PDF.
    if (!first->setMediaBox(part) || !first->setCropBox(part))
        return false;
    const QByteArray cropped = picture->dataRepresentation();
    if (cropped.isEmpty())
        return false;
    setPicture(imprint, cropped, pointsFor(imprint, bounds));
    return true;
}

void RZPDFImageObjectEdit::storeThroughEngine(const RZPDFImprintPtr &imprint, const QImage &image, int quality)
{
    // The picture's one image stored again by the engine, in the same place:
    // the painter's PDF writer stores every image as a colour JPEG, where
    // the engine keeps grey pixels one grey channel, lossless unless a JPEG
    // quality is asked for.
    const auto picture = KWPDFDocument::initWithData(imprint->imageData());
    const auto first = picture && picture->pageCount() > 0 ? picture->pageAtIndex(0) : nullptr;
    const auto images = first ? KWPDFImage::imagesOfPage(first) : std::vector<std::shared_ptr<KWPDFImage>>();
    if (images.size() != 1)
        return;
    const bool stored = quality > 0 ? images.front()->replaceWithJPEG(image, quality)
                                    : images.front()->replaceWithImage(image, false);
    if (!stored)
        return;
    const QByteArray data = picture->dataRepresentation();
    if (!data.isEmpty())
        imprint->setImageData(data);
}

std::vector<QPointF> RZPDFImageObjectEdit::pointsFor(const RZPDFImprintPtr &imprint, const QRectF &bounds)
{
    const std::vector<QPointF> points = imprint->controlPoints();
    if (bounds == imprint->bounds())
        return points;
    // The new rectangle, upright; the object itself is not changed here.
    imprint->setRectControlPointsOrigin(bounds.topLeft(), bounds.bottomRight(), 0);
    const std::vector<QPointF> target = imprint->controlPoints();
    imprint->setControlPoints(points);
    return target;
}

void RZPDFImageObjectEdit::setPicture(const RZPDFImprintPtr &imprint, const QByteArray &data,
                                      const std::vector<QPointF> &points)
{
    const QByteArray oldData = imprint->imageData();
    const std::vector<QPointF> oldPoints = imprint->controlPoints();
    imprint->setImageData(data);
    imprint->setControlPoints(points);
    imprint->clearCaches();
    registered(imprint, oldData, oldPoints);
}

void RZPDFImageObjectEdit::registered(const RZPDFImprintPtr &imprint, const QByteArray &oldData,
                                      const std::vector<QPointF> &oldPoints)
{
    registerEditInverse<RZPDFImageObjectEdit>(m_document, [imprint, oldData, oldPoints](RZPDFImageObjectEdit &edit) {
        edit.setPicture(imprint, oldData, oldPoints);
    });
    if (platform::UndoManager *undo = m_document.undoManager())
        undo->setActionName(RZLocalizedString(QStringLiteral("LedrinMenuEditImage")));
    if (const RZPDFPagePtr page = imprint->page())
        rzedits::announceSelection(m_document, page, {imprint});
}

namespace {

QString commandName(RZPDFImageObjectEdit::Command command)
{
    using Command = RZPDFImageObjectEdit::Command;
    switch (command) {
    case Command::CropImage: return RZLocalizedString(QStringLiteral("Crop Image"));
    case Command::StraightenAndAdjust: return RZLocalizedString(QStringLiteral("Straighten and Adjust Image"));
    case Command::Resample: return QString();
    }
    return QString();
}

} // namespace

void RZPDFImageObjectEdit::change(const std::function<void(RZPDFImageObjectEdit &)> &apply, Command command)
{
    RZPDFUndoGroup step(m_document, commandName(command));
    apply(*this);
}

void RZPDFImageObjectEdit::changeEveryPage(const std::function<void(RZPDFPage &)> &apply, Command command)
{
    RZPDFUndoGroup step(m_document, commandName(command));
    for (int i = 0; i < m_document.pageCount(); ++i)
        if (const RZPDFPagePtr page = m_document.pageAtIndex(i))
            apply(*page);
}
