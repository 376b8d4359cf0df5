/*
 * Counts content edits down to the one chosen to fail; the counter is atomic, so concurrent edits
 * take separate counts.
 */
#include "kwpdf/KWPDFContentEditFault.h"

#include <atomic>

namespace {
std::atomic<int> editsUntilFailure{0};
} // namespace

void KWPDFContentEditFault::failEdit(int nth)
{
    editsUntilFailure = nth > 0 ? nth : 0;
}

bool KWPDFContentEditFault::editFails()
{
    int left = editsUntilFailure.load();
    while (left > 0 && !editsUntilFailure.compare_exchange_weak(left, left - 1)) {
    }
    // After failEdit(2) the first edit sees 2 and passes, the second sees 1 and fails, and later
    // ones see 0.
    return left == 1;
}
