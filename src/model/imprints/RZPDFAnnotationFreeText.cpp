/*
 * Shows and edits a text box whose lasting state sits in the engine annotation, while a text
 * storage holds what is on screen. Setters write to the engine first, and getters read it again
 * rather than a stored copy. Typed text travels through handTextToAnnotation, which
 * rerenderImprint and convertFont call to pass the storage to the engine. While m_updated is false
 * and nobody is editing, drawIn shows the appearance the file came with, if it has one. Apart from
 * setCloud, the setters for colours, border and alignment do nothing during initialization, so
 * loading does not rewrite the annotation.
 */
#include "model/imprints/RZPDFAnnotationFreeText.h"

#include "foundation/KWPreferencesManager.h"
#include "graphics/RZCanvas.h"
#include "graphics/RZPDFImageRenderer.h"
#include "kwpdf/KWPDFAnnotationFreeText.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "text/RZAttributedString.h"
#include "text/RZTextAlignment.h"
#include "text/RZTextEditor.h"
#include "text/RZTextFrame.h"
#include "text/RZTextStorage.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

const QString RZPDFAnnotationFreeText::FreeTextKey = QStringLiteral("freeText");

namespace {

// The font used where the annotation gives no usable one. A font set in pixels reports a point
// size of -1, so the size check also catches that case and gives 12 points.
QFont preferredDefaultFont()
{
    const KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    QFont font = preferences ? preferences->defaultFont() : QFont();
    if (font.family().isEmpty())
        font = QFont(QStringLiteral("Helvetica"));
    if (font.pointSizeF() <= 0)
        font.setPointSizeF(12);
    return font;
}

} // namespace

std::shared_ptr<RZPDFAnnotationFreeText> RZPDFAnnotationFreeText::imprintWithString(const QString &text,
                                                                                    RZPDFPage *page)
{
    const QRectF rect(computeOriginOffsetWithPage(page, QPointF(0, 0)), NewBoxSize);
    auto engine = KWPDFAnnotationFreeText::annotationWithContents(text, rect, RZPDFAnnotation::authorForNewAnnotation(),
                                                                  page ? page->pdfPage() : nullptr, Qt::white);
    if (!engine)
        return nullptr;
    engine->setSize(NewBoxSize);
    engine->setBorderColor(Qt::black);
    engine->setDictionary({{TextDataKey, text}, {FreeTextKey, FreeTextKey}});
    engine->setModified(QDateTime::currentDateTime());
    return make<RZPDFAnnotationFreeText>(engine, page);
}

// The cast turns down a null engine object and any other annotation type alike, so a caller gets
// null instead of a free text without its annotation.
RZPDFImprintPtr RZPDFAnnotationFreeText::imprintWith(const EngineImprint &engine, RZPDFPage *page)
{
    if (!std::dynamic_pointer_cast<KWPDFAnnotationFreeText>(engine))
        return nullptr;
    return make<RZPDFAnnotationFreeText>(engine, page);
}

void RZPDFAnnotationFreeText::initWith(const EngineImprint &engine, RZPDFPage *page)
{
    RZPDFTextImprint::initWith(engine, page);
    // The text object's own background is the annotation's fill, so its
    // drawing while editing shows the fill.
    setBeingInitialized(true);
    // The base class setter is called by name because the override here returns early during
    // initialization and otherwise writes the fill back to the engine it came from.
    RZPDFTextImprint::setTextBackgroundColor(textBackgroundColor());
    setBeingInitialized(false);
    // Loading must not count as a change, or drawIn would drop the file's appearance for its own
    // drawing.
    m_updated = false;
}

// Duplicates the engine annotation first, without a page, then lays the live state over it:
// control points, wrap and the text storage.
RZPDFImprintPtr RZPDFAnnotationFreeText::copy() const
{
    auto object = std::make_shared<RZPDFAnnotationFreeText>();
    const auto engine = pdfAnnotation();
    object->initWith(engine ? engine->copy() : nullptr, nullptr);
    object->stillBeingInitialized();
    if (hasControlPoints())
        object->setControlPoints(const_cast<RZPDFAnnotationFreeText *>(this)->controlPoints());
    if (hasWrap())
        object->setWrap(wrap());
    // The flag falls before the text is set: rerenderImprint returns at once while it is up, so
    // the text could not reach the copied annotation through it.
    object->setBeingInitialized(false);
    if (textStorage())
        object->setTextStorage(*textStorage());
    if (const auto copied = object->pdfAnnotation())
        copied->setModified(QDateTime::currentDateTime());
    return object;
}

