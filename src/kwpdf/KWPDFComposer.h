#pragma once

#include "kwpdf/KWPDFError.h"

#include <QByteArray>
#include <QPainterPath>
#include <QSizeF>
#include <QTransform>

#include <memory>
#include <vector>

class KWPDFDocument;

// Builds a one-page PDF out of pages of other PDFs, each placed as a Form
// XObject with its own matrix, opacity, blend mode and clip, in the order
// they were added. Existing PDF thus stays vector (text stays text) when it
// goes into new PDF: nothing is rasterised.
//
// Matrices map a source page's own user space (PDF space, y up) into the
// result page's space (PDF space, media box (0, 0, width, height)); a source
// page shows what lies inside its crop box. One composer is used by one
// thread; it keeps its sources alive until it is destroyed.
class KWPDFComposer
{
public:
    enum class Blend { Normal, Multiply, Darken };
    struct Placement {
        QTransform matrix;
        double alpha = 1;
        Blend blend = Blend::Normal;
        QPainterPath clip;        // result page space; empty: no clip
    };

    explicit KWPDFComposer(const QSizeF &pageSize);
    ~KWPDFComposer();
    KWPDFComposer(const KWPDFComposer &) = delete;
    KWPDFComposer &operator=(const KWPDFComposer &) = delete;

    QSizeF pageSize() const { return m_pageSize; }
    // Page `index` of an engine document.
    void addPage(const std::shared_ptr<KWPDFDocument> &source, int index, const Placement &placement);
    // Page `index` of PDF data (read once however many of its pages are
    // added). With skipBlank a page whose content paints nothing is left out.
    void addPageOfData(const QByteArray &pdf, int index, const Placement &placement, bool skipBlank = false);
    int layerCount() const { return int(m_layers.size()); }

    // The composed PDF; empty with *error set when it cannot be made. A
    // source that cannot be read (a locked document, a bad index) is left out.
    QByteArray pdfData(KWPDFError *error = nullptr) const;

    // A path as PDF path operators ("m", "l", "c", "h").
    static QByteArray pathOperators(const QPainterPath &path);

private:
    struct Layer {
        std::shared_ptr<KWPDFDocument> document;
        QByteArray data;
        int index = 0;
        bool skipBlank = false;
        Placement placement;
    };
    QSizeF m_pageSize;
    std::vector<Layer> m_layers;
};
