#pragma once

// A run of characters: where it starts and how many it holds. Text indices
// are character positions of a QTextDocument (a paragraph break counts as one
// character), which the text system also uses as glyph indices.
struct RZTextRange {
    int location = 0;
    int length = 0;

    constexpr int end() const { return location + length; }
    constexpr bool contains(int index) const { return index >= location && index < end(); }
    constexpr bool operator==(const RZTextRange &) const = default;
};