std::shared_ptr<KWPDFAnnotationFreeText> RZPDFAnnotationFreeText::pdfAnnotation() const
{
    return std::dynamic_pointer_cast<KWPDFAnnotationFreeText>(pdfImprint());
}

// --- Geometry and editor ----------------------------------------------------------------------------------

qreal RZPDFAnnotationFreeText::borderAllowance(double strokeWidth, bool cloud)
{
    // Adding 0.99 before the floor rounds up but forgives a tiny excess: 0.5 gives 1, 1.2 gives 2,
    // and 2.005 stays 2. A cloudy border of 2 takes 8 + 2 = 10, and a width that is not finite
    // counts as 0.
    double w = std::isfinite(strokeWidth) ? strokeWidth : 0;
    if (w > 0)
        w = std::floor(w + 0.99);
    return w > 0 && cloud ? 8 + w : w;
}

qreal RZPDFAnnotationFreeText::textBorderWidth() const
{
    return borderAllowance(strokeWidthF(), cloud());
}

QRectF RZPDFAnnotationFreeText::computeTextViewFrameRotation(float *rotation)
{
    float angle = 0;
    QRectF frame = RZPDFTextImprint::computeTextViewFrameRotation(&angle);
    if (rotation)
        *rotation = angle;
    if (frame.width() > 0) {
        const QSizeF m = margin();
        const qreal border = textBorderWidth();
        // With a margin of 1 x 2 and a border of 1 the inset is 2 x 3, so a 100 x 50 frame leaves
        // 96 x 44 for the text. At 90 degrees the corner offset (2, 3) becomes (-3, 2).
        const QSizeF inset(m.width() + border, m.height() + border);
        // The frame turns about its corner: so does the inset.
        const QPointF corner = QTransform().rotate(angle).map(QPointF(inset.width(), inset.height()));
        frame = QRectF(frame.topLeft() + corner, frame.size() - 2 * inset);
    }
    return frame;
}

QColor RZPDFAnnotationFreeText::annotationTextColor() const
{
    QColor color;
    if (const auto engine = pdfAnnotation(); engine && engine->getFontName(nullptr, nullptr, &color) && color.isValid())
        return color;
    return {};
}

