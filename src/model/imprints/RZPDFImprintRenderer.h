#pragma once

#include <QByteArray>

#include <memory>

class RZCanvas;
class RZPDFImprint;

// One page object as a one-page PDF of exactly its bounds.
class RZPDFImprintRenderer {
public:
    // The object as its `draw` draws it, on a page whose media box is its
    // bounds (empty data without an object).
    static QByteArray pdfDataForImprint(RZPDFImprint *imprint);

    explicit RZPDFImprintRenderer(const std::shared_ptr<RZPDFImprint> &imprint = nullptr) : m_imprint(imprint) {}
    std::shared_ptr<RZPDFImprint> imprint() const { return m_imprint; }
    void setImprint(const std::shared_ptr<RZPDFImprint> &imprint) { m_imprint = imprint; }
    void drawRect(RZCanvas &canvas);

private:
    std::shared_ptr<RZPDFImprint> m_imprint;
};
