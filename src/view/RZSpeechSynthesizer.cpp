#include "view/RZSpeechSynthesizer.h"

#include "foundation/KWLogging.h"

#include <QTextToSpeech>

namespace {

RZSpeechSynthesizer::Maker &maker()
{
    static RZSpeechSynthesizer::Maker instance;
    return instance;
}

// Chosen by name: the flite engine crashes in this Qt version, and the
// speech dispatcher is what desktops run.
class DispatcherSynthesizer : public RZSpeechSynthesizer {
public:
    DispatcherSynthesizer() : m_speech(QStringLiteral("speechd"))
    {
        if (m_speech.state() == QTextToSpeech::Error)
            KWLog(QStringLiteral("The speech service could not be reached; nothing will be read aloud."));
    }
    void startSpeakingString(const QString &text) override
    {
        if (m_speech.state() != QTextToSpeech::Error)
            m_speech.say(text);
    }
    void stopSpeaking() override { m_speech.stop(); }
    bool isSpeaking() const override { return m_speech.state() == QTextToSpeech::Speaking; }

private:
    QTextToSpeech m_speech;
};

} // namespace

RZSpeechSynthesizer::~RZSpeechSynthesizer() = default;

std::unique_ptr<RZSpeechSynthesizer> RZSpeechSynthesizer::make()
{
    if (maker())
        return maker()();
    return std::make_unique<DispatcherSynthesizer>();
}

void RZSpeechSynthesizer::setMaker(Maker m)
{
    maker() = std::move(m);
}
