/*
 * Makes scribble objects and smooths one by merging its paths, running the smoother over the
 * result and keeping that as its single path.
 */
#include "model/imprints/RZPDFScribbleImprint.h"

#include "geometry/RZPathSmoothing.h"

RZPDFImprintPtr RZPDFScribbleImprint::imprintWith(const EngineImprint &engine, RZPDFPage *page)
{
    return make<RZPDFScribbleImprint>(engine, page);
}

RZPDFImprintPtr RZPDFScribbleImprint::newInstance() const
{
    return std::make_shared<RZPDFScribbleImprint>();
}

void RZPDFScribbleImprint::smoothPath()
{
    setBezierPath(rzpath::smoothPath(bezierPath()));
}
