#include "editing/RZPDFDocDisplayObjectFactory.h"

#include "editing/RZPDFDocDisplayInsertion.h"
#include "editing/RZPDFDocDisplayNotes.h"
#include "editing/RZPDFNoteController.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "foundation/RZLocalizedString.h"
#include "geometry/RZPathShapes.h"
#include "kwpdf/KWPDFAnnotationFreeText.h"
#include "kwpdf/KWPDFAnnotationStamp.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetButtonSubmit.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationFileAttachment.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "model/imprints/RZPDFAnnotationSound.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "model/imprints/RZPDFAnnotationWidgetButton.h"
#include "model/imprints/RZPDFAnnotationWidgetChoice.h"
#include "model/imprints/RZPDFAnnotationWidgetSignature.h"
#include "model/imprints/RZPDFAnnotationWidgetText.h"
#include "model/imprints/RZPDFScribbleImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/Document.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

using Palette = RZPDFDocDisplayPalette;

std::map<int, RZPDFDocDisplayObjectFactory::Maker> &installedMakers()
{
    static std::map<int, RZPDFDocDisplayObjectFactory::Maker> makers;
    return makers;
}

std::vector<RZPDFDocDisplayObjectFactory::Finisher> &installedFinishers()
{
    static std::vector<RZPDFDocDisplayObjectFactory::Finisher> finishers;
    return finishers;
}

// The default text of new text boxes and labels, in the default font.
std::unique_ptr<QTextDocument> defaultText()
{
    auto text = std::make_unique<QTextDocument>();
    text->setDefaultFont(RZPDFPage::defaultFont());
    QTextCursor cursor(text.get());
    QTextCharFormat format;
    format.setFont(RZPDFPage::defaultFont());
    cursor.insertText(RZLocalizedString(QStringLiteral("LedrinTextImprintText")), format);
    return text;
}

// The origin-corner rectangle, put in order.
void setOriginCorner(RZPDFImprint &imprint, const QPointF &origin, const QPointF &corner)
{
    imprint.setRectControlPointsOrigin(origin, corner, 0);
    imprint.normalizeRectangle();
}

} // namespace

void RZPDFDocDisplayObjectFactory::setMakerForPaletteState(int state, Maker maker)
{
    if (maker)
        installedMakers()[state] = std::move(maker);
    else
        installedMakers().erase(state);
}

void RZPDFDocDisplayObjectFactory::addFinisher(Finisher finisher)
{
    if (finisher)
        installedFinishers().push_back(std::move(finisher));
}

RZPDFDocDisplayObjectFactory::RZPDFDocDisplayObjectFactory(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayObjectFactory"));
}

// --- Factory ---------------------------------------------------------------------------------------------

RZBezierPath RZPDFDocDisplayObjectFactory::builtinShapePath(int index)
{
    const QRectF square(0, 0, 72, 72);
    RZBezierPath path;
    switch (index) {
    case 0:
        path.moveTo({0, 0});
        path.lineTo({0, 72});
        path.lineTo({72, 72});
        path.lineTo({72, 0});
        path.closePath();
        break;
    case 1:
        path = RZBezierPath::bezierPathWithOvalInRect(square);
        break;
    case 2:
        path.moveTo({0, 0});
        path.lineTo({72, 72});
        break;
    case 3: {
        QPainterPath rounded;
        rounded.addRoundedRect(square, 16, 16);
        path = RZBezierPath::fromQPainterPath(rounded);
        break;
    }
    default:
        break;
    }
    return path;
}

