#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class RZPDFDocument;
namespace platform {
class Progress;
}

// What a document asks its user while it reads, saves and follows its file.
// The shell answers with alerts and sheets on the document's window; the
// model never opens a window itself. Without answers installed nothing is
// asked: a repaired file opens, a locked file stays locked, an outside
// change is not loaded over unsaved changes and saves show no progress.
// Main thread.
class RZPDFDocumentQuestions {
public:
    virtual ~RZPDFDocumentQuestions();

    // The file opened only after repairing it, so its annotations and form
    // fields are lost: open it anyway?
    virtual bool shouldOpenRepairedFile(RZPDFDocument &document) = 0;
    // Asks for the open password; `prompt` is empty the first time, the
    // reason to ask again afterwards. `answer` gets the typed password, or
    // nothing when the user cancelled.
    virtual void askOpenPassword(RZPDFDocument &document, const QString &prompt,
                                 std::function<void(std::optional<QString>)> answer) = 0;
    // The file changed on disk while the document holds unsaved changes:
    // `answer` gets whether to load the new version.
    virtual void askToLoadModifiedVersion(RZPDFDocument &document, std::function<void(bool)> answer) = 0;
    // Shows the progress of a long save for as long as the answer lives.
    virtual std::shared_ptr<void> showSaveProgress(RZPDFDocument &document, platform::Progress &progress) = 0;

    // The answers documents use (not owned; null removes them).
    static void install(RZPDFDocumentQuestions *questions);
    static RZPDFDocumentQuestions *installed();
};
