#pragma once

#include "view/RZSpeechSynthesizer.h"

#include <QTextToSpeech>

// Reading aloud through the speech dispatcher with Qt's text-to-speech
// module. Chosen by name: the flite engine crashes in this Qt version, and
// the speech dispatcher is what desktops run.
class RZQtSpeechSynthesizer : public RZSpeechSynthesizer {
public:
    RZQtSpeechSynthesizer();
    // Whether the speech service answered; without it nothing is said.
    bool isReachable() const;
    void startSpeakingString(const QString &text) override;
    void stopSpeaking() override;
    bool isSpeaking() const override;

private:
    QTextToSpeech m_speech;
};
