#pragma once

#include <Qt>

// Paragraph alignment with the stored numbering of page texts. Left and
// right are absolute; natural follows the writing direction of the text.
enum class RZTextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

inline Qt::Alignment rzQtAlignment(RZTextAlignment alignment)
{
    switch (alignment) {
    case RZTextAlignment::Left: return Qt::AlignLeft | Qt::AlignAbsolute;
    case RZTextAlignment::Right: return Qt::AlignRight | Qt::AlignAbsolute;
    case RZTextAlignment::Center: return Qt::AlignHCenter;
    case RZTextAlignment::Justified: return Qt::AlignJustify;
    case RZTextAlignment::Natural: break;
    }
    return Qt::AlignLeft;
}

inline RZTextAlignment rzTextAlignment(Qt::Alignment alignment)
{
    const Qt::Alignment h = alignment & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignJustify)
        return RZTextAlignment::Justified;
    if (h & Qt::AlignHCenter)
        return RZTextAlignment::Center;
    if (h & Qt::AlignRight)
        return RZTextAlignment::Right;
    if ((h & Qt::AlignLeft) && (h & Qt::AlignAbsolute))
        return RZTextAlignment::Left;
    return RZTextAlignment::Natural;
}
