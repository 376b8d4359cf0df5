/*
 * Gives the reader interface's virtual destructor one home outside the header.
 */
#include "platform/DocumentReader.h"

namespace platform {

DocumentReader::~DocumentReader() = default;

} // namespace platform
