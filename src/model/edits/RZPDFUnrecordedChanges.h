#pragma once

#include <QPointer>

class RZPDFDocument;

// While it lives, the edits made on the document register no undo: for a
// change that is no edit of the user's (an object put in to be shown, or
// one that comes and goes with a sheet that records the step itself once
// confirmed). Nests. Main thread only.
class RZPDFUnrecordedChanges {
public:
    explicit RZPDFUnrecordedChanges(RZPDFDocument &document);
    ~RZPDFUnrecordedChanges();
    RZPDFUnrecordedChanges(const RZPDFUnrecordedChanges &) = delete;
    RZPDFUnrecordedChanges &operator=(const RZPDFUnrecordedChanges &) = delete;

private:
    QPointer<RZPDFDocument> m_document;
    bool m_suspended = false;
};
