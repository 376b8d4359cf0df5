#pragma once

#include <QPointer>
#include <QString>

class RZPDFDocument;

// One step of Undo for an operation made of several edits: opens a group on
// the document's undo manager while it lives and closes it when it goes,
// naming the step `name` (none: the edits inside name it). Groups nest; the
// outermost name is the one the menu shows. Nothing when the document has no
// undo manager. Main thread only.
class RZPDFUndoGroup {
public:
    explicit RZPDFUndoGroup(RZPDFDocument *document, const QString &name = QString());
    explicit RZPDFUndoGroup(RZPDFDocument &document, const QString &name = QString());
    ~RZPDFUndoGroup();
    RZPDFUndoGroup(const RZPDFUndoGroup &) = delete;
    RZPDFUndoGroup &operator=(const RZPDFUndoGroup &) = delete;

    // The name given at the end, for an operation that learns it on the way.
    void setName(const QString &name) { m_name = name; }

private:
    QPointer<RZPDFDocument> m_document;
    QString m_name;
    bool m_open = false;
};
