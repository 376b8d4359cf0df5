#pragma once

#include <QByteArray>
#include <QRectF>

#include <memory>
#include <vector>

class KWPDFPage;
class RZCanvas;
class RZPDFImprint;
class RZPDFPage;

// Draws pages (with or without their page objects) or a list of page
// objects, so that its PDF or print output holds them. Callers give one page
// at a time; a list of objects makes one print page.
class RZPDFRenderer {
public:
    explicit RZPDFRenderer(const QRectF &frame);

    QRectF frame() const { return m_frame; }
    void setPages(const std::vector<std::shared_ptr<RZPDFPage>> &pages);
    void setImprints(const std::vector<std::shared_ptr<RZPDFImprint>> &imprints);
    void setDrawImprints(bool on) { m_noImprints = !on; }
    void setCropToBounds(bool on) { m_cropToBounds = on; }
    bool isImprints() const { return m_isImprints; }

    // The print pages, from 1: one for page objects, one per page.
    bool knowsPageRange(int *location, int *length) const;
    // The bounds of item n − 1 for print page n (the zero rectangle when
    // there is none).
    QRectF rectForPage(int n) const;
    // Page objects draw themselves in list order; of pages, the first draws.
    void drawRect(RZCanvas &canvas, const QRectF &rect);
    QByteArray dataWithPDFInsideRect(const QRectF &rect);

    // An engine page in page space (its crop box at the origin, turned as
    // shown) and, over it, the objects (each by its print and screen rules).
    static void drawPage(RZCanvas &canvas, const std::shared_ptr<KWPDFPage> &page,
                         const std::vector<std::shared_ptr<RZPDFImprint>> &imprints, bool withAnnotations = false);

private:
    QRectF m_frame;
    std::vector<std::shared_ptr<RZPDFPage>> m_pages;
    std::vector<std::shared_ptr<RZPDFImprint>> m_imprints;
    bool m_isImprints = false;
    bool m_noImprints = false;
    bool m_cropToBounds = false;
};
