// The application's side of bench_save: the document as the application
// holds it (the model over the engine, its pages and their objects) opens
// IN, turns its first page by the page command when asked, and writes OUT
// by the application's save path (the safe write, page re-wrap, the model
// synced into the engine). `bench_save_app IN OUT [edit]`, run by bench_save.
// The document floor needs Qt Core's application object only: a GUI one
// (offscreen) added its platform's start-up and, at its exit, a first read
// of the font configuration, none of which saving does.
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"

#include <QCoreApplication>
#include <QUrl>

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    QCoreApplication app(argc, argv);
    RZPDFDocument document;
    if (!document.readFromUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])), QStringLiteral("application/pdf"),
                              nullptr) ||
        document.pageCount() < 1)
        return 1;
    if (argc == 4 && QByteArray(argv[3]) == "edit") {
        const auto page = document.pages().front();
        if (!page)
            return 1;
        page->rotatePage(90);
    }
    return document.saveToUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])), QStringLiteral("application/pdf"),
                              platform::Document::SaveToOperation, nullptr)
               ? 0
               : 1;
}
