#pragma once

// The sounds that end a recognition: the one the user chose for a finished
// run and for a failed one. Nothing plays until the sound preferences
// provide them.
inline void KWPlayOCRCompletedSound() {}
inline void KWPlayOCRFailedSound() {}
