/*
 * Straightens images and adjusts their exposure and contrast, first as a preview and then in the
 * document. Each slider move repaints an overlay child of the document view, which asks the bar
 * for its targets and for a corrected picture of each, taken from a cache where possible. Apply
 * and Apply to Document run the same correction on the full pixels, through applyToImprint, inside
 * one edit command. Preview and result agree because both go through transformImageRep with the
 * present slider values. The overlay, the cache and the hidden page grid last from opened() to
 * closed().
 */
#include "imageoverlays/RZDeskewImageOverlayViewController.h"

#include "foundation/RZLocalizedString.h"
#include "imageoverlays/RZImageOverlayMath.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFImageObjectEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

// Draws the corrected pictures over the document view, above the page and
// under nothing the user clicks: it lets every mouse event through.
class RZDeskewPreview : public QWidget {
public:
    // Being a child of the view, the overlay has to follow its size by hand, hence the event
    // filter on the view. It keeps a reference to the bar, which deletes it in closed().
    RZDeskewPreview(RZDeskewImageOverlayViewController &bar, RZPDFDocDisplay *view) : QWidget(view), m_bar(bar)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(view->rect());
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
    // Each preview is stretched into the object's box, so a picture reduced for the cache still
    // covers the same area as the original. Objects without a preview, such as vector pictures,
    // are skipped and the page shows through unchanged.
    void paintEvent(QPaintEvent *) override
    {
        auto *view = static_cast<RZPDFDocDisplay *>(parentWidget());
        const RZPDFPagePtr page = view->editingPage();
        RZPDFDocument *document = view->document();
        if (!page || !document)
            return;
        const qint64 pageNo = document->indexOfPage(page.get());
        const QTransform toWidget = view->geometry().pageToWidgetTransform(view->viewRectForPageNo(pageNo));
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const RZPDFImprintPtr &imprint : m_bar.targets()) {
            const QImage preview = m_bar.previewOf(imprint);
            if (!preview.isNull())
                painter.drawImage(toWidget.mapRect(imprint->bounds()), preview);
        }
    }

private:
    RZDeskewImageOverlayViewController &m_bar;
};

namespace {

// Slider positions are whole numbers from -100 to 100; divided by this they give -1 to 1, so
// position 25 reads as 0.25.
constexpr int sliderSteps = 100;
// The preview need not be sharper than a screen shows it.
constexpr int previewSide = 1200;

QSlider *makeSlider(QWidget *parent, const QString &name)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(-sliderSteps, sliderSteps);
    slider->setValue(0);
    return slider;
}

} // namespace

