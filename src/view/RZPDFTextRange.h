#pragma once

// A flowing text selection of the document view: from (page, character) to
// (page, character), the end inclusive; -1 where there is none.
struct RZPDFTextRange {
    int startPage = -1;
    int startChar = -1;
    int endPage = -1;
    int endChar = -1;

    // Either end is set.
    bool isSet() const { return startPage >= 0 || endPage >= 0; }
    bool operator==(const RZPDFTextRange &) const = default;
};
