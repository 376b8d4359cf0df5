#pragma once

namespace ledrin {

// How redacted text is covered: by a black box, or by nothing (the place is
// left white). The numbers are the ones scripts and the find panel pass.
enum class RedactStyle { BlackBox = 3, WhiteBox = 4 };

} // namespace ledrin
