#pragma once

#include "widgets/RZBandedStyle.h"

// The platform's style, with its standard icons read only when first drawn
// and its long pieces drawn in tiles on the painting thread.
// The style's icons are image files, and reading the first of them loads
// every image format plugin; Qt's menu bar and tool bars each ask for an
// icon for their overflow button as they are made, most often never shown.
class RZApplicationStyle : public RZBandedStyle {
public:
    RZApplicationStyle();
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