// The sliders get their start value before they are connected, so building the bar triggers no
// repaint. In the grid, slider i has its label in column 2i and itself in column 2i + 1, which
// leaves columns 6 to 9 for the buttons; only the slider columns stretch.
RZDeskewImageOverlayViewController::RZDeskewImageOverlayViewController(QWidget *parent) : RZImageOverlayBar(parent)
{
    setObjectName(QStringLiteral("RZDeskewImageOverlayViewController"));
    m_skew = makeSlider(this, QStringLiteral("skewSlider"));
    m_exposure = makeSlider(this, QStringLiteral("exposureSlider"));
    m_contrast = makeSlider(this, QStringLiteral("contrastSlider"));
    auto *resetButton = button(QStringLiteral("Reset"), QStringLiteral("reset"));
    auto *cancelButton = button(QStringLiteral("Cancel"), QStringLiteral("cancel"));
    auto *documentButton = button(QStringLiteral("Apply to Document"), QStringLiteral("applyToDocument"));
    auto *applyButton = button(QStringLiteral("Apply"), QStringLiteral("apply"));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    const QStringList titles{QStringLiteral("Straighten"), QStringLiteral("Exposure"), QStringLiteral("Contrast")};
    const QList<QSlider *> sliders{m_skew, m_exposure, m_contrast};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(RZLocalizedString(titles[i]), this), 0, 2 * i);
        grid->addWidget(sliders[i], 0, 2 * i + 1);
        connect(sliders[i], &QSlider::valueChanged, this, [this] { changedValue(); });
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    grid->addWidget(resetButton, 0, 6);
    grid->addWidget(cancelButton, 0, 7);
    grid->addWidget(documentButton, 0, 8);
    grid->addWidget(applyButton, 0, 9);
    connect(resetButton, &QPushButton::clicked, this, [this] { reset(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(documentButton, &QPushButton::clicked, this, [this] { applyToDocument(); });
    connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
}

RZDeskewImageOverlayViewController::~RZDeskewImageOverlayViewController() = default;

float RZDeskewImageOverlayViewController::skew() const
{
    return float(m_skew->value()) / sliderSteps;
}

float RZDeskewImageOverlayViewController::exposure() const
{
    return float(m_exposure->value()) / sliderSteps;
}

float RZDeskewImageOverlayViewController::contrastValue() const
{
    return float(m_contrast->value()) / sliderSteps;
}

// This is the multiplier made from the slider value, not the value itself: 0.5 on the slider gives
// 2.5 here.
float RZDeskewImageOverlayViewController::contrast() const
{
    return RZImageOverlayMath::contrastFactor(contrastValue());
}

// The overlay exists only while the bar is open, and the sliders can be set without it.
void RZDeskewImageOverlayViewController::changedValue()
{
    if (m_preview)
        m_preview->update();
    if (RZPDFDocDisplay *view = docDisplay())
        view->update();
}

// The sliders' signals are blocked while they go back to 0, so the preview is redone once at the
// end and not after each slider.
void RZDeskewImageOverlayViewController::reset()
{
    for (QSlider *slider : {m_skew, m_exposure, m_contrast}) {
        const QSignalBlocker quiet(slider);
        slider->setValue(0);
    }
    changedValue();
}

// Passes the plain slider value for contrast, not contrast(): straighten turns it into the
// multiplier itself, and doing so twice would overdo the effect.
QImage RZDeskewImageOverlayViewController::transformImageRep(const QImage &image) const
{
    return RZImageOverlayMath::straighten(image, skew(), exposure(), contrastValue());
}

// Exactly one selected object means that object alone, and nothing at all if it is no image. With
// none or several selected, the whole editing page is taken, so two selected images do not limit
// the work to those two.
RZPDFImprintList RZDeskewImageOverlayViewController::targets() const
{
    RZPDFDocDisplay *view = docDisplay();
    if (!view)
        return {};
    const RZPDFImprintList &selected = view->selection().selection();
    if (selected.size() == 1)
        return RZPDFImageObjectEdit::isImageObject(*selected.front()) ? selected : RZPDFImprintList();
    return imageObjectsOfEditingPage(*view);
}

// One hash holds two kinds of entry: the object's address alone leads to its source picture,
// reduced to the preview size, and the address with three slider positions, such as "7f10 20 0
// -5", leads to the corrected picture. A new slider position thus costs one correction but no new
// reading of the pixels.
QImage RZDeskewImageOverlayViewController::previewOf(const RZPDFImprintPtr &imprint)
{
    const QString object = QString::number(quintptr(imprint.get()), 16);
    const QString key = QStringLiteral("%1 %2 %3 %4")
                            .arg(object)
                            .arg(m_skew->value())
                            .arg(m_exposure->value())
                            .arg(m_contrast->value());
    if (const auto found = m_previews.constFind(key); found != m_previews.constEnd())
        return *found;
    QImage source = m_previews.value(object);
    if (source.isNull() && !RZPDFImageObjectEdit::engineImage(imprint))
        return {};
    if (source.isNull()) {
        source = RZPDFImageObjectEdit::sourcePixels(imprint);
        // Only larger pictures are reduced: 2400 by 1800 pixels become 1200 by 900, and smaller
        // ones keep their size.
        if (source.width() > previewSide || source.height() > previewSide)
            source = source.scaled(previewSide, previewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_previews.insert(object, source);
    }
    // Counts corrections really computed; a hit in the cache returns earlier and leaves it alone.
    ++m_computations;
    const QImage preview = transformImageRep(source);
    m_previews.insert(key, preview);
    return preview;
}

// Called by addTo after the view is stored, so docDisplay() is set here. Cached pictures are
// dropped because their keys are object addresses, which say nothing about the pixels from an
// earlier opening. An open bar is closed before it is opened again, so the grid state saved here
// is the one from before the bar hid it.
void RZDeskewImageOverlayViewController::opened()
{
    m_previews.clear();
    RZPDFDocDisplay *view = docDisplay();
    m_gridWasShown = view->drawing().viewGrid();
    view->drawing().setViewGrid(false);
    delete m_preview;
    m_preview = new RZDeskewPreview(*this, view);
    m_preview->show();
    view->update();
}

// Relies on removeFromView forgetting the view only after this call; otherwise the grid could not
// be put back.
void RZDeskewImageOverlayViewController::closed()
{
    delete m_preview;
    m_preview = nullptr;
    m_previews.clear();
    if (RZPDFDocDisplay *view = docDisplay())
        view->drawing().setViewGrid(m_gridWasShown);
}

void RZDeskewImageOverlayViewController::applyToImprint(const RZPDFImprintPtr &imprint)
{
    RZPDFDocDisplay *view = docDisplay();
    RZPDFDocument *document = view ? view->document() : nullptr;
    // A vector picture is kept as it is: never rasterised.
    if (!document || !imprint || !RZPDFImageObjectEdit::isImageObject(*imprint)
        || !RZPDFImageObjectEdit::engineImage(imprint))
        return;
    const QImage source = RZPDFImageObjectEdit::sourcePixels(imprint);
    // With all sliders at 0 the very same image comes back, sharing its data and therefore its
    // cache key, which is how the test below tells that nothing was changed.
    const QImage result = transformImageRep(source);
    // Unchanged values change nothing, not even a content image.
    if (source.isNull() || result.cacheKey() == source.cacheKey())
        return;
    RZPDFImageObjectEdit edit(*document);
    RZPDFImprintPtr object = imprint;
    // A content image has to become a placed object before its pixels can be replaced. The
    // selection is pointed at the new object; where the old one was not selected, the replace
    // finds nothing and does no harm.
    if (object->kind() == RZPDFImprint::Kind::ProxyImage) {
        object = edit.placeContentImage(object);
        RZPDFImprintList &selected = view->selection().mutableSelection();
        std::replace(selected.begin(), selected.end(), imprint, object);
        if (object->kind() != RZPDFImprint::Kind::Image)
            return;
    }
    edit.replaceImage(object, result, object->bounds());
}

// Chooses its objects as targets() does, but leaves it to applyToImprint to pass over what is no
// bitmap image. The page is walked through forEachTopmostFirst because placing a content image can
// change the page's list during the walk.
void RZDeskewImageOverlayViewController::apply()
{
    RZPDFDocDisplay *view = docDisplay();
    RZPDFDocument *document = view ? view->document() : nullptr;
    if (!document) {
        cancel();
        return;
    }
    setApplying(true);
    RZPDFImageObjectEdit(*document).change(
        [this, view](RZPDFImageObjectEdit &) {
            const RZPDFImprintList &selected = view->selection().selection();
            if (selected.size() == 1) {
                applyToImprint(selected.front());
            } else if (const RZPDFPagePtr page = view->editingPage()) {
                forEachTopmostFirst(*page, [this](const RZPDFImprintPtr &imprint) { applyToImprint(imprint); });
            }
        },
        RZPDFImageObjectEdit::Command::StraightenAndAdjust);
    setApplying(false);
    view->update();
    cancel();
}

void RZDeskewImageOverlayViewController::applyToDocument()
{
    applyToEveryPage(
        [this](RZPDFPage &page) {
            // Has to come before the walk, which takes its count from the list as this call leaves
            // it.
            page.processEmbeddedImages();
            forEachTopmostFirst(page, [this](const RZPDFImprintPtr &imprint) { applyToImprint(imprint); });
        },
        RZPDFImageObjectEdit::Command::StraightenAndAdjust);
}
