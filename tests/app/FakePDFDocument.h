/*
 * Plays the document side of the application shell for tests: it keeps what it was told in public
 * fields and answers queries from them. A test sets switches such as readable and blankPageFails
 * beforehand and reads the counters and page fields afterwards. Since it registers itself as its
 * own reader, loading a file runs through readFromUrl into readFromData, where readable alone
 * decides the outcome.
 */
#pragma once

#include "model/RZPDFShellDocument.h"
#include "platform/Document.h"
#include "platform/DocumentReader.h"

// A document that records what the application shell asks of it.
class FakePDFDocument : public platform::Document, public RZPDFShellDocument, public platform::DocumentReader {
public:
    FakePDFDocument() { setReader(this); }

    bool portfolio = false;
    bool readable = true;
    bool blankPageFails = false;
    int pages = 0;
    QRectF pageRect;
    // -1 means that no page has been set up yet.
    int pageRotation = -1;
    int blankInfoCount = 0;
    int portfolioPageCount = 0;
    bool suppressPages = false;
    QRectF defaultSize{0, 0, 595, 842};
    int defaultRotation = 90;

    bool isPortfolio() const override { return portfolio; }
    int pageCount() const override { return pages; }
    QRectF defaultPageSizeForCreation() const override { return defaultSize; }
    int defaultPageRotationWhenNone() const override { return defaultRotation; }
    void setBlankPage(const QRectF &rect, int rotation) override
    {
        // The method returns nothing, so a caller can notice the failure just by pageCount, which
        // stays as it was.
        if (blankPageFails)
            return;
        pages = 1;
        pageRect = rect;
        pageRotation = rotation;
    }
    void setPortfolioFirstPage(int rotation) override
    {
        portfolio = true;
        pages = 1;
        pageRotation = rotation;
        ++portfolioPageCount;
    }
    void blankDocumentInfo() override { ++blankInfoCount; }
    void setSuppressShowingPagesInWindowTitle(bool suppress) override { suppressPages = suppress; }

    bool readFromUrl(const QUrl &url, const QString &type, platform::Error *error) override
    {
        // When the file can't be read, readFromData is not called and error is left as readFile
        // set it.
        const std::optional<QByteArray> data = readFile(url, error);
        return data && readFromData(*data, type, error);
    }
    bool readFromData(const QByteArray &, const QString &, platform::Error *error) override
    {
        if (!readable)
            platform::Error::assign(error, platform::Error(platform::Error::CocoaDomain,
                                                           platform::Error::FileReadCorruptFile,
                                                           QStringLiteral("unreadable")));
        return readable;
    }
};
