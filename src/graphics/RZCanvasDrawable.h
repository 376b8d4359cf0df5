#pragma once

class RZCanvas;

// Something that draws itself on a canvas in its own page space: a page
// object, say, drawn under recognised text.
class RZCanvasDrawable {
public:
    virtual ~RZCanvasDrawable() = default;
    virtual void draw(RZCanvas &canvas) = 0;
};
