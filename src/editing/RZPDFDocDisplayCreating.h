#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"

#include <QObject>
#include <QPointF>

class RZPDFDocDisplay;

// A new page object between the press that made it and its insertion
// (over several presses for a polygon): the creating tool's handler makes,
// shapes and finishes it (editing/tools/); this keeps it while it is being
// made and inserts it as it stands when it is let go early. While the
// text-box tool is chosen, the page-text baseline under the pointer is
// shown. Reached as RZPDFDocDisplayCreating::of(view); main thread only.
class RZPDFDocDisplayCreating : public QObject, public platform::Companion<RZPDFDocDisplayCreating> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayCreating(RZPDFDocDisplay &view);
    const RZPDFImprintPtr &newCreateItem() const { return m_item; }
    // The point it was made at (page space, snapped).
    QPointF origin() const { return m_origin; }
    void setNewCreateItem(const RZPDFImprintPtr &item, const QPointF &origin);
    // The object is done with: it is no longer being made.
    RZPDFImprintPtr takeNewCreateItem();
    // Finishes a pending object without a mouse-up (another tool, page or press).
    void releaseNewCreateItemIfNeeded();
    // The baseline guide under the pointer for the text-box tool; none for
    // a null point (view coordinates).
    void handleBaselineGuidesForTextImprint(const QPointF *viewPoint);

private:
    RZPDFDocDisplay &m_view;
    RZPDFImprintPtr m_item;
    QPointF m_origin;
    qint64 m_lastMouseMovedPage = -1;
};
