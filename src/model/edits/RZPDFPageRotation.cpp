/*
 * Turns pages by a multiple of 90 degrees, registering the opposite turn as the inverse, and posts
 * the indexes once the pages are turned. Undo runs through the same method, which thereby
 * registers the redo.
 */
#include "model/edits/RZPDFPageRotation.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QPointer>

bool RZPDFPageRotation::rotatePages(const RZPageIndexes &indexes, int degrees)
{
    // normalized removes negative and repeated indexes but knows nothing of the page count, so
    // those past the end go here. The undo handler captures this filtered list.
    RZPageIndexes pages;
    for (int index : RZPDFPageListEdit::normalized(indexes))
        if (index < m_document.pageCount())
            pages.push_back(index);
    if (pages.empty() || degrees % 90 != 0)
        return false;
    if (platform::UndoManager *undo = m_document.undoManager()) {
        QPointer<RZPDFDocument> document(&m_document);
        undo->registerUndo(&m_document, [document, pages, degrees] {
            if (document)
                RZPDFPageRotation(*document).rotatePages(pages, -degrees);
        });
        undo->setActionName(RZLocalizedString(QStringLiteral("LedrinMenuRotate")));
    }
    for (int index : pages)
        m_document.pageAtIndex(index)->rotatePage(degrees);
    QVariantList turned;
    for (int index : pages)
        turned.append(index);
    platform::NotificationCenter::defaultCenter().post(RZPDFEditPagesRotatedNotification, &m_document,
                                                       {{RZPDFEditPageIndexesKey, turned}});
    return true;
}
