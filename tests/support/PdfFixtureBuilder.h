#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

namespace ledrintest {

// Writes small PDF files from plain syntax, so tests can build exactly the
// file they need. Every page has the fonts /F1 (Helvetica) and /F2 (a CJK
// font the reader supplies, UTF-16 strings).
class PdfFixtureBuilder
{
public:
    struct Page {
        QSizeF size = QSizeF(612, 792);
        QByteArray content;          // content stream
        int rotate = 0;              // /Rotate, written when not 0
        QRectF cropBox = {};         // written when not null
    };

    PdfFixtureBuilder &addPage(const Page &page);
    // A page of `size` that shows `text` at (x, y) in Helvetica 12.
    PdfFixtureBuilder &addTextPage(const QString &text, double x = 72, double y = 700,
                                   const QSizeF &size = QSizeF(612, 792));
    // Adds an /Encrypt dictionary of the given security handler (an unknown
    // handler makes a file no standard reader can open).
    PdfFixtureBuilder &setEncryptFilter(const QByteArray &filter);
    QByteArray data() const;

    // Content that shows text: Latin-1 text with /F1, or any text with /F2.
    static QByteArray textOp(const QString &text, double x, double y, double size = 12,
                             int renderMode = 0);
    static QByteArray cjkTextOp(const QString &text, double x, double y, double size = 12);

    // Encrypts with qpdf (`bits` 40, 128 or 256; `aes` for 128). Empty when
    // qpdf fails; a missing qpdf fails the test. Extra qpdf restriction
    // flags may be given, and options of the whole writing (such as
    // --preserve-unreferenced).
    static QByteArray encryptWithQpdf(const QByteArray &pdf, const QString &user, const QString &owner,
                                      int bits, bool aes = true, const QStringList &restrictions = {},
                                      const QStringList &options = {});
    // Runs `qpdf --check`; answers true when qpdf finds no error. *available
    // tells whether qpdf could be run at all (a missing one fails the test).
    static bool qpdfCheck(const QByteArray &pdf, const QString &password = {}, bool *available = nullptr,
                          QString *output = nullptr);

    // The standard output of `program` run with `arguments`, where "{}"
    // stands for the PDF's path; null when the program is missing, which
    // fails the test (*available says so).
    static QByteArray toolOutput(const QString &program, const QStringList &arguments, const QByteArray &pdf,
                                 bool *available = nullptr);

private:
    std::vector<Page> m_pages;
    QByteArray m_encryptFilter;
};

} // namespace ledrintest
