#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class KWPDFDocument;
class KWPDFError;

// A web page printed to PDF becomes a page of an HTML import: read into an
// engine document, its address written in a footer line on every page when
// asked, and its Info entries set (Title the page's title, Subject the
// address's path).
class RZHTMLImportPrintedPage {
public:
    // Height of the footer band the printing leaves free above the bottom margin.
    static constexpr double footerHeight = 12;

    // The engine document of `pdf`; null (with *error set) when it cannot
    // be read or has no page. With `includeURL` the address is drawn on
    // every page in the footer band, which begins `bottomMargin` points
    // above the page's bottom edge and `leftMargin` from its left edge.
    static std::shared_ptr<KWPDFDocument> documentWithPrintedData(const QByteArray &pdf, const QString &url,
                                                                  const QString &title, bool includeURL,
                                                                  double leftMargin, double bottomMargin,
                                                                  KWPDFError *error = nullptr);
};
