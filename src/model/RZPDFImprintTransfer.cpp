/*
 * Carries page objects as a one-page PDF, either framed for the program's own use or bare for
 * other readers. Both encode() and flattenedPDF() have holderWith() put copies on a blank page, so
 * the caller's objects stay on their own page. decode() tests the frame first, then opens the PDF
 * inside and collects the objects found there. Failures come back as empty results, and decode()
 * adds a message when the caller gave a place for one.
 */
#include "model/RZPDFImprintTransfer.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/imprints/RZPDFImprint.h"

#include <QDataStream>
#include <QIODevice>
#include <QTransform>

namespace RZPDFImprintTransfer {

namespace {

constexpr quint32 Magic = 0x4c44494d; // "LDIM"
// decode() accepts this exact number alone, so a change to the fields or their order needs a new
// one.
constexpr quint32 Version = 1;
const QString PDFType = QStringLiteral("application/pdf");

void fail(QString *error, const char *reason)
{
    if (error)
        *error = RZLocalizedString(QString::fromUtf8(reason));
}

// A new document of one blank page of `rect` holding copies of the
// objects, moved from `origin` onto the page's own origin.
std::shared_ptr<RZPDFDocument> holderWith(const RZPDFImprintList &imprints, const QRectF &rect,
                                          const QPointF &origin, RZPDFPagePtr *pageOut)
{
    auto holder = std::make_shared<RZPDFDocument>();
    const RZPDFPagePtr page = RZPDFPage::blankPageWithRect(rect, holder.get());
    if (!page || !holder->setPages({page}, {}))
        return nullptr;
    // bounds() starts at (0, 0), so this moves by minus `origin`: with an origin of (100, 200), an
    // object at (110, 220) lands at (10, 20).
    const QTransform move = QTransform::fromTranslate(page->bounds().left() - origin.x(),
                                                      page->bounds().top() - origin.y());
    for (const RZPDFImprintPtr &imprint : imprints) {
        const RZPDFImprintPtr copy = imprint ? imprint->copy() : nullptr;
        if (!copy)
            continue;
        if (!move.isIdentity())
            copy->transform(move);
        // Inserting at the current size puts the copy above those before it, which keeps the order
        // of the list.
        page->insertImprint(copy, int(page->imprints().size()));
    }
    if (pageOut)
        *pageOut = page;
    return holder;
}

} // namespace

QByteArray encode(const RZPDFImprintList &imprints, const QRectF &pageBounds)
{
    // The same object limit as in decode(), so a list too long to be read back is not written.
    if (imprints.empty() || int(imprints.size()) > MaxObjects || pageBounds.isEmpty())
        return {};
    const std::shared_ptr<RZPDFDocument> holder = holderWith(imprints, pageBounds, pageBounds.topLeft(), nullptr);
    if (!holder)
        return {};
    const std::optional<QByteArray> pdf = holder->dataOfType(PDFType, nullptr);
    if (!pdf || pdf->isEmpty())
        return {};
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    // Fixed on both sides, so the rectangle is laid out alike whichever Qt the two programs run
    // on.
    stream.setVersion(QDataStream::Qt_6_0);
    stream << Magic << Version << pageBounds << quint32(imprints.size()) << *pdf;
    return out;
}

std::optional<Decoded> decode(const QByteArray &data, QString *error)
{
    if (data.isEmpty() || data.size() > MaxBytes) {
        fail(error, "The copied objects are too large or empty.");
        return std::nullopt;
    }
    QDataStream stream(data);
    stream.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0, count = 0;
    QRectF bounds;
    stream >> magic >> version;
    // The header is judged before the rest is read, so another format version gets its own message
    // instead of being called damaged.
    if (stream.status() != QDataStream::Ok || magic != Magic || version != Version) {
        fail(error, "The clipboard holds objects in a form this version cannot read.");
        return std::nullopt;
    }
    QByteArray pdf;
    stream >> bounds >> count >> pdf;
    // Bytes left over after the PDF refuse the payload just as missing ones do.
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || count == 0 || count > quint32(MaxObjects)
        || pdf.isEmpty()) {
        fail(error, "The copied objects are damaged.");
        return std::nullopt;
    }
    auto holder = std::make_shared<RZPDFDocument>();
    // The page count is tested here because the loop below takes page 0 without asking.
    if (!holder->readFromData(pdf, PDFType, nullptr) || holder->pageCount() != 1 || !holder->pdfDocument()
        || holder->pdfDocument()->isLocked()) {
        fail(error, "The copied objects are damaged.");
        return std::nullopt;
    }
    Decoded decoded;
    decoded.holder = holder;
    for (const RZPDFImprintPtr &imprint : holder->pageAtIndex(0)->imprints()) {
        // Only what a copy can carry: pictures of the page content are not objects.
        if (imprint && imprint->kind() != RZPDFImprint::Kind::ProxyImage
            && imprint->kind() != RZPDFImprint::Kind::AnnotationPopup)
            decoded.imprints.push_back(imprint);
        if (int(decoded.imprints.size()) > MaxObjects)
            break;
    }
    if (decoded.imprints.empty()) {
        fail(error, "The copied objects are damaged.");
        return std::nullopt;
    }
    return decoded;
}

QByteArray flattenedPDF(const RZPDFImprintList &imprints, std::shared_ptr<RZPDFDocument> *holderOut,
                        RZPDFPagePtr *pageOut)
{
    QRectF united;
    // United with a null rectangle, the first bounds are taken as they are. Boxes at (10, 10) of
    // 20 x 20 and at (40, 10) of 10 x 30 give a page of 40 x 30, on which they start at (0, 0) and
    // (30, 0).
    for (const RZPDFImprintPtr &imprint : imprints)
        if (imprint)
            united = united.united(imprint->drawnBounds());
    if (united.isEmpty())
        return {};
    RZPDFPagePtr page;
    const std::shared_ptr<RZPDFDocument> holder = holderWith(imprints, QRectF(QPointF(0, 0), united.size()),
                                                             united.topLeft(), &page);
    if (!holder)
        return {};
    const QByteArray pdf = holder->exports().PDFdataWithImprints(true, page);
    // Both outputs stay untouched on the early returns above.
    if (holderOut)
        *holderOut = holder;
    if (pageOut)
        *pageOut = page;
    return pdf;
}

} // namespace RZPDFImprintTransfer
