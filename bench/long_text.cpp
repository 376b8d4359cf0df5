// A script's long text in a text box: the processor time the main thread
// spends laying out, fitting and saving a box of 10,000 characters up to
// the longest text a script may give a box (65,536), of one unbroken word
// (lines break anywhere). The time per thousand characters stays flat when
// the cost is linear in the text; a quadratic layout shows as a growing
// figure.
// `bench_long_text FILE` puts the text of FILE (UTF-8) in the box instead.
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "model/scripting/RZPDFPageScripting.h"
#include "model/imprints/RZPDFTextImprint.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QFile>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QByteArray onePage()
{
    bench::ObjectWriter out;
    const int page = out.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    return out.finish(1, QByteArray::number(page) + " 0 R");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<QString> texts;
    if (argc > 1) {
        QFile in(QString::fromLocal8Bit(argv[1]));
        if (!in.open(QIODevice::ReadOnly)) {
            std::printf("the file could not be read\n");
            return 1;
        }
        texts.push_back(QString::fromUtf8(in.readAll()));
    } else {
        for (qsizetype length : {qsizetype(10000), qsizetype(25000), qsizetype(50000),
                                 RZPDFDocumentScripting::longestObjectText})
            texts.push_back(QStringLiteral("0123456789").repeated(length / 10 + 1).left(length));
    }
    std::printf("%10s %10s %10s %10s %14s\n", "chars", "layout s", "fit s", "save s", "ms/1000 chars");
    for (const QString &text : texts) {
        auto document = std::make_unique<RZPDFDocument>();
        if (!document->readFromData(onePage(), QStringLiteral("application/pdf"), nullptr))
            return 1;
        RZPDFPageScripting scripting(*document->pageAtIndex(0));
        const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(scripting.insertInImprintsViaScript(
            {RZPDFPageScripting::NewKind::Text, 60, 400, 0, 0, QStringLiteral("short"), {}}, -1, nullptr));
        if (!box)
            return 2;

        double start = threadSeconds();
        box->setTextStorageFromScript(text);
        const double layout = threadSeconds() - start;

        // A script reading the text back asks for the box to be fitted a
        // moment later: the loop turns after that moment, a few times
        // (sleeping costs the thread no processor time).
        start = threadSeconds();
        box->textStorageFromScript();
        for (int turns = 0; turns < 3; ++turns) {
            QThread::msleep(10);
            QCoreApplication::processEvents();
        }
        const double fit = threadSeconds() - start;

        start = threadSeconds();
        const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
        const double save = threadSeconds() - start;
        if (!saved)
            return 3;
        std::printf("%10lld %10.3f %10.3f %10.3f %14.2f\n", static_cast<long long>(text.size()), layout, fit, save,
                    1e6 * (layout + fit + save) / std::max<qsizetype>(1, text.size()));
    }
    return 0;
}
