/*
 * Builds the shared text document and font for the text box tests and looks a box up again on a
 * page. text() sets the font before the characters, and firstBox() gives null for a missing page
 * as well as for one without a box.
 */
#include "TextBoxTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFTextImprint.h"

#include <QTextDocument>

namespace textboxtest {

QFont testFont(qreal size)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(size);
    return font;
}

std::unique_ptr<QTextDocument> text(const QString &plain)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(testFont());
    document->setPlainText(plain);
    return document;
}

std::shared_ptr<RZPDFTextImprint> firstBox(RZPDFDocument &document, int index)
{
    const RZPDFPagePtr page = document.pageAtIndex(index);
    if (!page)
        return nullptr;
    for (const RZPDFImprintPtr &object : page->imprints())
        if (auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(object))
            return box;
    return nullptr;
}

} // namespace textboxtest
