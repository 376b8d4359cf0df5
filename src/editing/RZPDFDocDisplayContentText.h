#pragma once

#include "kwpdf/KWPDFContentItem.h"
#include "model/RZPDFPage.h"
#include "platform/Responder.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class RZPDFDocDisplay;
struct KWPDFPageContentState;

// Correcting, replacing and redacting the text the page's own content draws
// (not the application's text objects). Correcting takes the lines holding
// the selection out of the content and puts a text object with their text
// in their place, the selected part selected for typing; replacing does the
// same with new text for the selected part; redacting takes the selected
// glyphs out of the content (every copy the page draws: plain, invisible,
// inside forms), paints the pixels of the page's pictures under them, and
// covers the place with a black box (or leaves it white). Each change is one
// content change record, applied by clearContent and reversed by
// restoreContent, which register each other on the document's undo manager.
// The commands "correctText:", "redactBlock:" and "redactErase:".
// Reached as RZPDFDocDisplayContentText::of(view); main thread only.
class RZPDFDocDisplayContentText : public QObject, public platform::Responder {
    Q_OBJECT
public:
    enum Operation { Correct = 1, Replace = 2, BlackBox = 3, WhiteBox = 4 };
    struct Range {
        int location = -1; // -1: not found
        int length = 0;
    };
    // One change of a page's content text, kept by the undo manager for as
    // long as it keeps the step.
    struct Record {
        int operationType = 0;
        RZPDFPagePtr page;                              // the page the change belongs to
        std::vector<KWPDFContentItem> content;          // the splices, as computed
        RZPDFImprintList imprints;                      // new text objects, or the boxes
        QList<QRectF> boxes;                            // the covered places (objects' page space)
        Range correctRange;                             // selected characters of the page text
        Range selectRange;                              // to select in the first text object
        QString replacement;
        // The page's content before the change and after it: restoring the
        // first undoes it byte for byte, the second redoes it.
        std::shared_ptr<KWPDFPageContentState> original, changed;
        // Pictures under the change: application picture objects keep their
        // former data here (the page's own pictures are content).
        RZPDFImprintList scanImage;
        std::vector<QByteArray> scanImageData;
        std::vector<int> scanImageIndex;
    };
    using RecordPtr = std::shared_ptr<Record>;

    static RZPDFDocDisplayContentText &of(RZPDFDocDisplay &view);

    // The operation on the character selection of the editing page. False
    // (nothing changed) without a selection, a permission or lines there.
    bool correctText(int operation, const QString &replacement = {});
    // Whether the document lets its content text change; if not, says so.
    bool allowed();
    // Black (3) or white (4) box over the view's selection rectangle. False,
    // with the user told so, when it covers nothing that can be removed.
    bool correctTextRectangle(int operation);
    // Applies a record and registers restoreContent; false (nothing
    // changed, nothing registered) when the content could not be changed.
    bool clearContent(const RecordPtr &record);
    void restoreContent(const RecordPtr &record);
    // The record of the last change made (for the search and tests).
    RecordPtr lastRecord() const { return m_last; }

    void correctTextCommand(QAction *sender);
    void redactBlock(QAction *sender);
    void redactErase(QAction *sender);
    bool canCorrectText() const;
    bool canRedact() const;

private:
    explicit RZPDFDocDisplayContentText(RZPDFDocDisplay &view);
    // The picture objects under the boxes, each once, and their places.
    void gatherScanImages(Record &record) const;
    RZPDFImprintPtr boxObject(const QRectF &rect, int operation, RZPDFPage *page) const;
    void paintScanImages(const Record &record) const;
    void registerInverse(const RecordPtr &record, bool restore);
    void tellNothingToRedact() const;

    RZPDFDocDisplay &m_view;
    RecordPtr m_last;
};
