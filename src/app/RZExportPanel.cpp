/*
 * Shows a save panel for a document and writes the chosen form of it to a file. The position of
 * the selected name filter is the index into the table of forms, and that index decides the
 * extension, the exporter and whether empty data is an error. The data is made complete in memory
 * before the file is opened, and failures are presented by the document.
 */
#include "app/RZExportPanel.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFDocumentSaving.h"
#include "platform/Error.h"
#include "platform/Sheet.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <iterator>

namespace {

// The filter is a localisation key as well as the fallback pattern text; the suffix has no dot.
struct ExportForm {
    const char *filter;
    const char *suffix;
};

// In the order of the panel's pop-up.
constexpr ExportForm forms[] = {
    {"TIFF image (*.tiff *.tif)", "tiff"},
    {"Plain text (*.txt)", "txt"},
    {"Rich text (*.rtf)", "rtf"},
};

// The case numbers are indices into the table above, so reordering it means changing them, the
// tests for form 0 and the count offered without copy permission. Only the TIFF form can fill in
// the error.
QByteArray exportData(RZPDFDocument &document, int form, platform::Error *error)
{
    switch (form) {
    case 0:
        return document.exports().makeTIFFppi(RZPDFDocumentSaving::tiffResolutionForFormat(1), error);
    case 1:
        return document.exports().plainTextData();
    default:
        return document.exports().richTextData();
    }
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves an existing file as it was.
bool writeWhole(const QString &path, const QByteArray &data, platform::Error *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    platform::Error::assign(error, platform::Error(RZPDFDocumentExportErrorDomain, platform::Error::FileWriteUnknown,
                                                   RZLocalizedString(QStringLiteral("The document could not be exported.")),
                                                   file.errorString()));
    return false;
}

} // namespace

namespace RZExportPanel {

void run(RZPDFDocument *document, QWidget *window)
{
    if (!document)
        return;
    auto *panel = new QFileDialog(window);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setWindowTitle(RZLocalizedString(QStringLiteral("Export")));
    // A document whose permissions forbid copying its text does not hand
    // it out as a file either: only the picture forms are offered.
    const int offered = document->canCopy() ? int(std::size(forms)) : 1;
    // The filters are a leading part of the table in the same order, so a position in this list is
    // also a form index.
    QStringList filters;
    for (int i = 0; i < offered; ++i)
        filters.append(RZLocalizedString(QString::fromLatin1(forms[i].filter)));
    panel->setNameFilters(filters);
    if (!document->fileUrl().isEmpty())
        panel->setDirectory(QFileInfo(document->filePath()).absolutePath());
    // Only the last extension is dropped: "report.v2.pdf" is suggested as "report.v2.tiff".
    const QString base = QFileInfo(document->displayName()).completeBaseName();
    panel->selectFile(base + QLatin1Char('.') + QLatin1String(forms[0].suffix));

    // The document may be destroyed while the panel is open, so the handler holds it weakly and
    // tests it before use.
    const QPointer<RZPDFDocument> target(document);
    const QPointer<QWidget> sheetWindow(window);
    platform::Sheet::begin(panel, window, [target, sheetWindow, panel, filters](int result) {
        const QString chosen = panel->selectedFiles().value(0);
        if (!target || result != QDialog::Accepted || chosen.isEmpty())
            return;
        // A filter that is not found gives -1, which is raised to 0, the TIFF form that is always
        // offered.
        const int form = std::max<int>(0, int(filters.indexOf(panel->selectedNameFilter())));
        // The file gets the chosen form's extension unless it has it.
        QString path = chosen;
        const QString suffix = QFileInfo(path).suffix();
        // TIFF accepts either of its two extensions, in any case: "scan.TIF" stays as it is, while
        // "notes.pdf" saved as plain text becomes "notes.pdf.txt".
        const bool named = form == 0 ? (suffix.compare(QLatin1String("tif"), Qt::CaseInsensitive) == 0
                                        || suffix.compare(QLatin1String("tiff"), Qt::CaseInsensitive) == 0)
                                     : suffix.compare(QLatin1String(forms[form].suffix), Qt::CaseInsensitive) == 0;
        if (!named)
            path += QLatin1Char('.') + QLatin1String(forms[form].suffix);
        platform::Error error;
        const QByteArray data = exportData(*target, form, &error);
        // Empty data means failure only for the picture; a text form with no text is still
        // written, as an empty file. The general message stands in when the exporter gave no error
        // of its own.
        if (data.isEmpty() && form == 0) {
            target->presentError(error.isNull() ? platform::Error(RZPDFDocumentExportErrorDomain,
                                                                  platform::Error::FileWriteUnknown,
                                                                  RZLocalizedString(QStringLiteral(
                                                                      "The document could not be exported.")))
                                                : error);
            return;
        }
        if (!writeWhole(path, data, &error))
            target->presentError(error);
    });
}

} // namespace RZExportPanel
