#pragma once

#include <QCborMap>

#include <functional>

namespace ledrin {

// Whole-document conversion in the helper: a PDF written by the editor
// becomes a Word document or a spreadsheet beside it, page by page (the
// text as the PDF draws it; a page that is only pictures, a scan, has its
// text recognised in the request's languages). A spreadsheet has a sheet a
// page, its rows the page's lines, its columns the left edges the lines
// share.
class OCRConverter
{
public:
    enum Result { Converted = 0, Unsupported = 1, Unreadable = 2, Cancelled = 3 };
    static constexpr const char *WordFormat = "Converters.Text.DOCX";
    static constexpr const char *SheetFormat = "Converters.Text.XLSX";

    // Called with the pages converted so far; answers true to stop.
    using Progress = std::function<bool(int pagesConverted)>;
    // The reply to doConvertDocument: {"conversionResult", "convertedDataPath"}.
    static QCborMap convert(const QCborMap &request, const Progress &progress);
};

} // namespace ledrin
