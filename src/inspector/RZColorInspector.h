#pragma once

#include <QColor>

#include <functional>

class RZColorPickerViewController;

// What a colour button offers the colour popover: its current colours
// (invalid: none), which of them the popover shows, and the callback a
// swatch click reports to.
class RZColorInspector {
public:
    virtual ~RZColorInspector() = default;
    virtual QColor fillColor() const = 0;
    virtual QColor strokeColor() const = 0;
    virtual QColor backgroundColor() const = 0;
    virtual QColor textColor() const = 0;
    virtual bool isStrokeColorHidden() const = 0;
    virtual bool isFillColorHidden() const = 0;
    virtual bool isTextColorBordered() const = 0;
    virtual bool isTextColorHidden() const = 0;
    virtual bool isOpacityHidden() const = 0;
    // Called after a click with the picker that took it.
    virtual void pickerChose(RZColorPickerViewController &picker) = 0;
};
