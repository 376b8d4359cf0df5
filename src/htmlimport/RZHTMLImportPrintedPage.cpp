/*
 * Turns the bytes of one printed web page into an engine document for the merge. The bytes are
 * parsed first, each page then gets the address stamped in as a footer artifact when that is asked
 * for, and the Info entries are rewritten last. A failed parse or stamp answers null, so a partly
 * stamped document never reaches the caller.
 */
#include "htmlimport/RZHTMLImportPrintedPage.h"

#include "foundation/KWAppName.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFError.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageArtifacts.h"
#include "model/RZPDFTextRenderer.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QUrl>

namespace {

bool stampFooter(KWPDFPage &page, const QString &url, double leftMargin, double bottomMargin, KWPDFError *error)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(10);
    const QRectF crop = page.cropBox();   // y up: top() is the bottom edge
    // The left margin is taken off both sides, as no right margin is passed in: a crop 612 wide
    // with a margin of 36 leaves 540. The floor of 36 points keeps wide margins from giving a zero
    // or negative width.
    const double width = std::max(crop.width() - 2 * leftMargin, 36.0);
    // Elided in the middle, so a long address keeps both its host and its last part.
    const QString text = QFontMetricsF(font).elidedText(url, Qt::ElideMiddle, width);
    RZPDFTextRenderer renderer;
    renderer.addText(text, font, QPointF(crop.left() + leftMargin, crop.top() + bottomMargin + 1),
                     RZPDFTextRenderer::Left, QColor(64, 64, 64));
    QRectF frame;
    const QByteArray appearance = renderer.appearance(&frame);
    // An empty appearance takes the same failure path as an imprint that cannot be made.
    auto stamp = appearance.isEmpty() ? nullptr : KWPDFImprint::imprintWithData(appearance, frame.topLeft());
    if (!stamp) {
        KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("the footer cannot be drawn"));
        return false;
    }
    stamp->setSize(frame.size());
    return KWPDFPageArtifacts::embed(page, stamp, false, KWPDFPageArtifacts::ArtifactFooter, 1.0,
                                     KWPDFPageArtifacts::artifactSubtype(KWPDFPageArtifacts::ArtifactFooter), error);
}

} // namespace

std::shared_ptr<KWPDFDocument> RZHTMLImportPrintedPage::documentWithPrintedData(const QByteArray &pdf,
                                                                               const QString &url,
                                                                               const QString &title, bool includeURL,
                                                                               double leftMargin, double bottomMargin,
                                                                               KWPDFError *error)
{
    auto document = pdf.isEmpty() ? nullptr : KWPDFDocument::initWithData(pdf, {}, error);
    if (!document || document->pageCount() <= 0) {
        KWPDFError::set(error, KWPDFError::Format, QStringLiteral("the printed page is no readable PDF"));
        return nullptr;
    }
    if (includeURL)
        for (const auto &page : document->pages())
            if (!stampFooter(*page, url, leftMargin, bottomMargin, error))
                return nullptr;
    // Starts from the entries the printing wrote, so those not named here are carried over.
    QVariantMap attributes = document->documentAttributes();
    attributes.insert(KWPDFDocumentTitleAttribute, title);
    attributes.insert(KWPDFDocumentSubjectAttribute, QUrl(url).path());
    attributes.insert(KWPDFDocumentCreatorAttribute, KWAppNameAppName);
    attributes.insert(KWPDFDocumentProducerAttribute, KWAppNameAppName);
    document->setDocumentAttributes(attributes);
    return document;
}
