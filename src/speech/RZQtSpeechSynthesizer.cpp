#include "speech/RZQtSpeechSynthesizer.h"

RZQtSpeechSynthesizer::RZQtSpeechSynthesizer() : m_speech(QStringLiteral("speechd")) {}

bool RZQtSpeechSynthesizer::isReachable() const
{
    return m_speech.state() != QTextToSpeech::Error;
}

void RZQtSpeechSynthesizer::startSpeakingString(const QString &text)
{
    if (isReachable())
        m_speech.say(text);
}

void RZQtSpeechSynthesizer::stopSpeaking()
{
    m_speech.stop();
}

bool RZQtSpeechSynthesizer::isSpeaking() const
{
    return m_speech.state() == QTextToSpeech::Speaking;
}

// What the document view calls once it loaded this library; `reachable`
// tells whether the speech service answered.
extern "C" Q_DECL_EXPORT RZSpeechSynthesizer *ledrin_speech_synthesizer(bool *reachable)
{
    auto *speech = new RZQtSpeechSynthesizer;
    *reachable = speech->isReachable();
    return speech;
}
