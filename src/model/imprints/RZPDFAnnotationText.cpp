#include "model/imprints/RZPDFAnnotationText.h"

#include "foundation/RZLocalizedString.h"
#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFAnnotationText.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationPlacement.h"
#include "model/imprints/RZPDFNoteEditor.h"

#include <QDateTime>
#include <QFont>
#include <QPainter>

#include <algorithm>

const QString RZPDFAnnotationText::AnnotationTextKey = QStringLiteral("annotationText");

namespace {

std::shared_ptr<KWPDFAnnotationText> engineNote(const RZPDFAnnotation &wrapper)
{
    return std::dynamic_pointer_cast<KWPDFAnnotationText>(wrapper.pdfAnnotation());
}

// The icon of a note kept upright on a turned page: the fixed size from
// the top left corner of its bounds.
QRectF uprightIcon(const QRectF &shown)
{
    const QRectF r = shown.normalized();
    return QRectF(QPointF(r.left(), r.bottom() - RZPDFAnnotationText::engineSize.height()),
                  RZPDFAnnotationText::engineSize);
}

} // namespace

std::shared_ptr<RZPDFAnnotationText> RZPDFAnnotationText::imprintWithString(const QString &text, RZPDFPage *page)
{
    const auto engine = KWPDFAnnotationText::annotationWithContents(
        text, QRectF(), QString(), page ? page->pdfPage() : nullptr, engineRect(page, QRectF(QPointF(), iconSize)),
        QColor::fromRgbF(1, 1, 0));
    if (!engine)
        return nullptr;
    engine->setSubject(RZLocalizedString(QStringLiteral("Note")));
    engine->setDictionary({{AnnotationTextKey, AnnotationTextKey}});
    engine->setContents(text);
    engine->setTitle(authorForNewAnnotation());
    engine->setModified(QDateTime::currentDateTime());
    engine->setFlagPrint(true);
    engine->update();
    auto note = make<RZPDFAnnotationText>(engine, page);
    // The engine may size the icon its own way: the note keeps its own.
    if (note)
        note->setRectControlPointsOrigin(QPointF(), QPointF(iconSize.width(), iconSize.height()), 0);
    return note;
}

void RZPDFAnnotationText::initWith(const EngineImprint &engine, RZPDFPage *page)
{
    const auto note = std::dynamic_pointer_cast<KWPDFAnnotationText>(engine);
    if (note && page && page->pdfPage()) {
        // A note placed off the page by another program is pulled back on
        // it; one wider than the page keeps its left edge on the page.
        const QRectF box = page->croppedMediaBox();
        const QSizeF size = note->size();
        const QPointF at = note->location();
        const QPointF clamped(std::max(box.left(), std::min(box.right() - size.width(), at.x())),
                              std::max(box.top(), std::min(box.bottom() - size.height(), at.y())));
        if (clamped != at)
            note->setLocation(clamped);
    }
    const QRectF held = note ? QRectF(note->location(), note->size()) : QRectF();
    RZPDFAnnotation::initWith(engine, page);
    // The base puts the note's own bounds into the engine: a note drawn here
    // gets back the rectangle the file holds, so that saving it again
    // untouched keeps the icon as readers drew it.
    if (note && drawnHere() && held.isValid()) {
        note->setSize(held.size());
        note->setLocation(held.topLeft());
    }
    setBeingInitialized(true);
    m_mouseDown = m_mouseInside = false;
    m_fillColor = note ? note->fillColor() : QColor();
    setBeingInitialized(false);
}

RZPDFImprintPtr RZPDFAnnotationText::copy() const
{
    RZPDFImprintPtr object = RZPDFAnnotation::copy();
    if (auto note = std::dynamic_pointer_cast<RZPDFAnnotationText>(object)) {
        note->m_fillColor = m_fillColor;
        if (const auto engine = engineNote(*note))
            engine->setModified(QDateTime::currentDateTime());
    }
    return object;
}

void RZPDFAnnotationText::setFillColor(const QColor &color)
{
    m_fillColor = color;
    if (beingInitialized())
        return;
    if (const auto engine = engineNote(*this))
        engine->setFillColor(color);
    // Stored and re-rendered as every object's colour.
    RZPDFAnnotation::setColor(color);
    if (noteController())
        noteController()->setWindowColor(color.isValid() ? color : QColor(Qt::yellow));
}

