#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class RZPDFDocument;

// What scripting needs of the application that runs it; the composition
// root fills these in, so scripting never reaches into the shell itself.
struct RZScriptingHooks {
    // Hands the password of a scripted open (empty when the script gave
    // none) to the next read, and takes back one it did not use.
    std::function<void(const QString &password)> giveOpenPassword;
    std::function<QString()> takeOpenPassword;
    // A script changed the document's security: panes showing it read it again.
    std::function<void(RZPDFDocument *document)> securityChanged;
    // A script changed the document's metadata: the pane showing it reads it
    // again (so its older values are not written back over the script's).
    std::function<void(RZPDFDocument *document)> metadataChanged;
    // Recognises the text of the files in the batch window, which it shows;
    // false while a batch runs. Otherwise `ended` (when given) hears the
    // batch's end: whether it was cancelled and, for each file not
    // recognised and saved, a line naming it and why.
    using BatchEnded = std::function<void(bool cancelled, const QStringList &problems)>;
    std::function<bool(const QList<QUrl> &files, BatchEnded ended)> batchOCR;

    static RZScriptingHooks &shared()
    {
        static RZScriptingHooks hooks;
        return hooks;
    }
};
