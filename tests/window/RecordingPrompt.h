#pragma once

#include "view/RZPDFDocDisplayPermissions.h"

#include <QStringList>

namespace windowtest {

// Stands in for the permission-denied dialog while installed: records the
// titles and messages it was asked to show and answers nothing.
struct RecordingPrompt : RZOwnerPasswordPrompt {
    QStringList titles;
    QStringList messages;
    RZOwnerPasswordPrompt *previous = RZOwnerPasswordPrompt::installed();

    RecordingPrompt() { RZOwnerPasswordPrompt::install(this); }
    ~RecordingPrompt() override { RZOwnerPasswordPrompt::install(previous); }
    void showSignedDocumentAlert(QWidget *) override {}
    QObject *askOwnerPassword(QWidget *, const QString &title, const QString &message,
                              std::function<void(std::optional<QString>)>) override
    {
        titles << title;
        messages << message;
        return nullptr;
    }
    void documentUnlockedAsOwner(RZPDFDocument &) override {}
};

} // namespace windowtest
