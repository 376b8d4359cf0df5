#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class KWPDFFile;
class QWidget;

// Writes embedded files into a folder the user picks, or opens them in
// their applications. The files' names come from the document: only their
// last component is used, so nothing is written outside the folder, and an
// existing file is replaced only when the user says so.
class RZPDFFileAttachmentUtilities {
public:
    explicit RZPDFFileAttachmentUtilities(std::vector<std::shared_ptr<KWPDFFile>> files);

    // Whether an existing file of that name may be replaced.
    using ReplaceQuestion = std::function<bool(const QString &name)>;
    // A folder chooser on the window (prompt "Extract"), then the files
    // into it; nothing without files.
    void saveToUserSelectedLocationInWindow(QWidget *window);
    // One file per embedded name; a failure is logged (and, with
    // `failures`, added there as "name: why") and the rest still written.
    // The names written.
    QStringList saveFilesToFolder(const QString &folder, const ReplaceQuestion &mayReplace,
                                  QStringList *failures = nullptr) const;
    // What the user is told after extracting: the files that failed, and
    // the files written under a name the file manager hides (a leading
    // dot). Empty when all went as asked.
    static QString extractionReport(const QStringList &written, const QStringList &failures);
    // Private copies (never executable) opened by the desktop; programs and
    // launchers are asked about first.
    void openInDefaultApplications(QWidget *window) const;

    // The name reduced to a safe last component: no separators or control
    // characters; empty for "", "." and "..".
    static QString safeFileName(const QString &name);
    // Whether a file of that name would be run rather than shown.
    static bool looksRunnable(const QString &name);

private:
    std::vector<std::shared_ptr<KWPDFFile>> m_files;
};
