#pragma once

#include <QFont>
#include <QString>

// What a text field allows while it is filled in, and the automatic font
// size of fields that fit their text: sizes move in quarter points, measured
// with Qt's text layout.
namespace RZFormTextFitting {

constexpr double step = 0.25;
// Shrinking stops at the first size not above this.
constexpr double smallestSize = 5.5;

struct Field {
    int maxLength = 0;        // 0: no limit
    bool multiline = false;
    bool scroll = true;       // scrolling fields take any amount of text
    bool sizeToFit = false;
    double width = 0;         // the editor's bounds, points
    double height = 0;
    double defaultFontSize = 12; // growing never goes beyond it
    bool fixedSize() const { return !scroll && !sizeToFit; }
};

// Whether `text` in `font` fits a box: fewer than two characters always
// do; several lines fit by height, one line by its right edge (1 point of
// slack).
bool measureWillFit(const QString &text, const QFont &font, double width, double height, bool multiline);
// The size `text` shrinks to from `font`'s size: the first that fits, or
// the first of the quarter-point sequence not above 5.5 (taken unmeasured).
double shrinkToFit(const QString &text, const QFont &font, double width, double height, bool multiline);
// The size `text` grows to from `font`'s size while there is room, at most
// `defaultSize`; two steps back from the first size without room, or
// shrinking when that falls below the start.
double expandToFit(const QString &text, const QFont &font, double width, double height, bool multiline,
                   double defaultSize);

// The edit gate: every change (typed, pasted, dropped, composed) is asked
// here before it is made.
struct Verdict {
    bool allowed = true;
    bool beep = false;
    double fontSize = 0;      // size-to-fit fields: the fitted size (0: unchanged)
};
Verdict proposeChange(const QString &text, int from, int length, const QString &replacement, const Field &field,
                      const QFont &font);

} // namespace RZFormTextFitting
