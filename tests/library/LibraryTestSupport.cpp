/*
 * Builds the pieces the library tests share: a document with one blank page, a document read from
 * bytes, a filled picture on a page, and a counter driven by notifications. A step that fails is
 * reported as a null pointer, so callers test the result first.
 */
#include "LibraryTestSupport.h"

#include "model/imprints/RZPDFImprint.h"

#include <QImage>

namespace librarytest {

Sheet blankSheet()
{
    Sheet sheet;
    sheet.document = std::make_shared<RZPDFDocument>();
    sheet.page = RZPDFPage::blankPageWithRect(QRectF(0, 0, 612, 792), sheet.document.get());
    if (!sheet.page || !sheet.document->setPages({sheet.page}, {}))
        sheet.page = nullptr;
    return sheet;
}

std::shared_ptr<RZPDFDocument> openData(const QByteArray &pdf)
{
    auto document = std::make_shared<RZPDFDocument>();
    if (!document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

RZPDFImprintPtr placePicture(const RZPDFPagePtr &page, const QColor &color, const QRectF &rect)
{
    QImage image(rect.size().toSize(), QImage::Format_RGB32);
    image.fill(color);
    const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(image, page.get());
    if (!object || !page->insertImprint(object, int(page->imprints().size())))
        return nullptr;
    // The image knows just a size in whole pixels, rounded by toSize(); the corners given here are
    // those of `rect` itself.
    object->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
    return object;
}

// The handler captures the shared counter, not `this`, so it never touches the PostCounter object.
PostCounter::PostCounter(const QString &name)
    : m_token(platform::NotificationCenter::defaultCenter().addObserver(
          name, nullptr, [count = m_count](const platform::Notification &) { ++*count; }))
{
}

} // namespace librarytest
