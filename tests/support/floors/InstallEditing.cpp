// Linked into the test programs that see the editing tools (tests/CMakeLists.txt).
#include "editing/RZPDFDocDisplayEditing.h"

namespace ledrintest {

void installUpperFloors()
{
    RZPDFDocDisplayEditing::install();
}

} // namespace ledrintest