void RZPDFDocDisplayObjectFactory::setCurrentPropertiesInImprint(RZPDFImprint &imprint) const
{
    if (auto *stroke = dynamic_cast<RZPDFStrokeImprint *>(&imprint)) {
        stroke->setColor(m_look.strokeColor);
        stroke->setStrokeWidthF(m_look.strokeWidth);
        stroke->setFillColor(m_look.fillColor);
        stroke->setPatternArray(m_look.pattern);
        return;
    }
    if (auto *text = dynamic_cast<RZPDFTextImprint *>(&imprint)) {
        if (m_look.textColor.isValid())
            text->setTextColor(m_look.textColor);
        if (m_look.textBackgroundColor.isValid())
            text->setTextBackgroundColor(m_look.textBackgroundColor);
        return;
    }
    if (auto *field = dynamic_cast<RZPDFAnnotationWidget *>(&imprint)) {
        // Each where the field has it; a colour left unchosen leaves the
        // field's own.
        using Attribute = RZPDFImprint::Attribute;
        for (const auto &[attribute, color] :
             {std::pair{Attribute::FillColor, m_look.fillColor}, std::pair{Attribute::StrokeColor, m_look.strokeColor},
              std::pair{Attribute::TextBackgroundColor, m_look.textBackgroundColor},
              std::pair{Attribute::TextColor, m_look.textColor}})
            if (color.isValid())
                field->setAttribute(attribute, color);
        field->setAttribute(Attribute::StrokeWidth, m_look.strokeWidth);
        if (m_look.pattern)
            field->setAttribute(Attribute::Pattern, *m_look.pattern);
        return;
    }
    if (auto *line = dynamic_cast<RZPDFAnnotationLine *>(&imprint)) {
        // Fill first: the stroke colour then takes the fill's opacity rule.
        line->setFillColor(m_look.fillColor);
        line->setColor(m_look.strokeColor);
        line->setStrokeWidthF(m_look.strokeWidth);
        if (m_look.pattern)
            line->setPatternArray(*m_look.pattern);
        if (m_look.strokeEndpoints.size() == 2)
            line->setStrokeEndpoints(m_look.strokeEndpoints);
        return;
    }
    if (imprint.isAnnotation() && m_look.strokeColor.isValid())
        imprint.setColor(m_look.strokeColor);
}

RZPDFImprintPtr RZPDFDocDisplayObjectFactory::createFromPaletteItemInRect(const QRectF &rect, const QPointF &origin,
                                                                     const QPointF &corner)
{
    Q_UNUSED(rect);
    const int state = m_view.toolPalette().paletteState();
    const RZPDFPagePtr page = m_view.editingPage();
    RZPDFDocument *document = m_view.document();
    if (!page || !document)
        return nullptr;
    // Notes, attachments and sounds are annotations the document must
    // allow to be added.
    if ((state == Palette::Note || state == Palette::FileAttachment || state == Palette::Sound)
        && !document->canModifyAnnotations()) {
        m_view.permissions().showPermissionsDisallowDialog(QString());
        return nullptr;
    }
    const auto installed = installedMakers().find(state);
    if (installed != installedMakers().end())
        return installed->second(m_view, page, origin, corner);
    return makeBuiltin(state, page, origin, corner);
}

RZPDFImprintPtr RZPDFDocDisplayObjectFactory::makeBuiltin(int state, const RZPDFPagePtr &page, const QPointF &origin,
                                                          const QPointF &corner)
{
    using Make = RZPDFImprintPtr (RZPDFDocDisplayObjectFactory::*)(int, const RZPDFPagePtr &, const QPointF &,
                                                                   const QPointF &);
    static const std::map<int, Make> makers = {
        {Palette::HighlightText, &RZPDFDocDisplayObjectFactory::makeFreehand},
        {Palette::Scribble, &RZPDFDocDisplayObjectFactory::makeFreehand},
        {Palette::TextBox, &RZPDFDocDisplayObjectFactory::makeTextBox},
        {Palette::Note, &RZPDFDocDisplayObjectFactory::makeNote},
        {Palette::Polygon, &RZPDFDocDisplayObjectFactory::makePolygon},
        {Palette::ShapeRectangle, &RZPDFDocDisplayObjectFactory::makeShape},
        {Palette::ShapeOval, &RZPDFDocDisplayObjectFactory::makeShape},
        {Palette::ShapeLine, &RZPDFDocDisplayObjectFactory::makeShape},
        {Palette::ShapeRoundedRectangle, &RZPDFDocDisplayObjectFactory::makeShape},
    };
    const auto found = makers.find(state);
    return found == makers.end() ? nullptr : (this->*found->second)(state, page, origin, corner);
}

