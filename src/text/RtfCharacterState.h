#pragma once

namespace ledrin {

// The character attributes an RTF run carries, as table indices: the font
// (into the font table, -1 for the default font), the size in half points,
// the styles, and the text and background colours (into the colour table,
// 0 for the default).
struct RtfCharacterState {
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int foreground = 0;
    int background = 0;
    bool operator==(const RtfCharacterState &) const = default;
};

} // namespace ledrin
