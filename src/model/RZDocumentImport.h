#pragma once

#include "model/RZExternalConverter.h"

#include <QByteArray>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QObject;

// Domain of the errors of making a document of a file that is not PDF;
// the codes are platform::Error's file codes.
inline const QString RZDocumentImportErrorDomain = QStringLiteral("RZDocumentImportErrorDomain");

// The ways into a document for files that are not PDF: word processing files
// and PostScript through an outside converter, images as one PDF page per
// bitmap; and the choice of a standard paper size for large 72-dpi scans.
// Everything answers PDF data for the engine; the document opens it.
class RZDocumentImport
{
public:
    using Completion = RZExternalConverter::Completion;

    // How data of a type is read.
    enum class Route {
        PDF,        // straight to the engine
        Word,       // makePDFDataFromWordDocument...
        PostScript, // makePDFDataFromPostScript...
        Image,      // makePDFDataFromImageData, the engine when that gives nothing
    };
    // PDF, localized PDF bundles and PDF-based Illustrator files go to the
    // engine; Illustrator files that are PostScript inside, PostScript and EPS
    // to Ghostscript; the Word types to LibreOffice; anything else is taken
    // for an image.
    static Route routeForType(const QString &type, const QByteArray &data);

    // --- Word documents (LibreOffice) -----------------------------------------------
    // Asynchronous: the completion runs later on the calling thread (the
    // main thread). The conversion belongs to `context` and stops when it is
    // destroyed (the completion is then not called); the answer can cancel it
    // and is null once the conversion has ended.
    static QPointer<RZExternalConverter> makePDFDataFromWordDocumentFile(const QString &path, QObject *context,
                                                                        Completion completion);
    // `type` is the data's Word type; it tells the converter the format.
    static QPointer<RZExternalConverter> makePDFDataFromWordDocumentData(const QByteArray &data, const QString &type,
                                                                        QObject *context, Completion completion);
    // Waiting forms, for worker threads.
    static QByteArray makePDFDataFromWordDocumentFile(const QString &path, platform::Error *error);
    static QByteArray makePDFDataFromWordDocumentData(const QByteArray &data, const QString &type,
                                                      platform::Error *error);

    // --- PostScript, EPS, PostScript-based Illustrator files (Ghostscript) ------------
    static QPointer<RZExternalConverter> makePDFDataFromPostScriptFile(const QString &path, QObject *context,
                                                                      Completion completion);
    static QPointer<RZExternalConverter> makePDFDataFromPostScriptData(const QByteArray &data, const QString &type,
                                                                      QObject *context, Completion completion);
    static QByteArray makePDFDataFromPostScriptFile(const QString &path, platform::Error *error);
    static QByteArray makePDFDataFromPostScriptData(const QByteArray &data, const QString &type,
                                                    platform::Error *error);

    // The extension a converter's copy of data of `type` carries.
    static QString fileExtensionForType(const QString &type);

    // --- Images ------------------------------------------------------------------------
    // Image data as PDF: a multi-page bitmap file (TIFF) gives one page per
    // bitmap in order, each of its own size; any other image one page of its
    // size, drawn colour-adjusted. Sizes are in points from each bitmap's
    // resolution. No value when the data is no image the application reads
    // (the caller then tries it as PDF), or, with `error` filled, when it is
    // a picture too large to decode in memory. When an image was read but no
    // PDF came out, the answer is `blankPage()`: the document supplies its
    // blank page there (empty data without it). Any thread.
    static std::optional<QByteArray> makePDFDataFromImageData(const QByteArray &data,
                                                              const std::function<QByteArray()> &blankPage = {},
                                                              platform::Error *error = nullptr);

    // --- Large scans -------------------------------------------------------------------
    // A document of one 72-pixel-per-inch scan per page is shrunk to a paper
    // size when its size is known: the first row whose width is exceeded and
    // whose ratio matches gives the target size.
    struct ScanReductionRow {
        double widthAbove;
        int ratio;
        QSizeF target;
    };
    static const std::array<ScanReductionRow, 8> &scanReductionRows();
    // w / h in double, made a 32-bit float, times 100, truncated.
    static int scanRatio(const QSizeF &documentSize);
    // The target size of the first matching row; none when no row matches.
    static std::optional<QSizeF> scanReductionTargetSize(const QSizeF &documentSize);
};