void RZPDFAnnotationText::setPressed(bool down, bool inside)
{
    m_mouseDown = down;
    m_mouseInside = inside;
}

QVariantMap RZPDFAnnotationText::saveDictionary() const
{
    QVariantMap dictionary{{ControlPointsKey, controlPointsInPowerPCFormat()}, {AnnotationTextKey, AnnotationTextKey}};
    if (locked())
        dictionary.insert(LockedKey, true);
    return dictionary;
}

bool RZPDFAnnotationText::drawnHere() const
{
    return storedDictionary().contains(ControlPointsKey);
}

QRectF RZPDFAnnotationText::fileRect(const QRectF &shown) const
{
    // The fixed size goes at the note's own corner in the file's space: on
    // a turned page a rectangle of that size turned first would put it
    // elsewhere, and the file's rectangle would miss part of the icon. One
    // kept upright on a turned page keeps its top left corner.
    const auto engine = pdfAnnotation();
    const RZPDFPagePtr owner = page();
    QRectF r = shown.normalized();
    if (!engine || !owner)
        return QRectF(engineRect(nullptr, r).topLeft(), engineSize);
    if (RZPDFAnnotationPlacement::keptUpright(*engine, *owner))
        r = uprightIcon(r);
    return QRectF(RZPDFAnnotationPlacement::engineRect(*engine, *owner, r).topLeft(), engineSize);
}

QRectF RZPDFAnnotationText::iconBox() const
{
    const QRectF shown = boundsWithRotation(nullptr);
    const auto engine = pdfAnnotation();
    const RZPDFPagePtr owner = page();
    if (!engine || !drawnHere())
        return shown;
    const QRectF file = fileRect(shown);
    if (!owner)
        return file;
    if (RZPDFAnnotationPlacement::keptUpright(*engine, *owner))
        return uprightIcon(shown);
    return owner->engineToPageTransform().mapRect(file);
}

void RZPDFAnnotationText::rerenderInRect(const QRectF &rect)
{
    if (beingInitialized())
        return;
    noteRerendered();
    storeDictionary(saveDictionary());
    if (const auto engine = pdfAnnotation()) {
        const QRectF file = fileRect(rect);
        engine->setSize(file.size());
        engine->setLocation(file.topLeft());
    }
    if (const RZPDFPagePtr owner = page())
        owner->pageChanged();
}

void RZPDFAnnotationText::draw(RZCanvas &canvas)
{
    const RZPDFPagePtr owner = page();
    const bool onScreen = canvas.isDrawingToScreen();
    if (!onScreen && !canvas.options().printNotes)
        return;
    const auto engine = engineNote(*this);
    if (!engine)
        return;
    const bool open = onScreen && m_mouseDown && m_mouseInside;
    const QByteArray closedIcon = engine->closedIcon();
    const QByteArray openIcon = open ? engine->openIcon() : closedIcon;
    // The icon turns with the page and fills the file's rectangle, as other
    // readers show it.
    const QRectF icon = iconBox();
    drawWithAppearanceData(canvas, openIcon, pageTurn(), icon);
    if (open && openIcon == closedIcon) {
        // One icon for both states: the held one is shown pressed.
        QPainter &painter = canvas.painter();
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.fillRect(icon, QColor(160, 160, 160));
        painter.restore();
    }
    if (onScreen || !owner)
        return;
    // Printed notes carry their number; the page prints the table of texts.
    const QRectF b = boundsWithRotation(nullptr).normalized();
    QPainter &painter = canvas.painter();
    painter.save();
    painter.translate(b.topLeft());
    QFont font(QStringLiteral("Helvetica"));
    font.setBold(true);
    font.setPointSizeF(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Page space is y up: the text is drawn upright.
    painter.translate(0, b.height());
    painter.scale(1, -1);
    painter.drawText(QRectF(0, 3, b.width() - 4, b.height() - 3 - 1), Qt::AlignCenter,
                     QString::number(owner->noteNumber(this)));
    painter.restore();
}

bool RZPDFAnnotationText::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    return accessFillOf(*this, attribute, write, read) || RZPDFAnnotation::accessAttribute(attribute, write, read);
}
