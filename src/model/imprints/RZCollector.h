#pragma once

#include <QPointF>
#include <QRectF>

#include <memory>
#include <variant>
#include <vector>

class RZPDFImprint;

// The bag the document view hands page objects for a hit test: the point or
// rectangle tested, the view's zoom and the layer the test applies to; the
// objects that are hit add themselves.
class RZCollector {
public:
    using Argument = std::variant<std::monostate, QPointF, QRectF>;

    RZCollector(const Argument &arg, float zoomFactor, int layer)
        : m_arg(arg), m_zoomFactor(zoomFactor), m_layer(layer)
    {
    }

    const Argument &arg() const { return m_arg; }
    // The argument as a rectangle: a point is one of size 0, no argument the
    // zero rectangle.
    QRectF argRect() const
    {
        if (const QPointF *p = std::get_if<QPointF>(&m_arg))
            return QRectF(*p, QSizeF(0, 0));
        if (const QRectF *r = std::get_if<QRectF>(&m_arg))
            return *r;
        return QRectF(0, 0, 0, 0);
    }
    float zoomFactor() const { return m_zoomFactor; }
    int layer() const { return m_layer; }

    void addObject(const std::shared_ptr<RZPDFImprint> &object) { m_objects.push_back(object); }
    const std::vector<std::shared_ptr<RZPDFImprint>> &objects() const { return m_objects; }

private:
    Argument m_arg;
    float m_zoomFactor = 1;
    int m_layer = 0;
    std::vector<std::shared_ptr<RZPDFImprint>> m_objects;
};
