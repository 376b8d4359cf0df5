#pragma once

#include <memory>

class QString;
class RZPDFDocument;
class RZPDFUndoGroup;

// The step of Undo an edit gives a command the view carries out in several
// calls: while it lives, what the calls change is one step, named by the
// edit that makes it (a view opens no undo group and names no step of its
// own). Main thread only.
class RZPDFEditStep {
public:
    ~RZPDFEditStep();
    RZPDFEditStep(const RZPDFEditStep &) = delete;
    RZPDFEditStep &operator=(const RZPDFEditStep &) = delete;

protected:
    // `name` empty: the edits inside name the step.
    RZPDFEditStep(RZPDFDocument *document, const QString &name);

private:
    std::unique_ptr<RZPDFUndoGroup> m_group;
};
