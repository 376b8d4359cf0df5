#pragma once

#include <QtGlobal>

// A boxed integer that stands as the sender of actions that read a tag, such
// as the font size changes (3 makes the text larger, 4 smaller).
class RZTagThing {
public:
    enum : qint64 { SizeUpFontTag = 3, SizeDownFontTag = 4 };

    explicit RZTagThing(qint64 tag = 0) : m_tag(tag) {}
    static RZTagThing tagThingWithTag(qint64 tag) { return RZTagThing(tag); }

    qint64 tag() const { return m_tag; }

private:
    qint64 m_tag;
};
