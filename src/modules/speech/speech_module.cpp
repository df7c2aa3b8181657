// The speech module: reading aloud through QtTextToSpeech, loaded at the first reading.
#include "qt_text_to_speech.h"

extern "C" Q_DECL_EXPORT TextToSpeech *quillmate_create_text_to_speech(QObject *parent)
{
    return new QtTextToSpeech(parent);
}
