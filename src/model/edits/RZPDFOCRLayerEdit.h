#pragma once

#include "kwpdf/KWPDFOCRLayer.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditStep.h"

#include <QTransform>

#include <memory>
#include <vector>

class RZPDFDocument;
struct KWPDFPageContentState;

// Putting a page's recognised text on it as an invisible layer, and taking
// the layer off again. Each is one step on the document's undo manager
// (layer removal only when asked to be undoable) that puts the page's
// content back byte for byte. Views learn of it through
// RZPDFEditPageTextChangedNotification. Form fields a recognition found go
// on the page the same way, one step. Main thread only.
class RZPDFOCRLayerEdit {
public:
    struct Record {
        RZPDFPagePtr page;
        // The page's content before the change and after it.
        std::shared_ptr<KWPDFPageContentState> original, changed;
    };
    using RecordPtr = std::shared_ptr<Record>;

    explicit RZPDFOCRLayerEdit(RZPDFDocument &document) : m_document(document) {}

    // A recognition run: while it lives, what it puts on its pages (layers,
    // form fields) is one step of Undo.
    class Run : public RZPDFEditStep {
    public:
        explicit Run(RZPDFDocument *document);
    };

    // `lines` are placed in the frame `linesToShown` takes onto the page as
    // shown (points, y up from its bottom left), and run along that
    // frame's x; the page's picture turns by `deskewDegrees`
    // counter-clockwise as shown. A layer the page has is replaced. The
    // step is named Recognize Text. Null when nothing changed.
    RecordPtr applyLayer(const RZPDFPagePtr &page, const std::vector<KWPDFOCRLine> &lines, double deskewDegrees,
                         const QTransform &linesToShown = QTransform());
    // The form fields recognised on `page` put on it, one step named Create
    // Form Fields.
    void addFormFields(const RZPDFPagePtr &page, const RZPDFImprintList &fields);
    // Null when the page has no layer or it could not be taken off.
    RecordPtr removeLayer(const RZPDFPagePtr &page, bool undoable);

    static bool hasLayer(const RZPDFPagePtr &page);

private:
    template <class Change>
    RecordPtr change(const RZPDFPagePtr &page, bool undoable, const Change &edit);
    // Shows the change (`applied`) or its undoing; `restoring` puts the
    // content of that state back first.
    void put(const RecordPtr &record, bool applied, bool restoring);
    void registerInverse(const RecordPtr &record, bool applied);

    RZPDFDocument &m_document;
};