RZPDFImprintPtr RZPDFDocDisplayObjectFactory::makeFreehand(int state, const RZPDFPagePtr &page, const QPointF &origin,
                                                           const QPointF &corner)
{
    Q_UNUSED(corner);
    const QRectF pageBounds = page->bounds();
    auto stroke = std::dynamic_pointer_cast<RZPDFScribbleImprint>(RZPDFScribbleImprint::imprintWith(nullptr, page.get()));
    if (!stroke)
        return nullptr;
    // Nothing is drawn into the file until it is placed on the page.
    stroke->stillBeingInitialized();
    RZBezierPath path;
    path.moveTo(origin);
    stroke->setBeingCreated(true);
    stroke->setBezierPath(path);
    if (state == Palette::HighlightText) {
        stroke->setStrokeWidthF(highlighterWidth);
        QColor color = m_highlightColor;
        color.setAlphaF(highlighterAlpha);
        stroke->setColor(color);
    } else {
        setCurrentPropertiesInImprint(*stroke);
    }
    setOriginCorner(*stroke, pageBounds.topLeft(), pageBounds.bottomRight());
    return stroke;
}

RZPDFImprintPtr RZPDFDocDisplayObjectFactory::makeTextBox(int state, const RZPDFPagePtr &page, const QPointF &origin,
                                                          const QPointF &corner)
{
    Q_UNUSED(state);
    const auto text = defaultText();
    const auto box = RZPDFTextImprint::imprintWithTextStorage(text.get(), page.get());
    if (!box)
        return nullptr;
    box->stillBeingInitialized();
    double d = box->distanceFromTopToBaselineGuide();
    if (m_view.guides().closestBaseline())
        d += m_view.guides().closestBaselineDistance();
    setOriginCorner(*box, origin + QPointF(0, d), corner + QPointF(0, d));
    setCurrentPropertiesInImprint(*box);
    return box;
}

RZPDFImprintPtr RZPDFDocDisplayObjectFactory::makeNote(int state, const RZPDFPagePtr &page, const QPointF &origin,
                                                       const QPointF &corner)
{
    Q_UNUSED(state);
    Q_UNUSED(corner);
    // Its own size at the click, whatever the drag.
    const auto note = RZPDFAnnotationText::imprintWithString(RZLocalizedString(QStringLiteral("Note")), page.get());
    if (!note)
        return nullptr;
    const QSizeF size = note->bounds().normalized().size();
    setOriginCorner(*note, origin, origin + QPointF(size.width(), size.height()));
    return note;
}

RZPDFImprintPtr RZPDFDocDisplayObjectFactory::makePolygon(int state, const RZPDFPagePtr &page, const QPointF &origin,
                                                          const QPointF &corner)
{
    Q_UNUSED(state);
    Q_UNUSED(origin);
    Q_UNUSED(corner);
    const QRectF pageBounds = page->bounds();
    auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFStrokeImprint::imprintWith(nullptr, page.get()));
    if (!stroke)
        return nullptr;
    stroke->stillBeingInitialized();
    stroke->setBeingCreated(true);
    setOriginCorner(*stroke, pageBounds.topLeft(), pageBounds.bottomRight());
    setCurrentPropertiesInImprint(*stroke);
    stroke->setBezierPath(RZBezierPath());
    return stroke;
}

RZPDFImprintPtr RZPDFDocDisplayObjectFactory::makeShape(int state, const RZPDFPagePtr &page, const QPointF &origin,
                                                        const QPointF &corner)
{
    const RZBezierPath path = builtinShapePath(state - Palette::ShapeRectangle);
    if (path.elementCount() == 2) {
        // The line is a line annotation, so that other readers show
        // and edit it as a line.
        const auto line = RZPDFAnnotationLine::markupWithRect(QRectF(), page.get());
        if (!line)
            return nullptr;
        line->setBeingCreated(true);
        line->setLineControlPointsOrigin(origin, corner);
        setCurrentPropertiesInImprint(*line);
        line->setBeingCreated(false);
        return line;
    }
    auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFStrokeImprint::imprintWith(nullptr, page.get()));
    if (!stroke)
        return nullptr;
    stroke->stillBeingInitialized();
    stroke->setBeingCreated(true);
    setOriginCorner(*stroke, origin, corner);
    setCurrentPropertiesInImprint(*stroke);
    stroke->setBezierPath(path);
    stroke->setBeingCreated(false);
    return stroke;
}

// --- Finishing ----------------------------------------------------------------------------------------------

