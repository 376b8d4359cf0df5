/*
 * Takes embedded files out to disk, either into a folder the user picks or as copies handed to the
 * desktop. For extraction, the folder chooser's callback runs the saving loop, which turns each
 * embedded name into a plain file name, checks what stands at that path, asks before replacing and
 * then writes. The loop collects written names and failure lines, and the report built from both
 * decides whether a message appears. Opening works on each file's preview copy instead and asks
 * first when the name looks like a program.
 */
#include "editing/RZPDFFileAttachmentUtilities.h"

#include "editing/RZAttachFileViewController.h"
#include "editing/RZPDFDocDisplayLinksAndFiles.h"
#include "foundation/RZLocalizedString.h"
#include "platform/Alert.h"
#include "platform/FileKind.h"
#include "kwpdf/KWPDFError.h"
#include "kwpdf/KWPDFFile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

Q_LOGGING_CATEGORY(lcAttachments, "ledrin.attachments")

RZPDFFileAttachmentUtilities::RZPDFFileAttachmentUtilities(std::vector<std::shared_ptr<KWPDFFile>> files)
    : m_files(std::move(files))
{
}

QString RZPDFFileAttachmentUtilities::safeFileName(const QString &name)
{
    // Backslashes count as separators too, so both "..\docs\a.txt" and "../docs/a.txt" give
    // "a.txt". A name ending in a separator has an empty last part and is rejected below.
    QString last = name;
    last.replace(QLatin1Char('\\'), QLatin1Char('/'));
    last = last.section(QLatin1Char('/'), -1);
    QString clean;
    for (const QChar c : last)
        if (c.unicode() >= 0x20 && c != QChar(0x7f))
            clean.append(c);
    // Trimming follows the removal of control characters and comes before the tests, so a name
    // such as " .. " is reduced to ".." and rejected too.
    clean = clean.trimmed();
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        return QString();
    return clean;
}

bool RZPDFFileAttachmentUtilities::looksRunnable(const QString &name)
{
    // Only the part after the last dot counts, in lower case: "setup.tar.SH" gives "sh" and
    // matches, while a name without a dot has an empty suffix and does not.
    static const QStringList runnable{
        QStringLiteral("desktop"), QStringLiteral("sh"),  QStringLiteral("bash"),   QStringLiteral("py"),
        QStringLiteral("pl"),      QStringLiteral("rb"),  QStringLiteral("jar"),    QStringLiteral("exe"),
        QStringLiteral("bat"),     QStringLiteral("cmd"), QStringLiteral("com"),    QStringLiteral("run"),
        QStringLiteral("bin"),     QStringLiteral("appimage"), QStringLiteral("js"), QStringLiteral("deb"),
        QStringLiteral("msi"),     QStringLiteral("ps1"), QStringLiteral("vbs"),    QStringLiteral("command")};
    return runnable.contains(QFileInfo(name).suffix().toLower());
}

QStringList RZPDFFileAttachmentUtilities::saveFilesToFolder(const QString &folder,
                                                           const ReplaceQuestion &mayReplace,
                                                           QStringList *failures) const
{
    // A file that fails or is declined is left with `continue`, so the others are still handled. A
    // declined file appears neither here nor among the failures.
    QStringList written;
    const QDir target(folder);
    for (const auto &file : m_files) {
        if (!file)
            continue;
        const QString name = safeFileName(file->name());
        if (name.isEmpty()) {
            qCWarning(lcAttachments, "Couldn't export embedded file with the unusable name %s",
                      qPrintable(file->name()));
            if (failures)
                *failures << RZLocalizedString(QStringLiteral("“%1”: the name cannot be used for a file."))
                                 .arg(file->name());
            continue;
        }
        const QString path = target.filePath(name);
        // A link in the way is replaced, never followed; anything else but
        // a regular file is left alone: replaced, a device or a FIFO would
        // become a file.
        if (const QString refused = QFileInfo(path).isSymLink() ? QString() : platform::FileKind::refusal(path, true);
            !refused.isEmpty()) {
            if (failures)
                *failures << RZLocalizedString(QStringLiteral("“%1”: %2")).arg(name, refused);
            continue;
        }
        // exists() follows links and answers false for a link whose target is gone; the second
        // test catches that case, so the user is asked about it as well.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            // Without a question to ask, nothing is replaced. Two embedded files of the same name
            // meet here too: once the first is written, the second finds it in the way.
            if (!mayReplace || !mayReplace(name))
                continue;
            // Removing a link takes away the link and not its target, so the write that follows
            // makes a new file in this folder.
            QFile::remove(path);
        }
        KWPDFError error;
        if (!file->writeEmbeddedFileToURL(path, false, &error)) {
            qCWarning(lcAttachments, "Couldn't export embedded file to %s. Error: %s",
                      qPrintable(QUrl::fromLocalFile(path).toString()), qPrintable(error.message()));
            if (failures)
                *failures << RZLocalizedString(QStringLiteral("“%1”: %2")).arg(name, error.message());
            continue;
        }
        written.append(name);
    }
    return written;
}

