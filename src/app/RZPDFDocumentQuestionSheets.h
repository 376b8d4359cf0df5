#pragma once

#include "model/RZPDFDocumentQuestions.h"

// The shell's answers to what documents ask while they read, save and
// follow their files: alerts, the password sheet and the save progress
// sheet, on the document's window.
class RZPDFDocumentQuestionSheets : public RZPDFDocumentQuestions {
public:
    bool shouldOpenRepairedFile(RZPDFDocument &document) override;
    void askOpenPassword(RZPDFDocument &document, const QString &prompt,
                         std::function<void(std::optional<QString>)> answer) override;
    void askToLoadModifiedVersion(RZPDFDocument &document, std::function<void(bool)> answer) override;
    std::shared_ptr<void> showSaveProgress(RZPDFDocument &document, platform::Progress &progress) override;
};