void RZPDFDocDisplayObjectFactory::forgetLastScribble()
{
    m_lastCreatedScribble.reset();
    m_lastScribbleImprint.reset();
}

void RZPDFDocDisplayObjectFactory::configureNewlyCreatedImprint(const RZPDFImprintPtr &imprint, const RZPDFPagePtr &page,
                                                           bool command, bool withDefaultSize)
{
    if (!imprint || !page)
        return;
    for (const Finisher &finisher : installedFinishers())
        if (finisher(m_view, imprint, page, withDefaultSize))
            return;
    RZPDFDocDisplayInsertion &insertion = RZPDFDocDisplayInsertion::of(m_view);
    if (const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(imprint)) {
        insertion.addItems({box});
        // Sized before the editor opens, so that the edit starts from the
        // box as inserted.
        if (withDefaultSize) {
            box->resizedWithRefresh();
            box->fitSizeBox();
        } else {
            box->setWrap(1);
            box->resized();
        }
        RZPDFDocDisplayTextEditing::of(m_view).startEditing(box, m_view.startingPageInView());
        box->selectAndSetFocus(&m_view);
        return;
    }
    if (const auto stroke = std::dynamic_pointer_cast<RZPDFScribbleImprint>(imprint)) {
        finishFreehand(stroke, page, command);
        return;
    }
    if (const auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(imprint)) {
        insertion.addItems({stroke});
        if (stroke->isBeingCreated()) {
            stroke->setBeingCreated(false);
            stroke->rerender();
        }
        return;
    }
    switch (imprint->kind()) {
    case RZPDFImprint::Kind::AnnotationLine:
        insertion.addItems({imprint});
        imprint->setBeingCreated(false);
        break;
    case RZPDFImprint::Kind::AnnotationText:
        // A new note opens its window with its text selected.
        insertion.addItems({imprint});
        if (const auto note = std::dynamic_pointer_cast<RZPDFAnnotation>(imprint)) {
            RZPDFDocDisplayNotes &notes = RZPDFDocDisplayNotes::of(m_view);
            notes.assignViews(note, true);
            if (RZPDFNoteController *controller = notes.controllerFor(note.get()))
                controller->selectAndSetFocus();
        }
        break;
    case RZPDFImprint::Kind::AnnotationShape:
    case RZPDFImprint::Kind::AnnotationFileAttachment:
    case RZPDFImprint::Kind::AnnotationSound:
    case RZPDFImprint::Kind::WidgetChoice:
        insertion.addItems({imprint});
        break;
    case RZPDFImprint::Kind::WidgetButton:
        finishButton(imprint, page);
        break;
    case RZPDFImprint::Kind::WidgetSignature:
        // Room for a signature to be drawn in.
        imprint->setWidth(std::max(minimumSignatureSize.width(), double(imprint->width())));
        imprint->setHeight(std::max(minimumSignatureSize.height(), double(imprint->height())));
        insertion.addItems({imprint});
        break;
    default:
        // Left alone, the object never reaches the page.
        break;
    }
}

void RZPDFDocDisplayObjectFactory::finishButton(const RZPDFImprintPtr &button, const RZPDFPagePtr &page)
{
    RZPDFDocDisplayInsertion &insertion = RZPDFDocDisplayInsertion::of(m_view);
    const auto widget = std::dynamic_pointer_cast<RZPDFAnnotation>(button);
    if (widget && std::dynamic_pointer_cast<KWPDFAnnotationWidgetButtonSubmit>(widget->pdfAnnotation())) {
        // A push button made by a click is big enough for its title.
        const float w = button->width(), h = button->height();
        button->setWidth(w > 16 ? w : float(submitButtonSize.width()));
        button->setHeight(h > 16 ? h : float(submitButtonSize.height()));
        insertion.addItems({button});
        return;
    }
    // A check box or radio button: a square, with its label beside it.
    const double w = button->width(), h = button->height();
    const double labelWidth = std::max(minimumLabelWidth, w - h);
    button->setWidth(float(h));
    const auto text = defaultText();
    const auto label = RZPDFTextImprint::imprintWithTextStorage(text.get(), page.get());
    if (!label) {
        insertion.addItems({button});
        return;
    }
    label->stillBeingInitialized();
    const std::vector<QPointF> &points = button->controlPoints();
    const double left = std::min(points[0].x(), points[2].x()), right = std::max(points[0].x(), points[2].x());
    // The label goes right of the button; where the page ends too soon, left
    // of it; with room for it on neither side, on the roomier one, as wide
    // as the page lets it be.
    const double roomRight = page->bounds().width() - (right + 4), roomLeft = left - 4;
    const double width = labelWidth - 4;
    const bool onLeft = roomRight < width && roomLeft > roomRight;
    const double from = onLeft ? std::max(0.0, left - 4 - width) : right + 4;
    const double to = onLeft ? left - 4 : right + 4 + std::max(std::min(width, roomRight), 1.0);
    setOriginCorner(*label, QPointF(from, points[0].y()), QPointF(to, points[2].y()));
    setCurrentPropertiesInImprint(*label);
    insertion.addItems({button, label});
}

