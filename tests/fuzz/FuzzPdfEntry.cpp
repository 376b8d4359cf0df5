// The fuzz entry of the PDF open path: any bytes must open or fail with an
// error, never crash; a document that opens goes through what opening a
// file in the editor does: its pages, their object lists and form fields, a
// small picture of a page, the page text, the outline, the attachments and
// portfolio folders, the document's scripts and signatures, and a save to memory.
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

namespace {

// Bounds the work one input may cause: pages and outline entries beyond
// these add nothing to what is tried.
constexpr int maxPages = 8;
constexpr int maxOutlineEntries = 200;

void walkOutline(const std::shared_ptr<KWPDFOutline> &entry, int &budget)
{
    if (!entry || budget <= 0)
        return;
    for (const auto &child : entry->children()) {
        if (--budget <= 0)
            return;
        (void)child->title();
        walkOutline(child, budget);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    KWPDFError error;
    const auto document = KWPDFDocument::initWithData(bytes, {}, &error);
    if (!document)
        return 0;
    if (document->isLocked() && !document->unlockWithPassword(QString()))
        return 0;
    const int count = document->pageCount();
    if (count < 0) {
        std::fprintf(stderr, "negative page count\n");
        std::abort();
    }
    for (int i = 0; i < count && i < maxPages; ++i) {
        const auto page = document->pageAtIndex(i);
        if (!page)
            continue;
        for (const auto &imprint : page->imprints())
            if (const auto widget = std::dynamic_pointer_cast<KWPDFAnnotationWidget>(imprint))
                (void)widget->fieldWidgets();
        (void)page->bounds();
        if (i == 0)
            (void)page->image(0.1, true);
        (void)page->pageString();
        // The light reading of the content agrees with the full one.
        if (page->drawsImages() != !page->images().empty()) {
            std::fprintf(stderr, "page %d: images told apart from the image list\n", i);
            std::abort();
        }
        (void)page->mayMarkArtifacts();
    }
    int budget = maxOutlineEntries;
    walkOutline(document->outlineRoot(), budget);
    (void)document->attachedFiles();
    (void)document->collection();
    (void)document->embeddedJavaScriptCode();
    (void)document->acroFormCalculationOrder();
    (void)document->digitalSignatures();
    (void)document->dataRepresentationForUpdatedDocument(&error);
    return 0;
}
