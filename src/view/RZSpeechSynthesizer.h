#pragma once

#include <QString>

#include <functional>
#include <memory>

// Reads text aloud in the desktop's speech service with its default voice,
// rate and language. One per document view, made on first use. Main thread.
// No virtual is defined out of line, so the speech library implements it
// without linking the view.
class RZSpeechSynthesizer {
public:
    virtual ~RZSpeechSynthesizer() = default;
    virtual void startSpeakingString(const QString &text) = 0;
    virtual void stopSpeaking() = 0;
    virtual bool isSpeaking() const = 0;

    // Speech dispatcher through Qt's text-to-speech module (the speech
    // library, loaded now); one that says nothing when the service cannot be
    // reached or the library is missing.
    static std::unique_ptr<RZSpeechSynthesizer> make();
    // What make() answers instead (tests); empty restores the service.
    using Maker = std::function<std::unique_ptr<RZSpeechSynthesizer>()>;
    static void setMaker(Maker maker);
};
