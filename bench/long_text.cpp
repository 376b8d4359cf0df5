// A script's long text in a text box: the processor time the main thread
// spends laying out, fitting and saving a box of 10,000 to 100,000
// characters of one unbroken word (lines break anywhere, each as wide as a
// box may be). The time per thousand characters stays flat when the cost is
// linear in the text; a quadratic layout shows as a growing figure.
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/RZPDFPageScripting.h"
#include "model/imprints/RZPDFTextImprint.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QTextDocument>

#include <cstdio>
#include <ctime>
#include <memory>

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
    std::printf("%10s %10s %10s %10s %14s\n", "chars", "layout s", "fit s", "save s", "ms/1000 chars");
    for (int thousands : {10, 25, 50, 100}) {
        auto document = std::make_unique<RZPDFDocument>();
        if (!document->readFromData(onePage(), QStringLiteral("application/pdf"), nullptr))
            return 1;
        RZPDFPageScripting scripting(*document->pageAtIndex(0));
        const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(scripting.insertInImprintsViaScript(
            {RZPDFPageScripting::NewKind::Text, 60, 400, 0, 0, QStringLiteral("short"), {}}, -1, nullptr));
        if (!box)
            return 2;
        const QString text = QStringLiteral("0123456789").repeated(thousands * 100);

        double start = threadSeconds();
        box->setTextStorageFromScript(text);
        const double layout = threadSeconds() - start;

        // A script reading the text back asks for the box to be fitted on the
        // next turn of the loop.
        start = threadSeconds();
        box->textStorageFromScript();
        while (box->drawnBounds().width() < 5000 && threadSeconds() - start < 600)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const double fit = threadSeconds() - start;

        start = threadSeconds();
        const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
        const double save = threadSeconds() - start;
        if (!saved)
            return 3;
        std::printf("%10d %10.3f %10.3f %10.3f %14.2f\n", thousands * 1000, layout, fit, save,
                    1000.0 * (layout + fit + save) / thousands);
    }
    return 0;
}