void RZPDFDocDisplayObjectFactory::finishFreehand(const std::shared_ptr<RZPDFScribbleImprint> &stroke,
                                             const RZPDFPagePtr &page, bool command)
{
    const RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    if (palette.paletteItemHighlightsText() && !palette.highlightWithinText()) {
        insertHighlightStamp(stroke, page, command);
        return;
    }
    const auto last = m_lastScribbleImprint.lock();
    if (m_lastCreatedScribble && last && last->page() == page
        && m_lastMouseDownAt - m_lastMouseUpAt < continuationSeconds) {
        // The stroke continues the previous one, which changes in place.
        if (smooths(command))
            stroke->smoothPath();
        m_lastCreatedScribble->appendBezierPath(stroke->bezierPath());
        last->setBezierPath(*m_lastCreatedScribble);
        last->sizeToFit();
        m_view.selection().select({last});
        if (RZPDFDocument *document = m_view.document())
            document->updateChangeCount(platform::Document::ChangeDone);
        return;
    }
    RZPDFDocDisplayInsertion::of(m_view).addItems({stroke});
    stroke->setBeingCreated(false);
    m_lastCreatedScribble = stroke->bezierPath();
    if (smooths(command))
        stroke->smoothPath();
    stroke->sizeToFit();
    m_lastScribbleImprint = stroke;
}

void RZPDFDocDisplayObjectFactory::insertHighlightStamp(const std::shared_ptr<RZPDFScribbleImprint> &stroke,
                                                   const RZPDFPagePtr &page, bool command)
{
    if (smooths(command))
        stroke->smoothPath();
    stroke->setBeingCreated(false);
    stroke->sizeToFit();
    const QRectF bounds = stroke->bounds().normalized();
    const QPointF origin = page->croppedMediaBox().topLeft();
    const auto engine = KWPDFAnnotationStamp::annotationWithContents(QString(), bounds.translated(origin), 0,
                                                                     QString(), page->pdfPage());
    if (!engine)
        return;
    engine->setSubject(QStringLiteral("Highlight"));
    engine->setFlag(KWPDFAnnotation::FlagLocked, true);
    engine->setFlag(KWPDFAnnotation::FlagPrint, true);
    const RZBezierPath path = stroke->bezierPath();
    QColor color = stroke->color();
    color.setAlphaF(highlighterAlpha);
    const float width = stroke->strokeWidthF();
    engine->renderStampAppearance([&](QPainter &painter, const QRectF &) {
        // Painter space is y down from the stamp's top left.
        painter.setCompositionMode(QPainter::CompositionMode_Darken);
        painter.setTransform(QTransform(1, 0, 0, -1, -bounds.left(), bounds.bottom()), true);
        RZBezierPath drawn = path;
        drawn.setLineWidth(width);
        drawn.stroke(&painter, color);
    });
    engine->setObjectForKey("BM", KWPDFMakeName(QStringLiteral("Darken")));
    // The stamp was made on the engine page; it joins the page's list (and
    // its undo) as the wrapper, like any new object.
    page->pdfPage()->removeImprint(engine);
    if (const RZPDFImprintPtr wrapper = RZPDFImprint::imprintForAnnotation(engine, page.get()))
        RZPDFDocDisplayInsertion::of(m_view).addItems({wrapper});
}
