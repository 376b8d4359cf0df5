#pragma once

#include "model/RZPDFPage.h"
#include "model/edits/RZPDFImprintPlacement.h"

#include <QPointF>
#include <QPointer>

#include <memory>

class RZPDFDocument;
class RZPDFUndoGroup;

// A mouse gesture that moves or scales page objects, as one edit. Begun when
// the objects start to follow the pointer, it holds one undo group open, so
// that what the gesture needs on the way (content images made objects of
// their own) joins its step; each drag event changes the objects at once,
// with nothing recorded; the release commits one undo step named after the
// gesture ("Move", "Scale"), and cancelling puts the objects back where the
// gesture found them. Dropped unfinished, it records nothing more. Main
// thread only.
class RZPDFImprintDragEdit {
public:
    enum class Kind { Move, Scale };
    using Positions = RZPDFImprintPlacement::Positions;

    RZPDFImprintDragEdit(RZPDFDocument &document, Kind kind);
    ~RZPDFImprintDragEdit();
    RZPDFImprintDragEdit(const RZPDFImprintDragEdit &) = delete;
    RZPDFImprintDragEdit &operator=(const RZPDFImprintDragEdit &) = delete;

    // The objects the gesture changes, taken where they stand now.
    void begin(const RZPDFImprintList &imprints);
    Kind kind() const { return m_kind; }

    // A move: the objects go on by `by`.
    void moveBy(const QPointF &by);
    // The whole move so far.
    QPointF offset() const { return m_offset; }
    // A scale: the objects go back to where the gesture began, for the
    // event to scale them afresh.
    void restart();

    // Fixes the objects where they stand and records the gesture: a move by
    // the whole offset (nothing when none), or the objects' points from the
    // start to now.
    void commit();
    // Puts the objects back where the gesture began, fixed there; the
    // gesture itself records nothing.
    void cancel();

private:
    void finish();

    QPointer<RZPDFDocument> m_document;
    Kind m_kind;
    RZPDFImprintList m_imprints;
    Positions m_start;
    QPointF m_offset;
    std::unique_ptr<RZPDFUndoGroup> m_step;
};
