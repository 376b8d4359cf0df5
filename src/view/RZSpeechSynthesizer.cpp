#include "view/RZSpeechSynthesizer.h"

#include "foundation/KWLogging.h"
#include "foundation/KWModuleLoader.h"

namespace {

RZSpeechSynthesizer::Maker &maker()
{
    // A function-local static is built on first use, so it is ready however early setMaker() is
    // called.
    static RZSpeechSynthesizer::Maker instance;
    return instance;
}

// Without the speech library: nothing is read aloud.
class SilentSynthesizer : public RZSpeechSynthesizer {
public:
    void startSpeakingString(const QString &) override {}
    void stopSpeaking() override {}
    bool isSpeaking() const override { return false; }
};

} // namespace

std::unique_ptr<RZSpeechSynthesizer> RZSpeechSynthesizer::make()
{
    if (maker())
        return maker()();
    // Qt's text-to-speech module is loaded with the speech library, on first use.
    if (auto make = KWModuleLoader::function<RZSpeechSynthesizer *(bool *reachable)>(
            QStringLiteral("speech"), "ledrin_speech_synthesizer", QStringLiteral("Speech"))) {
        bool reachable = false;
        // Ownership of the raw pointer is taken at once. An unreachable service is only logged,
        // and the library's object is still returned.
        std::unique_ptr<RZSpeechSynthesizer> speech(make(&reachable));
        if (!reachable)
            KWLog(QStringLiteral("The speech service could not be reached; nothing will be read aloud."));
        return speech;
    }
    // Callers get a working object here rather than null when the library has no such function to
    // give.
    return std::make_unique<SilentSynthesizer>();
}

void RZSpeechSynthesizer::setMaker(Maker m)
{
    maker() = std::move(m);
}
