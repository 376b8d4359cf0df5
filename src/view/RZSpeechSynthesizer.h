#pragma once

#include <QString>

#include <functional>
#include <memory>

// Reads text aloud in the desktop's speech service with its default voice,
// rate and language. One per document view, made on first use. Main thread.
class RZSpeechSynthesizer {
public:
    virtual ~RZSpeechSynthesizer();
    virtual void startSpeakingString(const QString &text) = 0;
    virtual void stopSpeaking() = 0;
    virtual bool isSpeaking() const = 0;

    // Speech dispatcher through Qt's text-to-speech module; one that says
    // nothing when the service cannot be reached.
    static std::unique_ptr<RZSpeechSynthesizer> make();
    // What make() answers instead (tests); empty restores the service.
    using Maker = std::function<std::unique_ptr<RZSpeechSynthesizer>()>;
    static void setMaker(Maker maker);
};