void RZPDFFileAttachmentUtilities::saveToUserSelectedLocationInWindow(QWidget *window)
{
    if (m_files.empty())
        return;
    // The callback gets its own copy of the list, which keeps the files alive and lets it run
    // without this object.
    const auto files = m_files;
    RZAttachFileViewController::openPanel(
        window, QStringLiteral("extractPanel"), QString(), QString(), true,
        RZLocalizedString(QStringLiteral("Extract")), [files, window](const QString &folder) {
            QStringList failures;
            const QStringList written = RZPDFFileAttachmentUtilities(files).saveFilesToFolder(
                folder,
                [window](const QString &name) {
                    const QString question =
                        RZLocalizedString(QStringLiteral("“%1” already exists. Replace it?")).arg(name);
                    return QMessageBox::question(window, RZLocalizedString(QStringLiteral("Extract")), question,
                                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                        == QMessageBox::Yes;
                },
                &failures);
            const QString report = extractionReport(written, failures);
            // An empty report means that nothing failed and no hidden file was written; files the
            // user declined are not mentioned.
            if (report.isEmpty())
                return;
            platform::Alert alert;
            // Without failures the report can only hold notes on hidden files, so it is shown as
            // information.
            alert.style = failures.isEmpty() ? platform::Alert::Style::Informational : platform::Alert::Style::Warning;
            alert.messageText = failures.isEmpty()
                ? RZLocalizedString(QStringLiteral("The attachments were extracted."))
                : RZLocalizedString(QStringLiteral("Some attachments could not be extracted."));
            alert.informativeText = report;
            alert.runModal(window);
        });
}

QString RZPDFFileAttachmentUtilities::extractionReport(const QStringList &written, const QStringList &failures)
{
    QStringList lines = failures;
    for (const QString &name : written)
        if (name.startsWith(QLatin1Char('.')))
            lines << RZLocalizedString(QStringLiteral("“%1” was saved as a hidden file: its name begins with a dot."))
                         .arg(name);
    return lines.join(QLatin1Char('\n'));
}

void RZPDFFileAttachmentUtilities::openInDefaultApplications(QWidget *window) const
{
    for (const auto &file : m_files) {
        if (!file)
            continue;
        const QString copy = file->previewItemURL();
        if (copy.isEmpty())
            continue;
        // A copy for reading: it is never made a program.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        if (looksRunnable(file->name())) {
            const QString question =
                RZLocalizedString(QStringLiteral("“%1” may be a program. Opening it may run it. Open it anyway?"))
                    .arg(safeFileName(file->name()));
            // Cancel is the default button, so pressing Enter opens nothing; declining skips this
            // file and goes on to the next.
            if (QMessageBox::warning(window, RZLocalizedString(QStringLiteral("Open")), question,
                                     QMessageBox::Open | QMessageBox::Cancel, QMessageBox::Cancel)
                != QMessageBox::Open)
                continue;
        }
        RZPDFDocDisplayLinksAndFiles::openWithDesktop(QUrl::fromLocalFile(copy));
    }
}
