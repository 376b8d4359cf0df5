/*
 * Runs the resample bar: opened fills the controls from one image, and the apply methods carry the
 * chosen values to one image, a page or the document. All of these routes end in applyToImprint,
 * which reads the controls anew for each image, measures that image's own resolution and replaces
 * it only when something would change. The enabled state set in opened also guards the apply
 * methods, which close the bar when there was no image.
 */
#include "imageoverlays/RZResampleImageOverlayViewController.h"

#include "foundation/RZLocalizedString.h"
#include "imageoverlays/RZImageOverlayMath.h"
#include "kwpdf/KWPDFImage.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFImageObjectEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "graphics/KWResampler.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>

namespace {

// The image's facts as the document stores them.
RZImageOverlayMath::ImageFacts factsOf(const KWPDFImage &engine)
{
    RZImageOverlayMath::ImageFacts facts;
    facts.pixelWidth = engine.pixelWidth();
    facts.pixelHeight = engine.pixelHeight();
    facts.bitsPerComponent = engine.bitspercomponent();
    facts.grey = engine.isGrayScale();
    facts.length = engine.length();
    return facts;
}

} // namespace

RZResampleImageOverlayViewController::RZResampleImageOverlayViewController(QWidget *parent)
    : RZImageOverlayBar(parent)
{
    setObjectName(QStringLiteral("RZResampleImageOverlayViewController"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_ppi = new QSpinBox(this);
    m_ppi->setObjectName(QStringLiteral("ppi"));
    // A placeholder range; opened raises the upper limit to the resolution of the image it finds.
    m_ppi->setRange(1, 1);
    m_ppi->setSuffix(QStringLiteral(" ppi"));
    m_resolution = new QComboBox(this);
    m_resolution->setObjectName(QStringLiteral("resolution"));
    const QStringList depths{QStringLiteral("Keep Color"), QStringLiteral("Grayscale"), QStringLiteral("Black & White"),
                             QStringLiteral("Black & White (Dithered)")};
    // Each item's index equals its tag. opened relies on this when it enables items and selects
    // one by number, while the other methods read the tag from the item data.
    for (int tag = 0; tag < depths.size(); ++tag)
        m_resolution->addItem(RZLocalizedString(depths[tag]), tag);
    m_qualityJPEG = new QComboBox(this);
    m_qualityJPEG->setObjectName(QStringLiteral("qualityJPEG"));
    // The value 100 stands for no JPEG: applyToImprint compresses only below it.
    m_qualityJPEG->addItem(RZLocalizedString(QStringLiteral("No JPEG Compression")), 100);
    for (const int p : {90, 75, 50, 25})
        m_qualityJPEG->addItem(RZLocalizedString(QStringLiteral("JPEG %1%")).arg(p), p);
    m_apply = button(QStringLiteral("Apply"), QStringLiteral("apply"));
    m_applyToDocument = button(QStringLiteral("Apply to Document"), QStringLiteral("applyToDocument"));
    auto *cancelButton = button(QStringLiteral("Cancel"), QStringLiteral("cancel"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(m_label, 1);
    row->addWidget(m_ppi);
    row->addWidget(m_resolution);
    row->addWidget(m_qualityJPEG);
    row->addWidget(cancelButton);
    row->addWidget(m_applyToDocument);
    row->addWidget(m_apply);

    connect(m_resolution, &QComboBox::currentIndexChanged, this, [this] { changedResolution(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    connect(m_applyToDocument, &QPushButton::clicked, this, [this] { applyToDocument(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

RZPDFImprintPtr RZResampleImageOverlayViewController::selectedImprint()
{
    RZPDFDocDisplay *view = docDisplay();
    if (!view)
        return nullptr;
    // A single selected object is returned whatever its kind. If it holds no stored image, opened
    // finds no engine image and disables both apply buttons.
    const RZPDFImprintList &selected = view->selection().selection();
    if (selected.size() == 1)
        return selected.front();
    // The page's embedded images are processed before the list is taken, so that they can be found
    // as image objects.
    if (const RZPDFPagePtr page = view->editingPage())
        page->processEmbeddedImages();
    const RZPDFImprintList images = imageObjectsOfEditingPage(*view);
    return images.empty() ? nullptr : images.front();
}

int RZResampleImageOverlayViewController::percentageJPEG() const
{
    return m_qualityJPEG->currentData().toInt();
}

void RZResampleImageOverlayViewController::changedResolution()
{
    m_qualityJPEG->setVisible(RZImageOverlayMath::jpegShownForDepth(m_resolution->currentData().toInt()));
}

void RZResampleImageOverlayViewController::opened()
{
    const RZPDFImprintPtr object = selectedImprint();
    const auto engine = RZPDFImageObjectEdit::engineImage(object);
    // Without an image there is nothing to apply: no stale values stay.
    m_apply->setEnabled(engine != nullptr);
    m_applyToDocument->setEnabled(engine != nullptr);
    if (!engine) {
        m_label->setText(QString());
        m_resolution->hide();
        m_qualityJPEG->hide();
        m_ppi->hide();
        return;
    }
    const RZImageOverlayMath::ImageFacts facts = factsOf(*engine);
    const int ppi = RZImageOverlayMath::ppi(facts.pixelWidth, facts.pixelHeight, object->bounds().size());
    // The image's present resolution is the upper limit, as the bar only lowers it. For example,
    // 600 x 600 pixels shown in 144 x 144 points, two inches each way, give 300 and a range of 1
    // to 300. An empty box gives 0; the range is then 1 to 1 and the spin box shows 1.
    m_ppi->setRange(1, std::max(1, ppi));
    m_ppi->setValue(ppi);
    m_ppi->show();
    const RZImageOverlayMath::DepthChoices choices = RZImageOverlayMath::depthChoices(facts);
    if (auto *model = qobject_cast<QStandardItemModel *>(m_resolution->model()))
        for (int i = 0; i < 4; ++i)
            model->item(i)->setEnabled(choices.enabled[size_t(i)]);
    {
        // With signals blocked, changedResolution does not run; the JPEG list follows
        // choices.jpegShown below, which comes from the image and not just from the tag.
        const QSignalBlocker quiet(m_resolution);
        m_resolution->setCurrentIndex(choices.selected);
    }
    m_resolution->show();
    m_qualityJPEG->setVisible(choices.jpegShown);
    m_label->setText(RZImageOverlayMath::label(facts, ppi));
}

void RZResampleImageOverlayViewController::applyToImprint(const RZPDFImprintPtr &imprint)
{
    RZPDFDocDisplay *view = docDisplay();
    RZPDFDocument *document = view ? view->document() : nullptr;
    // Only stored images have pixels to resample; a vector picture stays.
    const auto engine = imprint ? RZPDFImageObjectEdit::engineImage(imprint) : nullptr;
    if (!document || !engine || !RZPDFImageObjectEdit::isImageObject(*imprint))
        return;
    const QImage pixels = RZPDFImageObjectEdit::sourcePixels(imprint);
    if (pixels.isNull())
        return;
    const RZImageOverlayMath::ImageFacts facts = factsOf(*engine);
    // Each image against its own resolution: one already below the target
    // keeps its pixels (the resampler never upsamples).
    const int own = RZImageOverlayMath::ppi(pixels.width(), pixels.height(), imprint->bounds().size());
    const int dpi = m_ppi->value();
    const int code = m_resolution->currentData().toInt();
    const int quality = percentageJPEG();
    const QImage result = KWResampler::resampleImprint(pixels, dpi, own, code, facts.grey);
    // The depth of the result counts as well as the tag: with "Keep Color" and 75 chosen, a result
    // of one bit per pixel is still stored without JPEG.
    const bool jpeg = quality < 100 && RZImageOverlayMath::jpegShownForDepth(code) && result.depth() > 1;
    // Same size and format without JPEG means nothing was gained, so the stored image stays
    // untouched. With JPEG chosen the image is replaced even at the same size, because the
    // recompression is itself the change.
    if (result.isNull() || (!jpeg && result.size() == pixels.size() && result.format() == pixels.format()))
        return;
    // The old bounds are kept, so the picture covers the same area with its new pixels. A quality
    // of 0 asks for no JPEG.
    RZPDFImageObjectEdit(*document).replaceImage(imprint, result, imprint->bounds(), jpeg ? quality : 0);
}

void RZResampleImageOverlayViewController::apply()
{
    RZPDFDocDisplay *view = docDisplay();
    if (!view || !m_apply->isEnabled()) {
        cancel();
        return;
    }
    setApplying(true);
    // The list is copied, so it stays intact if replacing the image alters the selection.
    const RZPDFImprintList selected = view->selection().selection();
    if (selected.size() == 1) {
        applyToImprint(selected.front());
    } else if (const RZPDFPagePtr page = view->editingPage(); page && view->document()) {
        // Reached with several objects selected as well as with none: the whole page is then
        // resampled. The outer change groups the single replacements into one Resample command.
        RZPDFImageObjectEdit(*view->document())
            .change(
                [this, page](RZPDFImageObjectEdit &) {
                    page->processEmbeddedImages();
                    forEachTopmostFirst(*page, [this](const RZPDFImprintPtr &imprint) { applyToImprint(imprint); });
                },
                RZPDFImageObjectEdit::Command::Resample);
    }
    setApplying(false);
    view->update();
    cancel();
}

void RZResampleImageOverlayViewController::applyToPage(RZPDFPage &page)
{
    // Embedded images are processed first so that the loop meets them too. No filter is needed, as
    // applyToImprint passes over objects without a stored image.
    page.processEmbeddedImages();
    for (const RZPDFImprintPtr &imprint : page.imprints())
        applyToImprint(imprint);
}

void RZResampleImageOverlayViewController::applyToDocument()
{
    if (!m_applyToDocument->isEnabled()) {
        cancel();
        return;
    }
    // The pages share the bar's values, but the target is still compared with each image's own
    // resolution.
    applyToEveryPage([this](RZPDFPage &page) { applyToPage(page); }, RZPDFImageObjectEdit::Command::Resample);
}
