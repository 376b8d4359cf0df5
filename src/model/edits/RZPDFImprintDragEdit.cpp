/*
 * Carries a drag of page objects from its start to a single undo step. begin notes the objects and
 * their points; after that moveBy adds translations, or restart resets the objects ahead of a new
 * scaling, until commit or cancel ends the drag. The undo group opens in the constructor and
 * closes in finish, so whatever commit registers has to come before that call.
 */
#include "model/edits/RZPDFImprintDragEdit.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFUndoGroup.h"
#include "model/imprints/RZPDFImprint.h"

#include <QTransform>

RZPDFImprintDragEdit::RZPDFImprintDragEdit(RZPDFDocument &document, Kind kind)
    : m_document(&document),
      m_kind(kind),
      m_step(std::make_unique<RZPDFUndoGroup>(
          document, RZLocalizedString(kind == Kind::Move ? QStringLiteral("LedrinMenuMove")
                                                         : QStringLiteral("LedrinMenuScale"))))
{
}

// Defined here because the unique_ptr needs RZPDFUndoGroup as a complete type to delete it.
RZPDFImprintDragEdit::~RZPDFImprintDragEdit() = default;

void RZPDFImprintDragEdit::begin(const RZPDFImprintList &imprints)
{
    m_imprints = imprints;
    m_start = RZPDFImprintPlacement::positionsOf(imprints);
    m_offset = QPointF();
}

void RZPDFImprintDragEdit::moveBy(const QPointF &by)
{
    const QTransform move = QTransform::fromTranslate(by.x(), by.y());
    for (const RZPDFImprintPtr &imprint : m_imprints)
        imprint->transform(move);
    // Steps add up: (3, 0) and then (2, -1) give (5, -1), which commit records as one translation.
    m_offset += by;
}

void RZPDFImprintDragEdit::restart()
{
    // m_start is matched to m_imprints by index; an object with no saved points stays as it is.
    for (size_t i = 0; i < m_imprints.size() && i < m_start.size(); ++i)
        if (!m_start[i].empty())
            m_imprints[i]->setControlPoints(m_start[i]);
}

void RZPDFImprintDragEdit::commit()
{
    const bool recording = m_document && m_step;
    // A scale records the points the objects have before they are fixed.
    if (recording && m_kind == Kind::Scale)
        RZPDFImprintPlacement::registerRepositionUndo(*m_document, m_imprints, m_start,
                                                      RZPDFImprintPlacement::positionsOf(m_imprints));
    for (const RZPDFImprintPtr &imprint : m_imprints)
        imprint->fixTransform();
    // A drag that returns to its start, such as (4, 0) then (-4, 0), has a null offset and records
    // nothing.
    if (recording && m_kind == Kind::Move && !m_offset.isNull())
        RZPDFImprintPlacement::registerTransformUndo(*m_document,
                                                     QTransform::fromTranslate(m_offset.x(), m_offset.y()), m_imprints);
    finish();
}

void RZPDFImprintDragEdit::cancel()
{
    if (m_kind == Kind::Move) {
        // Back by the same path, so objects that only translate land on
        // exactly the points they left.
        const QTransform back = QTransform::fromTranslate(-m_offset.x(), -m_offset.y());
        for (const RZPDFImprintPtr &imprint : m_imprints)
            imprint->transform(back);
    } else {
        restart();
    }
    for (const RZPDFImprintPtr &imprint : m_imprints)
        imprint->fixTransform();
    m_offset = QPointF();
    finish();
}

void RZPDFImprintDragEdit::finish()
{
    // With the group gone, a later commit finds m_step null and records nothing.
    m_step.reset();
}
