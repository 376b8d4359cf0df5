// Page text: the time to build the page text and lines of every page of a
// generated 1000-page document (lines of kerned text the way office suites
// write them), on one thread and with workers, against MuPDF's own
// structured-text extraction of the same pages in the same run, and the
// memory the page text holds per page.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/KWPDFTextPage.h"
#include "kwpdf/shim/kwshim.h"
#include "kwpdf/shim/kwshim_content.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

QByteArray officeStyleDocument(int pages)
{
    QByteArray pdf = "%PDF-1.7\n";
    std::vector<qint64> offsets;
    auto add = [&](const QByteArray &body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qint64(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
        return int(offsets.size());
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("");   // the page tree, written last
    add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray words[] = {"Lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit,",
                                "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore"};
    QByteArray kids;
    for (int p = 0; p < pages; ++p) {
        QByteArray content = "q 0.1 0 0 0.1 0 0 cm q 10 0 0 10 0 0 cm BT\n";
        for (int line = 0; line < 45; ++line) {
            content += "1 0 0 1 72 " + QByteArray::number(740 - line * 15) + " Tm /F1 11 Tf [";
            for (int w = 0; w < 12; ++w) {
                const QByteArray &word = words[(p + line + w) % 15];
                content += '(' + word.left(word.size() / 2) + ")-3(" + word.mid(word.size() / 2) + ") ";
            }
            content += "] TJ\n";
        }
        content += "ET Q Q\n";
        const int stream = add("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                               "\nendstream");
        const int page = add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                             ">> >> /Contents " + QByteArray::number(stream) + " 0 R >>");
        kids += QByteArray::number(page) + " 0 R ";
    }
    // The page tree takes object 2's place: rewrite it at the end and point
    // the cross-reference table there.
    offsets[1] = pdf.size();
    pdf += "2 0 obj\n<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>\nendobj\n";
    const qint64 xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(qint64(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (qint64 o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(qint64(offsets.size()) + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Runs work(first, end) over the pages split among `threads` threads;
// answers the wall time in milliseconds.
template <class Work>
double timed(int pages, int threads, const Work &work)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] { work(pages * t / threads, pages * (t + 1) / threads); });
    for (auto &th : pool)
        th.join();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pages = 1000;
    const QByteArray pdf = officeStyleDocument(pages);
    const int workers = std::max(2, QThread::idealThreadCount());

    // MuPDF's structured text alone.
    auto stext = [&](int first, int end) {
        kw_open_info info;
        kw_status st;
        kw_doc *doc = kw_doc_open(reinterpret_cast<const unsigned char *>(pdf.constData()), size_t(pdf.size()), &info, &st);
        for (int i = first; i < end; ++i) {
            kw_text text;
            if (kw_page_text(doc, i, &text, &st) == 0)
                kw_text_free(&text);
        }
        kw_doc_drop(doc);
    };
    // Our interpreter alone.
    auto interpreter = [&](int first, int end) {
        kw_open_info info;
        kw_status st;
        kw_doc *doc = kw_doc_open(reinterpret_cast<const unsigned char *>(pdf.constData()), size_t(pdf.size()), &info, &st);
        int count = 0;
        int *nums = kw_doc_page_nums(doc, &count, &st);
        for (int i = first; i < end && i < count; ++i) {
            kw_content c;
            if (kw_page_content(doc, nums[i], &c, &st) == 0)
                kw_content_free(&c);
        }
        kw_free(nums);
        kw_doc_drop(doc);
    };
    // The engine's page text: both of them, tied together, with runs.
    std::atomic<qint64> bytes{0};
    auto model = [&](int first, int end) {
        auto doc = KWPDFDocument::initWithData(pdf);
        for (int i = first; i < end; ++i) {
            auto text = doc->pageAtIndex(i)->textPage();
            qint64 held = text->string.size() * 2 + qint64(text->characters.size() * sizeof(KWPDFTextPage::Character)) +
                          qint64(text->lines.size() * sizeof(KWPDFBaseline)) + qint64(text->blobs.size() * sizeof(KWPDFBlob));
            if (text->content)
                held += qint64(text->content->glyphs.size() * sizeof(KWPDFPageContent::Glyph)) +
                        qint64(text->content->ops.size() * sizeof(KWPDFPageContent::Op));
            bytes += held;
        }
    };

    std::printf("page text of %d generated pages (45 kerned lines each), %d workers\n", pages, workers);
    std::printf("%-34s %12s %12s\n", "", "one thread", "workers");
    const double s1 = timed(pages, 1, stext), sn = timed(pages, workers, stext);
    std::printf("%-34s %9.0f ms %9.0f ms\n", "MuPDF structured text", s1, sn);
    const double i1 = timed(pages, 1, interpreter), in = timed(pages, workers, interpreter);
    std::printf("%-34s %9.0f ms %9.0f ms   (%.2fx of MuPDF on one thread)\n", "our interpreter", i1, in, i1 / s1);
    const double m1 = timed(pages, 1, model);
    const qint64 perPage = bytes.load() / pages;
    const double mn = timed(pages, workers, model);
    std::printf("%-34s %9.0f ms %9.0f ms   (%.2fx of MuPDF on one thread)\n", "engine page text (both, tied)", m1, mn,
                m1 / s1);
    std::printf("memory held per page: %lld bytes\n", static_cast<long long>(perPage));
    return 0;
}
