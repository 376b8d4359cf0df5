/*
 * Places a box of default text on a baseline, inserts it and starts editing it at once. Hovering
 * keeps the baseline guides up to date, and make() uses the closest one to shift the new box.
 * finish() then inserts, sizes and opens the editor, in that order. defaultTextBox() is static, so
 * the same starting text can be had without a tool.
 */
#include "editing/tools/RZPDFTextBoxToolHandler.h"

#include "editing/RZPDFDocDisplayCreating.h"
#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "foundation/RZLocalizedString.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"

#include <QMouseEvent>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

void RZPDFTextBoxToolHandler::hovered(QMouseEvent &event)
{
    const QPointF inView = m_view.geometry().widgetToView(event.position());
    RZPDFDocDisplayCreating::of(m_view).handleBaselineGuidesForTextImprint(&inView);
}

bool RZPDFTextBoxToolHandler::grabs(const RZPDFImprint &imprint) const
{
    return dynamic_cast<const RZPDFTextImprint *>(&imprint) != nullptr;
}

std::shared_ptr<RZPDFTextImprint> RZPDFTextBoxToolHandler::defaultTextBox(RZPDFPage &page)
{
    QTextDocument text;
    text.setDefaultFont(RZPDFPage::defaultFont());
    QTextCursor cursor(&text);
    QTextCharFormat format;
    // The format carries the default font as well, so the inserted text has it set explicitly and
    // not only through the document's default.
    format.setFont(RZPDFPage::defaultFont());
    cursor.insertText(RZLocalizedString(QStringLiteral("LedrinTextImprintText")), format);
    const auto box = RZPDFTextImprint::imprintWithTextStorage(&text, &page);
    if (box)
        box->stillBeingInitialized();
    return box;
}

RZPDFImprintPtr RZPDFTextBoxToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    const auto box = defaultTextBox(*page);
    if (!box)
        return nullptr;
    double d = box->distanceFromTopToBaselineGuide();
    // The shift begins with the box's own distance to its baseline guide and adds the distance to
    // the closest page baseline, if there is one. With distances of 10 and -3, a press at y 300
    // puts the box at 307.
    if (m_view.guides().closestBaseline())
        d += m_view.guides().closestBaselineDistance();
    // Both corners are the same point, so the box has no size until it is dragged or fitted.
    box->setRectControlPointsOrigin(origin + QPointF(0, d), origin + QPointF(0, d), 0);
    box->normalizeRectangle();
    RZPDFDocDisplayObjectFactory::of(m_view).setCurrentPropertiesInImprint(*box);
    return box;
}

void RZPDFTextBoxToolHandler::finish(const RZPDFImprintPtr &object, bool, bool withDefaultSize)
{
    const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(object);
    if (!box)
        return;
    insert(box);
    // Sized before the editor opens, so that the edit starts from the box
    // as inserted.
    if (withDefaultSize) {
        box->resizedWithRefresh();
        box->fitSizeBox();
    } else {
        box->setWrap(1);
        box->resized();
    }
    RZPDFDocDisplayTextEditing::of(m_view).startEditing(box, m_view.startingPageInView());
    box->selectAndSetFocus(&m_view);
}

std::optional<QCursor> RZPDFTextBoxToolHandler::cursorAt(const QPointF &viewPoint, Qt::KeyboardModifiers,
                                                         Qt::MouseButtons) const
{
    if (!pending())
        return QCursor(Qt::IBeamCursor);
    // Only the starting page in view counts as the page here; anywhere else the pending box gives
    // an arrow.
    const bool onPage = m_view.viewRectForPageNo(m_view.startingPageInView()).contains(viewPoint);
    return onPage ? QCursor(Qt::CrossCursor) : QCursor(Qt::ArrowCursor);
}
