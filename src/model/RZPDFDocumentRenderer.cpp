#include "model/RZPDFDocumentRenderer.h"

#include "model/RZPDFEngineDocumentRenderer.h"

namespace {
std::unique_ptr<RZPDFDocumentRenderer> &installed()
{
    static std::unique_ptr<RZPDFDocumentRenderer> renderer;
    return renderer;
}
} // namespace

RZPDFDocumentRenderer &RZPDFDocumentRenderer::shared()
{
    if (!installed())
        installed() = std::make_unique<RZPDFEngineDocumentRenderer>();
    return *installed();
}

void RZPDFDocumentRenderer::setShared(std::unique_ptr<RZPDFDocumentRenderer> renderer)
{
    installed() = std::move(renderer);
}
