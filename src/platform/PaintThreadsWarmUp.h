#pragma once

namespace platform {

// Qt's raster painting spreads large blends over threads of its own, which
// it starts the first time it needs them: in the first frame of the first
// window, on the main thread. Called early at launch on a thread of the
// caller's own (not a pooled one: Qt paints on those without spreading),
// this blends over a small image tall enough to be spread, so those
// threads exist (and idle) by the time the first frame is drawn.
void warmUpPaintThreads();

} // namespace platform