void RZPDFAnnotationFreeText::setUpTextFrame(RZTextFrame &frame)
{
    // One font and one colour for the whole box: the annotation keeps no more.
    frame.setMultiline(true);
    QTextDocument *text = textStorage();
    if (!text)
        return;
    QTextCursor first(text);
    QTextBlockFormat left;
    left.setAlignment(rzQtAlignment(RZTextAlignment::Left));
    first.mergeBlockFormat(left);
    QTextCharFormat format;
    format.setFont(annotationFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    if (const QColor color = annotationTextColor(); color.isValid())
        format.setForeground(color);
    rzattributedstring::applyToWholeText(*text, format);
}

void RZPDFAnnotationFreeText::setUpTextEditor(RZTextEditor &editor)
{
    // What is typed next takes the box's one font and colour too.
    editor.setHandlePlainTextOnlyOnPaste(true);
    editor.setWantsTextColorChanges(false);
    editor.setAlignment(RZTextAlignment::Left);
    editor.setTextFont(annotationFont());
    if (const QColor color = annotationTextColor(); color.isValid())
        editor.setTextColor(color);
}

// --- Text -------------------------------------------------------------------------------------------------------

QFont RZPDFAnnotationFreeText::annotationFont() const
{
    QFont font = preferredDefaultFont();
    const auto engine = pdfAnnotation();
    if (!engine)
        return font;
    QString name;
    double size = 0;
    // Size and family are taken separately: an annotation naming an installed family with size 0
    // gives that family at the preferred size, and an uninstalled family keeps the preferred face
    // at the annotation's size.
    engine->getFontName(&name, &size, nullptr);
    if (std::isfinite(size) && size > 0)
        font.setPointSizeF(size);
    if (!name.isEmpty() && QFontDatabase::hasFamily(name))
        font.setFamily(name);
    return font;
}

// Builds a throwaway document from the engine's contents on each call, so what the storage holds
// plays no part. showContents relies on this to bring the screen text in line after the contents
// change.
QByteArray RZPDFAnnotationFreeText::textData() const
{
    const auto engine = pdfAnnotation();
    if (!engine)
        return RZPDFTextImprint::textData();
    QTextDocument text;
    text.setDefaultFont(annotationFont());
    text.setPlainText(engine->contents());
    QTextCharFormat format;
    format.setFont(annotationFont());
    QColor color;
    if (engine->getFontName(nullptr, nullptr, &color) && color.isValid())
        format.setForeground(color);
    QTextCursor all(&text);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    // An empty paragraph has no characters to carry a format, so the block's own character format
    // gives it the font and colour too.
    all.mergeBlockCharFormat(format);
    QTextBlockFormat block;
    block.setAlignment(rzQtAlignment(alignment()));
    all.mergeBlockFormat(block);
    return rztextstorage::getTextData(text);
}

RZTextAlignment RZPDFAnnotationFreeText::alignment() const
{
    const auto engine = pdfAnnotation();
    switch (engine ? engine->objectForKey("Q").integerValue() : 0) {
    case 1:
        return RZTextAlignment::Center;
    case 2:
        return RZTextAlignment::Right;
    default:
        return RZTextAlignment::Left;
    }
}

void RZPDFAnnotationFreeText::align(RZTextAlignment alignment)
{
    const auto engine = pdfAnnotation();
    if (!engine || beingInitialized())
        return;
    const int quadding = alignment == RZTextAlignment::Center ? 1 : alignment == RZTextAlignment::Right ? 2 : 0;
    engine->setObjectForKey("Q", quadding ? KWPDFMakeInteger(quadding) : KWPDFObject());
    RZPDFTextImprint::align(alignment == RZTextAlignment::Justified ? RZTextAlignment::Left : alignment);
}

// An empty box has no characters to ask, so it reports the annotation's font, and only if the list
// lacks it.
void RZPDFAnnotationFreeText::fontAttributesInto(std::vector<QFont> &fonts) const
{
    if (!plainText().isEmpty()) {
        RZPDFTextImprint::fontAttributesInto(fonts);
        return;
    }
    const QFont font = annotationFont();
    if (std::find(fonts.begin(), fonts.end(), font) == fonts.end())
        fonts.push_back(font);
}

void RZPDFAnnotationFreeText::convertFont(const FontConversion &convert)
{
    // Order matters: the base class converts the fonts of the text, and handTextToAnnotation then
    // reads them from the storage. Setting m_updated retires the file's appearance, which still
    // shows the old font.
    RZPDFTextImprint::convertFont(convert);
    m_updated = true;
    handTextToAnnotation();
    fitSizeBox();
}

void RZPDFAnnotationFreeText::handTextToAnnotation()
{
    const auto engine = pdfAnnotation();
    QTextDocument *text = textStorage();
    if (!engine || !text)
        return;
    std::vector<QFont> fonts;
    // The base version is called by name: for an empty box the override would return the
    // annotation's present font, and a font just picked in the editor would be lost.
    RZPDFTextImprint::fontAttributesInto(fonts);
    // Only one family and size go to the annotation, so the first font found in the text stands
    // for the whole box. With none found, the editor's typing font comes first, then the font at
    // the start of the storage if there is a frame, then the document's default.
    QFont font = fonts.empty() ? text->defaultFont() : fonts.front();
    if (fonts.empty() && textEditor())
        font = textEditor()->textFont();
    else if (fonts.empty() && textFrame())
        font = rzattributedstring::fontAtStart(*text);
    engine->updateText(text->toPlainText(), font.family(), font.pointSizeF());
}

// --- Colours, border -----------------------------------------------------------------------------------------------

void RZPDFAnnotationFreeText::setColor(const QColor &color)
{
    const auto engine = pdfAnnotation();
    if (beingInitialized() || !color.isValid() || !engine)
        return;
    engine->setBorderColor(color);
    rerenderImprint();
    reportChanged(false);
}

QColor RZPDFAnnotationFreeText::color() const
{
    const auto engine = pdfAnnotation();
    return engine ? engine->borderColor() : QColor();
}

void RZPDFAnnotationFreeText::setTextColor(const QColor &color)
{
    const auto engine = pdfAnnotation();
    if (beingInitialized() || !color.isValid() || !engine)
        return;
    // Written to the engine before the base class acts on it, because setUpTextFrame and
    // setUpTextEditor read the colour back from there.
    engine->setTextColor(color);
    RZPDFTextImprint::setTextColor(color);
}

void RZPDFAnnotationFreeText::setTextBackgroundColor(const QColor &color)
{
    const auto engine = pdfAnnotation();
    if (beingInitialized() || !engine)
        return;
    // Colour and alpha part ways here: red at alpha 0.5 is stored as an opaque red fill and an
    // opacity of 0.5, and textBackgroundColor joins them again. An invalid colour passes on no
    // fill and puts the opacity at 1.
    const double alpha = color.isValid() ? color.alphaF() : 1.0;
    QColor fill = color.isValid() ? color.toRgb() : QColor();
    if (fill.isValid())
        fill.setAlphaF(1.0);
    engine->setFillColor(fill);
    engine->setAlpha(alpha);
    RZPDFTextImprint::setTextBackgroundColor(textBackgroundColor());
}

QColor RZPDFAnnotationFreeText::textBackgroundColor() const
{
    const auto engine = pdfAnnotation();
    if (!engine)
        return QColor();
    QColor fill = engine->fillColor();
    if (fill.isValid())
        fill.setAlphaF(engine->opacity());
    return fill;
}

float RZPDFAnnotationFreeText::strokeWidthF() const
{
    const auto engine = pdfAnnotation();
    return engine ? float(engine->strokeWidth()) : 0.0f;
}

void RZPDFAnnotationFreeText::setStrokeWidthF(float width)
{
    const auto engine = pdfAnnotation();
    if (beingInitialized() || !engine || !std::isfinite(width) || width < 0)
        return;
    engine->setStrokeWidth(width);
    resizedWithRefresh();
    rerenderImprint();
}

QVariantList RZPDFAnnotationFreeText::patternArray() const
{
    const auto engine = pdfAnnotation();
    QVariantList pattern;
    if (!engine || engine->strokePatternCount() <= 1)
        return pattern;
    for (double value : engine->strokePattern())
        pattern.append(value);
    return pattern;
}

void RZPDFAnnotationFreeText::setPatternArray(const QVariantList &pattern)
{
    const auto engine = pdfAnnotation();
    if (beingInitialized() || !engine)
        return;
    QList<double> values;
    // Entries that are negative or not finite are dropped one by one, not the whole pattern: 4,
    // -1, 2 is stored as 4, 2. An empty list still goes to the engine.
    for (const QVariant &value : pattern)
        if (value.canConvert<double>() && std::isfinite(value.toDouble()) && value.toDouble() >= 0)
            values.append(value.toDouble());
    engine->setStrokePattern(values);
    rerenderImprint();
}

bool RZPDFAnnotationFreeText::cloud() const
{
    const auto engine = pdfAnnotation();
    return engine && engine->cloud();
}

void RZPDFAnnotationFreeText::setCloud(bool on)
{
    if (const auto engine = pdfAnnotation()) {
        // Unlike the other setters, this one writes even during initialization and holds back only
        // the rerender.
        engine->setCloud(on);
        if (!beingInitialized())
            rerenderImprint();
    }
}

// --- Rendering -----------------------------------------------------------------------------------------------------

void RZPDFAnnotationFreeText::rerenderImprint()
{
    // During a drag or while rendering is held nothing is rendered or handed over, so the
    // annotation's contents can lag behind the storage until a later call gets through.
    if (beingInitialized() || dragType() != 0 || renderHeld())
        return;
    RZPDFTextImprint::rerenderImprint();
    m_updated = true;
    // The storage is what the editor shows: the annotation keeps it as its
    // contents, so other readers see the text typed.
    handTextToAnnotation();
}

QVariantMap RZPDFAnnotationFreeText::makeImprintDictionaryFrom(const QVariantMap &dictionary)
{
    QVariantMap result = dictionary;
    // The fill lives in the annotation.
    result.remove(BackgroundColorKey);
    result.insert(FreeTextKey, FreeTextKey);
    return result;
}

void RZPDFAnnotationFreeText::setOptionsInRenderer(RZPDFImageRenderer &renderer)
{
    renderer.setFillColor(textBackgroundColor());
    renderer.setColor(color());
    renderer.setStrokeWidth(strokeWidthF());
    QList<qreal> pattern;
    for (const QVariant &value : patternArray())
        pattern.append(value.toDouble());
    renderer.setPatternArray(pattern);
    if (cloud())
        renderer.setCloudOutline(1);
}

void RZPDFAnnotationFreeText::drawIn(RZCanvas &canvas, QObject *view)
{
    const auto engine = pdfAnnotation();
    RZTextEditor *editor = textEditor();
    // An editor open in another view does not count: the live border is added only for the view
    // that holds the editor.
    const bool editing = editor && view && editor->superview() == view;
    if (!editing && !m_updated && engine && engine->hasAppearance()) {
        superdrawIn(canvas, view);
        return;
    }
    if (!editing && plainText().isEmpty() && !textBackgroundColor().isValid() && strokeWidthF() <= 0)
        return;
    RZPDFTextImprint::drawIn(canvas, view);
    if (!editing)
        return;
    // The border around the live editor.
    const float width = strokeWidthF();
    const QColor border = color();
    if (width <= 0 || !border.isValid())
        return;
    QPainter &painter = canvas.painter();
    painter.save();
    const QRectF bounds = boundsPath().bounds();
    if (cloud()) {
        RZPDFImageRenderer::drawCloudOutline(painter, bounds, border, textBackgroundColor(), qint64(width));
    } else {
        // A stroke straddles its path, so the path moves in by half the width: a border of 4 on a
        // 100 x 50 box runs along 96 x 46, and its outer edge meets the bounds.
        RZBezierPath outline = RZBezierPath::bezierPathWithRect(bounds.adjusted(width / 2, width / 2, -width / 2,
                                                                                -width / 2));
        outline.setLineWidth(width);
        std::vector<qreal> dash;
        for (const QVariant &value : patternArray())
            dash.push_back(value.toDouble());
        outline.setLineDash(dash, 0);
        outline.stroke(&painter, border);
    }
    painter.restore();
}

// --- Scripting ---------------------------------------------------------------------------------------------------

QString RZPDFAnnotationFreeText::contentsFromScript() const
{
    // With a text frame the text on screen is the newest, perhaps not handed over yet; otherwise
    // the engine's contents are the source.
    if (textFrame())
        return plainText();
    const auto engine = pdfAnnotation();
    return engine ? engine->contents() : QString();
}

void RZPDFAnnotationFreeText::showContents()
{
    if (!textStorage())
        return;
    if (const std::unique_ptr<QTextDocument> fresh = rztextstorage::textStorageWithData(textData()))
        setTextStorage(*fresh);
}

bool RZPDFAnnotationFreeText::permissionsAllowEditing() const
{
    const RZPDFPagePtr owner = page();
    const RZPDFDocument *document = owner ? owner->document() : nullptr;
    return !document || document->canModifyAnnotations();
}

QString RZPDFAnnotationFreeText::displayStringRep() const
{
    return contentsFromScript();
}

bool RZPDFAnnotationFreeText::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    switch (attribute) {
    case Attribute::StrokeColor:
        // The border colour; none takes the border's colour away.
        return accessWith(
            write, read, [this] { return colorValue(color()); },
            [this](const QVariant &v) {
                // Writes to the engine directly because setColor ignores an invalid colour, and
                // here one has to get through.
                const auto engine = pdfAnnotation();
                if (!engine)
                    return;
                engine->setBorderColor(v.value<QColor>());
                rerenderImprint();
                reportChanged(false);
            });
    default:
        return accessStrokeOf(*this, attribute, write, read)
            || RZPDFTextImprint::accessAttribute(attribute, write, read);
    }
}
