#pragma once

#include "platform/Document.h"

#include <QPointer>

// The one application-wide controller of the permissions pane, held by the
// application delegate; each document points it at itself. Showing and
// editing the permissions comes with the security subsystem.
class KWPermissionsController {
public:
    void setDocument(platform::Document *document) { m_document = document; }
    platform::Document *document() const { return m_document; }

    // Called after a document was loaded or unlocked; nothing to do.
    void documentLoaded() {}
    // Called when a document gets the blank page as its first content, and
    // before each save; nothing to do.
    static void blankDocument(platform::Document *) {}
    static void prepareToSave(platform::Document *) {}

private:
    QPointer<platform::Document> m_document;
};
