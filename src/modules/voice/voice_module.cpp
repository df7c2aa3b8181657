// The voice module: pocketsphinx and the audio capture, loaded when voice input is first used.
#include "pocketsphinx_speech_recognizer.h"

extern "C" Q_DECL_EXPORT SpeechRecognizer *quillmate_create_speech_recognizer(QObject *parent)
{
    return new PocketsphinxSpeechRecognizer(parent);
}
