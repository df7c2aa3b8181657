<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AnswerAnnouncer</name>
    <message>
        <source>Quillmate sent a picture</source>
        <translation>Quillmate hat ein Bild gesendet</translation>
    </message>
    <message>
        <source>Quillmate: %1</source>
        <translation>Quillmate: %1</translation>
    </message>
</context>
<context>
    <name>AnswerVersionSwitcher</name>
    <message>
        <source>previous version</source>
        <translation>vorherige Version</translation>
    </message>
    <message>
        <source>Version %1 of %2</source>
        <translation>Version %1 von %2</translation>
    </message>
    <message>
        <source>next version</source>
        <translation>nächste Version</translation>
    </message>
</context>
<context>
    <name>ArticleFormSheet</name>
    <message>
        <source>Generate an Article</source>
        <translation>Artikel erstellen</translation>
    </message>
    <message>
        <source>Article Topic</source>
        <translation>Thema des Artikels</translation>
    </message>
    <message>
        <source>Focus Keywords</source>
        <translation>Schlüsselwörter</translation>
    </message>
    <message>
        <source>Tone</source>
        <translation>Tonfall</translation>
    </message>
    <message>
        <source>Hide Advanced Options</source>
        <translation>Erweiterte Optionen ausblenden</translation>
    </message>
    <message>
        <source>Show Advanced Options</source>
        <translation>Erweiterte Optionen einblenden</translation>
    </message>
    <message>
        <source>Target Audience</source>
        <translation>Zielgruppe</translation>
    </message>
    <message>
        <source>Writing Style</source>
        <translation>Schreibstil</translation>
    </message>
    <message>
        <source>Select AI Model</source>
        <translation>KI-Modell wählen</translation>
    </message>
    <message>
        <source>Generate Article</source>
        <translation>Artikel erstellen</translation>
    </message>
</context>
<context>
    <name>ArticleFormState</name>
    <message>
        <source>Topic and Keywords cannot be empty</source>
        <translation>Thema und Schlüsselwörter dürfen nicht leer sein</translation>
    </message>
</context>
<context>
    <name>ArticleGenerator</name>
    <message>
        <source>Error generating article: </source>
        <translation>Fehler beim Erstellen des Artikels: </translation>
    </message>
    <message>
        <source>Failed to generate article: </source>
        <translation>Artikel konnte nicht erstellt werden: </translation>
    </message>
</context>
<context>
    <name>AskCommand</name>
    <message>
        <source>the API key cannot be read from the keyring: %1</source>
        <translation>der API-Schlüssel kann nicht aus dem Schlüsselbund gelesen werden: %1</translation>
    </message>
    <message>
        <source>(Sign in once in the Quillmate window.)</source>
        <translation>(Melde dich einmal im Quillmate-Fenster an.)</translation>
    </message>
    <message>
        <source>no stored conversation has the id %1 (see --list-sessions)</source>
        <translation>keine gespeicherte Unterhaltung hat die ID %1 (siehe --list-sessions)</translation>
    </message>
    <message>
        <source>the conversation %1 cannot be read: %2</source>
        <translation>die Unterhaltung %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>This tool needs a form: open the conversation in the Quillmate window.</source>
        <translation>Dieses Werkzeug braucht ein Formular: Öffne die Unterhaltung im Quillmate-Fenster.</translation>
    </message>
    <message>
        <source>The model suggests asking this with --model %1: %2</source>
        <translation>Das Modell schlägt vor, dies mit --model %1 zu fragen: %2</translation>
    </message>
    <message>
        <source>--model: unknown model %1; one of: %2</source>
        <translation>--model: unbekanntes Modell %1; eines von: %2</translation>
    </message>
    <message>
        <source>standard input: %1</source>
        <translation>Standardeingabe: %1</translation>
    </message>
    <message>
        <source>--ask needs a question</source>
        <translation>--ask braucht eine Frage</translation>
    </message>
    <message>
        <source>another Quillmate is starting or writing; try again</source>
        <translation>ein anderes Quillmate startet gerade oder schreibt; versuch es noch einmal</translation>
    </message>
    <message>
        <source>an older Quillmate window is open, which cannot take questions: ask there, or close it first</source>
        <translation>ein älteres Quillmate-Fenster ist offen, das keine Fragen annehmen kann: Frag dort, oder schließ es zuerst</translation>
    </message>
    <message>
        <source>the conversation could not be saved: %1</source>
        <translation>die Unterhaltung konnte nicht gespeichert werden: %1</translation>
    </message>
</context>
<context>
    <name>AskPrinter</name>
    <message>
        <source>The answer holds a picture in a format Quillmate does not know; open the conversation in the window.</source>
        <translation>Die Antwort enthält ein Bild in einem Format, das Quillmate nicht kennt; öffne die Unterhaltung im Fenster.</translation>
    </message>
    <message>
        <source>The picture could not be saved in %1: %2</source>
        <translation>Das Bild konnte nicht in %1 gespeichert werden: %2</translation>
    </message>
</context>
<context>
    <name>AskServer</name>
    <message>
        <source>the Quillmate window is not signed in: sign in there first</source>
        <translation>das Quillmate-Fenster ist nicht angemeldet: Melde dich dort zuerst an</translation>
    </message>
    <message>
        <source>No API key found. Please log in again.</source>
        <translation>Kein API-Schlüssel gefunden. Bitte melde dich erneut an.</translation>
    </message>
    <message>
        <source>no stored conversation has the id %1 (see --list-sessions)</source>
        <translation>keine gespeicherte Unterhaltung hat die ID %1 (siehe --list-sessions)</translation>
    </message>
    <message>
        <source>the conversation %1 cannot be opened</source>
        <translation>die Unterhaltung %1 kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>--ask needs a question</source>
        <translation>--ask braucht eine Frage</translation>
    </message>
    <message>
        <source>the Quillmate window ended before the answer did</source>
        <translation>das Quillmate-Fenster wurde vor der Antwort beendet</translation>
    </message>
</context>
<context>
    <name>AuthSection</name>
    <message>
        <source>Continue with GitHub</source>
        <translation>Weiter mit GitHub</translation>
    </message>
    <message>
        <source>Continue with </source>
        <translation>Weiter mit </translation>
    </message>
</context>
<context>
    <name>BackupListModel</name>
    <message>
        <source>Daily copy</source>
        <translation>Tägliche Kopie</translation>
    </message>
    <message>
        <source>Before a conversation was cleared</source>
        <translation>Vor dem Leeren einer Unterhaltung</translation>
    </message>
    <message>
        <source>Before an import</source>
        <translation>Vor einem Import</translation>
    </message>
    <message>
        <source>Before a restore</source>
        <translation>Vor einer Wiederherstellung</translation>
    </message>
    <message>
        <source>Before a conversation was moved to the trash</source>
        <translation>Vor dem Verschieben einer Unterhaltung in den Papierkorb</translation>
    </message>
    <message>
        <source>Before a conversation was deleted for good</source>
        <translation>Vor dem endgültigen Löschen einer Unterhaltung</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Sicherung</translation>
    </message>
</context>
<context>
    <name>Backups</name>
    <message>
        <source>The backups folder %1 cannot be made.</source>
        <translation>Der Sicherungsordner %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>A backup of the saved conversations could not be written in %1.</source>
        <translation>Eine Sicherung der gespeicherten Unterhaltungen konnte nicht in %1 geschrieben werden.</translation>
    </message>
    <message>
        <source>The backup %1 cannot be read: %2</source>
        <translation>Die Sicherung %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The backup %1 is not a saved-data file of Quillmate.</source>
        <translation>Die Sicherung %1 ist keine Datendatei von Quillmate.</translation>
    </message>
    <message>
        <source>The restored conversations could not be saved: %1</source>
        <translation>Die wiederhergestellten Unterhaltungen konnten nicht gespeichert werden: %1</translation>
    </message>
</context>
<context>
    <name>ChatCatalogues</name>
    <message>
        <source>Chatbot</source>
        <translation>Chatbot</translation>
    </message>
    <message>
        <source>AI Article</source>
        <translation>KI-Artikel</translation>
    </message>
    <message>
        <source>AI Quiz</source>
        <translation>KI-Quiz</translation>
    </message>
    <message>
        <source>AI Image</source>
        <translation>KI-Bild</translation>
    </message>
</context>
<context>
    <name>ChatHeader</name>
    <message>
        <source>Menu</source>
        <translation>Menü</translation>
    </message>
    <message>
        <source>Search all chats</source>
        <translation>Alle Chats durchsuchen</translation>
    </message>
    <message>
        <source>Settings and shortcuts</source>
        <translation>Einstellungen und Tastenkürzel</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Conversations menu</source>
        <translation>Menü der Unterhaltungen</translation>
    </message>
    <message>
        <source>Chat mode</source>
        <translation>Chat-Modus</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
</context>
<context>
    <name>ChatScreen</name>
    <message>
        <source>Start New Chat?</source>
        <translation>Neuen Chat beginnen?</translation>
    </message>
    <message>
        <source>Are you sure you want to start a new chat? This will clear the current chat.</source>
        <translation>Möchtest du wirklich einen neuen Chat beginnen? Der aktuelle Chat wird dabei geleert.</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Clear Current Chat?</source>
        <translation>Aktuellen Chat leeren?</translation>
    </message>
    <message>
        <source>Are you sure you want to clear current chat? This action cannot be undone.</source>
        <translation>Möchtest du den aktuellen Chat wirklich leeren? Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Sign in again</source>
        <translation>Erneut anmelden</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Open settings</source>
        <translation>Einstellungen öffnen</translation>
    </message>
</context>
<context>
    <name>ChatScreenState</name>
    <message>
        <source>The service did not accept your sign-in. Please sign in again.</source>
        <translation>Der Dienst hat deine Anmeldung nicht akzeptiert. Bitte melde dich erneut an.</translation>
    </message>
    <message>
        <source>Sending failed: </source>
        <translation>Senden fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Could not start a new chat: </source>
        <translation>Neuer Chat konnte nicht begonnen werden: </translation>
    </message>
    <message>
        <source>Could not open the chat: </source>
        <translation>Chat konnte nicht geöffnet werden: </translation>
    </message>
    <message>
        <source>Could not clear the chat: </source>
        <translation>Chat konnte nicht geleert werden: </translation>
    </message>
    <message>
        <source>Logout failed: </source>
        <translation>Abmelden fehlgeschlagen: </translation>
    </message>
    <message>
        <source>The disk is full: your conversations cannot be saved in %1. Free some space; Quillmate keeps trying.</source>
        <translation>Der Datenträger ist voll: Deine Unterhaltungen können nicht in %1 gespeichert werden. Schaffe etwas Platz; Quillmate versucht es weiter.</translation>
    </message>
    <message>
        <source>The folder cannot be written: your conversations cannot be saved in %1. Quillmate keeps trying.</source>
        <translation>In den Ordner kann nicht geschrieben werden: Deine Unterhaltungen können nicht in %1 gespeichert werden. Quillmate versucht es weiter.</translation>
    </message>
    <message>
        <source>Your conversations cannot be saved in %1 right now. Quillmate keeps trying.</source>
        <translation>Deine Unterhaltungen können gerade nicht in %1 gespeichert werden. Quillmate versucht es weiter.</translation>
    </message>
    <message>
        <source>Your conversations cannot be saved in %1 (%2). Quillmate keeps trying.</source>
        <translation>Deine Unterhaltungen können nicht in %1 gespeichert werden (%2). Quillmate versucht es weiter.</translation>
    </message>
    <message>
        <source>Your conversations are saved again.</source>
        <translation>Deine Unterhaltungen werden wieder gespeichert.</translation>
    </message>
    <message>
        <source>Your conversations are still being opened: send again in a moment.</source>
        <translation>Ihre Unterhaltungen werden noch geöffnet: Senden Sie gleich noch einmal.</translation>
    </message>
</context>
<context>
    <name>CommandLineRunner</name>
    <message>
        <source>(unreadable)</source>
        <translation>(unlesbar)</translation>
    </message>
    <message>
        <source>no stored conversation has the id %1 (see --list-sessions)</source>
        <translation>keine gespeicherte Unterhaltung hat die ID %1 (siehe --list-sessions)</translation>
    </message>
    <message>
        <source>this conversation holds pictures, which Markdown keeps as files beside the text: give a file with --output</source>
        <translation>diese Unterhaltung enthält Bilder, die Markdown als Dateien neben dem Text ablegt: gib mit --output eine Datei an</translation>
    </message>
    <message numerus="yes">
        <source>Exported %n conversation(s) to %1
</source>
        <translation>
            <numerusform>%Ln Unterhaltung nach %1 exportiert
</numerusform>
            <numerusform>%Ln Unterhaltungen nach %1 exportiert
</numerusform>
        </translation>
    </message>
    <message>
        <source>another Quillmate is starting or importing; try again</source>
        <translation>ein anderes Quillmate startet gerade oder importiert; versuche es noch einmal</translation>
    </message>
    <message>
        <source>Handed %1 to the open Quillmate window, which imports it and shows the result.
</source>
        <translation>%1 an das offene Quillmate-Fenster übergeben, das die Datei importiert und das Ergebnis zeigt.
</translation>
    </message>
    <message>
        <source>the imported conversations could not be saved: %1</source>
        <translation>die importierten Unterhaltungen konnten nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Imported %1 conversation(s), %2 of them as copies under new ids.
</source>
        <translation>%1 Unterhaltung(en) importiert, davon %2 als Kopien unter neuen IDs.
</translation>
    </message>
    <message>
        <source>the saved conversations in %1 cannot be read</source>
        <translation>die gespeicherten Unterhaltungen in %1 können nicht gelesen werden</translation>
    </message>
</context>
<context>
    <name>Composer</name>
    <message>
        <source>Remove Attachment</source>
        <translation>Anhang entfernen</translation>
    </message>
    <message>
        <source>Pasted text %1, %2 KB</source>
        <translation>Eingefügter Text %1, %2 KB</translation>
    </message>
    <message>
        <source>Unfold pasted text %1 into the field</source>
        <translation>Eingefügten Text %1 im Feld aufklappen</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Aufklappen</translation>
    </message>
    <message>
        <source>Remove pasted text %1</source>
        <translation>Eingefügten Text %1 entfernen</translation>
    </message>
    <message>
        <source>Remove Pasted Text</source>
        <translation>Eingefügten Text entfernen</translation>
    </message>
    <message>
        <source>Message Quillmate...</source>
        <translation>Nachricht an Quillmate …</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>Start New Chat</source>
        <translation>Neuen Chat beginnen</translation>
    </message>
    <message>
        <source>Attach File</source>
        <translation>Datei anhängen</translation>
    </message>
    <message>
        <source>Configure Prompt</source>
        <translation>Prompt einrichten</translation>
    </message>
    <message>
        <source>Quick Prompts</source>
        <translation>Schnell-Prompts</translation>
    </message>
    <message>
        <source>Voice Input</source>
        <translation>Spracheingabe</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Send Message</source>
        <translation>Nachricht senden</translation>
    </message>
    <message>
        <source>Attached picture %1</source>
        <translation>Angehängtes Bild %1</translation>
    </message>
    <message>
        <source>Enter sends, Shift+Enter starts a new line</source>
        <translation>Eingabetaste sendet, Umschalt+Eingabetaste beginnt eine neue Zeile</translation>
    </message>
    <message>
        <source>Start a new chat</source>
        <translation>Neuen Chat beginnen</translation>
    </message>
    <message>
        <source>Attach a file</source>
        <translation>Datei anhängen</translation>
    </message>
    <message>
        <source>Stop voice input</source>
        <translation>Spracheingabe beenden</translation>
    </message>
    <message>
        <source>Voice input</source>
        <translation>Spracheingabe</translation>
    </message>
    <message>
        <source>Stop the answer</source>
        <translation>Antwort abbrechen</translation>
    </message>
    <message>
        <source>Opening your conversations…</source>
        <translation>Ihre Unterhaltungen werden geöffnet…</translation>
    </message>
</context>
<context>
    <name>ComposerState</name>
    <message>
        <source>Something went wrong: %1</source>
        <translation>Etwas ist schiefgegangen: %1</translation>
    </message>
    <message>
        <source>File size exceeds the 7MB limit.</source>
        <translation>Die Datei ist größer als die erlaubten 7 MB.</translation>
    </message>
    <message>
        <source>Unsupported file type: </source>
        <translation>Nicht unterstützter Dateityp: </translation>
    </message>
    <message>
        <source>Speech recognition not available</source>
        <translation>Spracherkennung nicht verfügbar</translation>
    </message>
    <message>
        <source>Microphone permission is required for voice input</source>
        <translation>Für die Spracheingabe wird der Zugriff auf das Mikrofon benötigt</translation>
    </message>
</context>
<context>
    <name>ConfigurePromptModal</name>
    <message>
        <source>Configure Prompt</source>
        <translation>Prompt einrichten</translation>
    </message>
    <message>
        <source>Enter Topic</source>
        <translation>Thema eingeben</translation>
    </message>
    <message>
        <source>bamboo sunglasses</source>
        <translation>Bambus-Sonnenbrille</translation>
    </message>
    <message>
        <source>Enter Keywords</source>
        <translation>Schlüsselwörter eingeben</translation>
    </message>
    <message>
        <source>sunglasses, bamboo</source>
        <translation>Sonnenbrille, Bambus</translation>
    </message>
    <message>
        <source>Enter Industry</source>
        <translation>Branche eingeben</translation>
    </message>
    <message>
        <source>Manufacturing</source>
        <translation>Fertigung</translation>
    </message>
    <message>
        <source>Enter Highlights</source>
        <translation>Besonderheiten eingeben</translation>
    </message>
    <message>
        <source>Eco Friendly Products</source>
        <translation>Umweltfreundliche Produkte</translation>
    </message>
    <message>
        <source>Enter Target Audience</source>
        <translation>Zielgruppe eingeben</translation>
    </message>
    <message>
        <source>US Citizens</source>
        <translation>US-Bürger</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Your input here...</source>
        <translation>Deine Eingabe …</translation>
    </message>
    <message>
        <source>Primary Language</source>
        <translation>Hauptsprache</translation>
    </message>
    <message>
        <source>Secondary Language</source>
        <translation>Zweitsprache</translation>
    </message>
    <message>
        <source>Temperature (0-1)</source>
        <translation>Temperatur (0–1)</translation>
    </message>
    <message>
        <source>Tone</source>
        <translation>Tonfall</translation>
    </message>
    <message>
        <source>Save Configuration</source>
        <translation>Einstellungen speichern</translation>
    </message>
</context>
<context>
    <name>ConfirmDialog</name>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ConversationArchive</name>
    <message>
        <source>is not an object</source>
        <translation>ist kein Objekt</translation>
    </message>
    <message>
        <source>has a role or view mode that is not text</source>
        <translation>hat eine Rolle oder Ansicht, die kein Text ist</translation>
    </message>
    <message>
        <source>has a text that is not text</source>
        <translation>hat einen Text, der kein Text ist</translation>
    </message>
    <message>
        <source>has a picture that is not text</source>
        <translation>hat ein Bild, das kein Text ist</translation>
    </message>
    <message>
        <source>has a picture that is not base64</source>
        <translation>hat ein Bild, das nicht in Base64 vorliegt</translation>
    </message>
    <message>
        <source>This file cannot be imported: %1. Nothing was changed.</source>
        <translation>Diese Datei kann nicht importiert werden: %1. Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>it is not JSON</source>
        <translation>sie ist kein JSON</translation>
    </message>
    <message>
        <source>it is not a Quillmate archive</source>
        <translation>sie ist kein Quillmate-Archiv</translation>
    </message>
    <message>
        <source>its version is not one this Quillmate reads (%1)</source>
        <translation>ihre Version kann dieses Quillmate nicht lesen (%1)</translation>
    </message>
    <message>
        <source>it lacks its list of conversations</source>
        <translation>ihr fehlt die Liste der Unterhaltungen</translation>
    </message>
    <message>
        <source>conversation %1 lacks a valid id, title or message list</source>
        <translation>der Unterhaltung %1 fehlt eine gültige ID, ein Titel oder eine Nachrichtenliste</translation>
    </message>
    <message>
        <source>message %1 of conversation %2 %3</source>
        <translation>Nachricht %1 der Unterhaltung %2 %3</translation>
    </message>
    <message>
        <source>%1 is not a file</source>
        <translation>%1 ist keine Datei</translation>
    </message>
    <message>
        <source>it is larger than %1 MB</source>
        <translation>sie ist größer als %1 MB</translation>
    </message>
    <message>
        <source>Nothing was imported: %1</source>
        <translation>Nichts wurde importiert: %1</translation>
    </message>
    <message>
        <source>no folder is named %1</source>
        <translation>kein Ordner heißt %1</translation>
    </message>
    <message>
        <source>conversation %1 has a folder that is not text</source>
        <translation>Unterhaltung %1 hat einen Ordner, der kein Text ist</translation>
    </message>
</context>
<context>
    <name>ConversationExport</name>
    <message>
        <source>You</source>
        <translation>Du</translation>
    </message>
    <message>
        <source>Quillmate</source>
        <translation>Quillmate</translation>
    </message>
    <message>
        <source>*(a picture that could not be read)*</source>
        <translation>*(ein Bild, das nicht gelesen werden konnte)*</translation>
    </message>
    <message>
        <source>Image %1</source>
        <translation>Bild %1</translation>
    </message>
    <message>
        <source>(a picture that could not be read)</source>
        <translation>(ein Bild, das nicht gelesen werden konnte)</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The folder for the pictures beside %1 could not be made.</source>
        <translation>Der Bilderordner neben %1 konnte nicht angelegt werden.</translation>
    </message>
</context>
<context>
    <name>DialogFilePicker</name>
    <message>
        <source>Supported files (%1)</source>
        <translation>Unterstützte Dateien (%1)</translation>
    </message>
    <message>
        <source>HTML page (%1)</source>
        <translation>HTML-Seite (%1)</translation>
    </message>
    <message>
        <source>Markdown text (%1)</source>
        <translation>Markdown-Text (%1)</translation>
    </message>
    <message>
        <source>JSON file (%1)</source>
        <translation>JSON-Datei (%1)</translation>
    </message>
    <message>
        <source>%1 file (%2)</source>
        <translation>%1-Datei (%2)</translation>
    </message>
</context>
<context>
    <name>ExchangeMenu</name>
    <message>
        <source>More</source>
        <translation>Mehr</translation>
    </message>
    <message>
        <source>Export conversation…</source>
        <translation>Unterhaltung exportieren …</translation>
    </message>
    <message>
        <source>Export all conversations…</source>
        <translation>Alle Unterhaltungen exportieren …</translation>
    </message>
    <message>
        <source>Import conversations…</source>
        <translation>Unterhaltungen importieren …</translation>
    </message>
    <message>
        <source>Restore from backup…</source>
        <translation>Aus Sicherung wiederherstellen …</translation>
    </message>
    <message>
        <source>Export conversation</source>
        <translation>Unterhaltung exportieren</translation>
    </message>
    <message>
        <source>Markdown (.md, pictures in a folder beside it)</source>
        <translation>Markdown (.md, Bilder in einem Ordner daneben)</translation>
    </message>
    <message>
        <source>Web page (.html, one file)</source>
        <translation>Webseite (.html, eine Datei)</translation>
    </message>
    <message>
        <source>JSON (.json)</source>
        <translation>JSON (.json)</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Export, import and restore</source>
        <translation>Exportieren, importieren und wiederherstellen</translation>
    </message>
</context>
<context>
    <name>ExchangeState</name>
    <message>
        <source>That did not work: %1</source>
        <translation>Das hat nicht geklappt: %1</translation>
    </message>
    <message>
        <source>This conversation has nothing to export yet.</source>
        <translation>In dieser Unterhaltung gibt es noch nichts zu exportieren.</translation>
    </message>
    <message>
        <source>Exported the conversation to %1.</source>
        <translation>Unterhaltung nach %1 exportiert.</translation>
    </message>
    <message numerus="yes">
        <source>Exported %n conversation(s) to %1.</source>
        <translation>
            <numerusform>%Ln Unterhaltung nach %1 exportiert.</numerusform>
            <numerusform>%Ln Unterhaltungen nach %1 exportiert.</numerusform>
        </translation>
    </message>
    <message>
        <source>Quillmate is busy with another import or export; %1 was not imported.</source>
        <translation>Quillmate ist mit einem anderen Import oder Export beschäftigt; %1 wurde nicht importiert.</translation>
    </message>
    <message numerus="yes">
        <source>Imported %n conversation(s); %1 already here kept as copies.</source>
        <translation>
            <numerusform>%Ln Unterhaltung importiert; %1 bereits vorhandene als Kopien behalten.</numerusform>
            <numerusform>%Ln Unterhaltungen importiert; %1 bereits vorhandene als Kopien behalten.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Imported %n conversation(s).</source>
        <translation>
            <numerusform>%Ln Unterhaltung importiert.</numerusform>
            <numerusform>%Ln Unterhaltungen importiert.</numerusform>
        </translation>
    </message>
    <message>
        <source>Restored the conversations of the backup.</source>
        <translation>Die Unterhaltungen der Sicherung wurden wiederhergestellt.</translation>
    </message>
</context>
<context>
    <name>FailureCause</name>
    <message>
        <source>The service took too long to answer.</source>
        <translation>Der Dienst hat zu lange nicht geantwortet.</translation>
    </message>
    <message>
        <source>Quillmate cannot reach the service at %1.</source>
        <translation>Quillmate kann den Dienst unter %1 nicht erreichen.</translation>
    </message>
    <message>
        <source>The service answered with an error (%1).</source>
        <translation>Der Dienst hat mit einem Fehler geantwortet (%1).</translation>
    </message>
    <message>
        <source>The connection to the service broke off.</source>
        <translation>Die Verbindung zum Dienst ist abgebrochen.</translation>
    </message>
</context>
<context>
    <name>FeedbackState</name>
    <message>
        <source>User not authenticated. Please log in.</source>
        <translation>Nicht angemeldet. Bitte melde dich an.</translation>
    </message>
    <message>
        <source>Could not send the report: </source>
        <translation>Die Meldung konnte nicht gesendet werden: </translation>
    </message>
    <message>
        <source>Would you like to rate Quillmate on %1? Your feedback helps us improve!</source>
        <translation>Möchtest du Quillmate auf %1 bewerten? Dein Feedback hilft uns, besser zu werden!</translation>
    </message>
</context>
<context>
    <name>FindBar</name>
    <message>
        <source>Find in this chat</source>
        <translation>In diesem Chat suchen</translation>
    </message>
    <message>
        <source>Previous match</source>
        <translation>Vorheriger Treffer</translation>
    </message>
    <message>
        <source>Next match</source>
        <translation>Nächster Treffer</translation>
    </message>
    <message>
        <source>Close find</source>
        <translation>Suche schließen</translation>
    </message>
</context>
<context>
    <name>FindInConversationState</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
</context>
<context>
    <name>FolderNameDialog</name>
    <message>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Rename Folder</source>
        <translation>Ordner umbenennen</translation>
    </message>
    <message>
        <source>Folder name</source>
        <translation>Ordnername</translation>
    </message>
    <message>
        <source>Another folder has this name.</source>
        <translation>Ein anderer Ordner hat diesen Namen.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Erstellen</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
</context>
<context>
    <name>FolderRow</name>
    <message>
        <source>Folder %1, %2 conversations, collapsed</source>
        <translation>Ordner %1, %2 Unterhaltungen, zugeklappt</translation>
    </message>
    <message>
        <source>Folder %1, %2 conversations, expanded</source>
        <translation>Ordner %1, %2 Unterhaltungen, aufgeklappt</translation>
    </message>
    <message>
        <source>Folder actions</source>
        <translation>Ordneraktionen</translation>
    </message>
</context>
<context>
    <name>Http</name>
    <message>
        <source>The proxy refused the sign-in: check the proxy user name and password (keyring entry quillmate_proxy_password).</source>
        <translation>Der Proxy hat die Anmeldung abgelehnt: Prüfe Benutzername und Passwort des Proxys (Schlüsselbund-Eintrag quillmate_proxy_password).</translation>
    </message>
    <message>
        <source>The proxy could not be used: %1</source>
        <translation>Der Proxy konnte nicht verwendet werden: %1</translation>
    </message>
</context>
<context>
    <name>ImageFormSheet</name>
    <message>
        <source>Generate an Image</source>
        <translation>Bild erstellen</translation>
    </message>
    <message>
        <source>Image Prompt</source>
        <translation>Bildbeschreibung</translation>
    </message>
    <message>
        <source>Number of Images (Max: 3)</source>
        <translation>Anzahl der Bilder (max. 3)</translation>
    </message>
    <message>
        <source>Generate Image</source>
        <translation>Bild erstellen</translation>
    </message>
</context>
<context>
    <name>ImageFormState</name>
    <message>
        <source>Image description cannot be empty.</source>
        <translation>Die Bildbeschreibung darf nicht leer sein.</translation>
    </message>
</context>
<context>
    <name>LiveAnswerBubble</name>
    <message>
        <source>Quillmate is answering</source>
        <translation>Quillmate antwortet</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Quillmate</source>
        <translation>Quillmate</translation>
    </message>
    <message>
        <source>Waiting for another Quillmate command to finish…</source>
        <translation>Warten, bis ein anderer Quillmate-Befehl fertig ist …</translation>
    </message>
    <message>
        <source>Saved data could not be read</source>
        <translation>Gespeicherte Daten konnten nicht gelesen werden</translation>
    </message>
</context>
<context>
    <name>MarkdownBody</name>
    <message>
        <source>Copy code</source>
        <translation>Code kopieren</translation>
    </message>
</context>
<context>
    <name>MarkdownPlainText</name>
    <message>
        <source>code block</source>
        <translation>Codeblock</translation>
    </message>
    <message>
        <source>code block, %1</source>
        <translation>Codeblock, %1</translation>
    </message>
</context>
<context>
    <name>MessageActions</name>
    <message>
        <source>Text copied to clipboard!</source>
        <translation>Text in die Zwischenablage kopiert!</translation>
    </message>
    <message>
        <source>You liked this response!</source>
        <translation>Dir gefällt diese Antwort!</translation>
    </message>
    <message>
        <source>You disliked this response.</source>
        <translation>Dir gefällt diese Antwort nicht.</translation>
    </message>
    <message>
        <source>Code copied to clipboard!</source>
        <translation>Code in die Zwischenablage kopiert!</translation>
    </message>
    <message>
        <source>Link address copied to clipboard!</source>
        <translation>Linkadresse in die Zwischenablage kopiert!</translation>
    </message>
    <message>
        <source>Image saved to Gallery</source>
        <translation>Bild in der Galerie gespeichert</translation>
    </message>
    <message>
        <source>Failed to save image</source>
        <translation>Bild konnte nicht gespeichert werden</translation>
    </message>
</context>
<context>
    <name>MessageArea</name>
    <message>
        <source>Jump to latest</source>
        <translation>Zum Neuesten springen</translation>
    </message>
    <message>
        <source>Scrolls to the end of the answer and follows it again</source>
        <translation>Scrollt ans Ende der Antwort und folgt ihr wieder</translation>
    </message>
</context>
<context>
    <name>MessageBubble</name>
    <message>
        <source>Edit message</source>
        <translation>Nachricht bearbeiten</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Teilen</translation>
    </message>
    <message>
        <source>Hide Markdown</source>
        <translation>Markdown ausblenden</translation>
    </message>
    <message>
        <source>Show Markdown</source>
        <translation>Markdown anzeigen</translation>
    </message>
    <message>
        <source>Text-to-Speech</source>
        <translation>Vorlesen</translation>
    </message>
    <message>
        <source>Regenerate</source>
        <translation>Neu erzeugen</translation>
    </message>
    <message>
        <source>Like</source>
        <translation>Gefällt mir</translation>
    </message>
    <message>
        <source>Dislike</source>
        <translation>Gefällt mir nicht</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Melden</translation>
    </message>
    <message>
        <source>Copy link address</source>
        <translation>Linkadresse kopieren</translation>
    </message>
    <message>
        <source>Failed to load image.</source>
        <translation>Bild konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>a picture</source>
        <translation>ein Bild</translation>
    </message>
    <message>
        <source>You: %1</source>
        <translation>Du: %1</translation>
    </message>
    <message>
        <source>Quillmate: %1</source>
        <translation>Quillmate: %1</translation>
    </message>
    <message>
        <source>Attached picture %1</source>
        <translation>Angehängtes Bild %1</translation>
    </message>
    <message>
        <source>Copy message</source>
        <translation>Nachricht kopieren</translation>
    </message>
    <message>
        <source>Share message</source>
        <translation>Nachricht teilen</translation>
    </message>
    <message>
        <source>Read aloud</source>
        <translation>Vorlesen</translation>
    </message>
    <message>
        <source>Regenerate answer</source>
        <translation>Antwort neu erzeugen</translation>
    </message>
    <message>
        <source>More actions</source>
        <translation>Weitere Aktionen</translation>
    </message>
    <message>
        <source>Picture from Quillmate</source>
        <translation>Bild von Quillmate</translation>
    </message>
    <message>
        <source>Download picture</source>
        <translation>Bild herunterladen</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Cut off</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>The answer was stopped</source>
        <translation>Die Antwort wurde angehalten</translation>
    </message>
    <message>
        <source>The answer was cut off</source>
        <translation>Die Antwort wurde abgebrochen</translation>
    </message>
    <message>
        <source>The answer to this question was stopped</source>
        <translation>Die Antwort auf diese Frage wurde angehalten</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut fragen</translation>
    </message>
    <message>
        <source>Ask this question again</source>
        <translation>Diese Frage noch einmal stellen</translation>
    </message>
    <message>
        <source>Copy as Markdown</source>
        <translation>Als Markdown kopieren</translation>
    </message>
    <message>
        <source>Copy as plain text</source>
        <translation>Als reinen Text kopieren</translation>
    </message>
</context>
<context>
    <name>Navigator</name>
    <message>
        <source>The stored sign-in could not be read.</source>
        <translation>Die gespeicherte Anmeldung konnte nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>NewsGenerator</name>
    <message>
        <source>Failed to fetch news: </source>
        <translation>Nachrichten konnten nicht abgerufen werden: </translation>
    </message>
    <message>
        <source>Error fetching news: </source>
        <translation>Fehler beim Abrufen der Nachrichten: </translation>
    </message>
    <message>
        <source>The news service did not accept the news key. Check it in the settings.</source>
        <translation>Der Nachrichtendienst hat den Nachrichten-Schlüssel nicht angenommen. Bitte prüfe ihn in den Einstellungen.</translation>
    </message>
</context>
<context>
    <name>PortalGlobalShortcuts</name>
    <message>
        <source>The desktop refused global shortcuts.</source>
        <translation>Die Arbeitsumgebung hat globale Tastenkürzel abgelehnt.</translation>
    </message>
    <message>
        <source>This desktop offers no global shortcuts.</source>
        <translation>Diese Arbeitsumgebung bietet keine globalen Tastenkürzel.</translation>
    </message>
    <message>
        <source>No shortcut was set.</source>
        <translation>Es wurde kein Tastenkürzel festgelegt.</translation>
    </message>
    <message>
        <source>The desktop could not set the shortcut.</source>
        <translation>Die Arbeitsumgebung konnte das Tastenkürzel nicht festlegen.</translation>
    </message>
</context>
<context>
    <name>PredefinedPromptsModal</name>
    <message>
        <source>Select a Predefined Prompt</source>
        <translation>Vorgefertigten Prompt wählen</translation>
    </message>
    <message>
        <source>Select Category</source>
        <translation>Kategorie wählen</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Kategorie</translation>
    </message>
    <message>
        <source>Favourite: %1</source>
        <translation>Favorit: %1</translation>
    </message>
</context>
<context>
    <name>PredefinedPromptsModalState</name>
    <message>
        <source>Failed to load prompts: </source>
        <translation>Prompts konnten nicht geladen werden: </translation>
    </message>
</context>
<context>
    <name>PreferenceStore</name>
    <message>
        <source>Quillmate could not read its saved data (%1) and started with none. The unreadable file was kept as %2.</source>
        <translation>Quillmate konnte seine gespeicherten Daten nicht lesen (%1) und hat ohne sie gestartet. Die unlesbare Datei wurde als %2 aufbewahrt.</translation>
    </message>
    <message>
        <source>Quillmate could not read its saved data (%1) in %2. The file was left untouched, and nothing will be saved in this run.</source>
        <translation>Quillmate konnte seine gespeicherten Daten (%1) in %2 nicht lesen. Die Datei bleibt unverändert, und in dieser Sitzung wird nichts gespeichert.</translation>
    </message>
    <message>
        <source>The file is not a saved-data file of Quillmate.</source>
        <translation>Die Datei ist keine Datendatei von Quillmate.</translation>
    </message>
</context>
<context>
    <name>QueuedList</name>
    <message>
        <source>Waiting to be sent: %1</source>
        <translation>Wartet auf das Senden: %1</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Do not send</source>
        <translation>Nicht senden</translation>
    </message>
</context>
<context>
    <name>QuickAskShortcutState</name>
    <message>
        <source>The shortcut is set.</source>
        <translation>Das Tastenkürzel ist festgelegt.</translation>
    </message>
    <message>
        <source>The shortcut is %1.</source>
        <translation>Das Tastenkürzel ist %1.</translation>
    </message>
    <message>
        <source>Open the Quillmate quick-ask window</source>
        <translation>Das Schnellfrage-Fenster von Quillmate öffnen</translation>
    </message>
</context>
<context>
    <name>QuickAskState</name>
    <message>
        <source>Asking failed: %1</source>
        <translation>Fragen fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Sign in to Quillmate first: Ctrl+Enter opens its window.</source>
        <translation>Melde dich zuerst bei Quillmate an: Strg+Eingabe öffnet das Fenster.</translation>
    </message>
    <message>
        <source>The conversation could not be opened.</source>
        <translation>Die Unterhaltung konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>An answer is still on its way in this conversation: try again in a moment.</source>
        <translation>In dieser Unterhaltung ist noch eine Antwort unterwegs: versuche es gleich noch einmal.</translation>
    </message>
    <message>
        <source>The answer is a picture: Ctrl+Enter shows it in the main window.</source>
        <translation>Die Antwort ist ein Bild: Strg+Eingabe zeigt es im Hauptfenster.</translation>
    </message>
</context>
<context>
    <name>QuickAskWindow</name>
    <message>
        <source>Quillmate quick ask</source>
        <translation>Quillmate-Schnellfrage</translation>
    </message>
    <message>
        <source>Ask Quillmate…</source>
        <translation>Quillmate fragen…</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Enter sends, Ctrl+Enter opens the conversation in Quillmate, Escape closes</source>
        <translation>Eingabe sendet, Strg+Eingabe öffnet die Unterhaltung in Quillmate, Escape schließt</translation>
    </message>
    <message>
        <source>Answering</source>
        <translation>Antwort kommt</translation>
    </message>
    <message>
        <source>You asked: %1</source>
        <translation>Deine Frage: %1</translation>
    </message>
    <message>
        <source>Scroll the answer</source>
        <translation>Antwort blättern</translation>
    </message>
    <message>
        <source>Answer: %1</source>
        <translation>Antwort: %1</translation>
    </message>
    <message>
        <source>Enter sends · Ctrl+Enter opens in Quillmate · Esc closes</source>
        <translation>Eingabe sendet · Strg+Eingabe öffnet in Quillmate · Esc schließt</translation>
    </message>
</context>
<context>
    <name>QuizFormSheet</name>
    <message>
        <source>Create a Quiz</source>
        <translation>Quiz erstellen</translation>
    </message>
    <message>
        <source>Quiz Topic</source>
        <translation>Thema des Quiz</translation>
    </message>
    <message>
        <source>Generate Quiz</source>
        <translation>Quiz erstellen</translation>
    </message>
</context>
<context>
    <name>QuizFormState</name>
    <message>
        <source>Quiz topic cannot be empty.</source>
        <translation>Das Thema des Quiz darf nicht leer sein.</translation>
    </message>
</context>
<context>
    <name>QuizGenerator</name>
    <message>
        <source>Failed to generate quiz: </source>
        <translation>Quiz konnte nicht erstellt werden: </translation>
    </message>
    <message>
        <source>Error generating quiz: </source>
        <translation>Fehler beim Erstellen des Quiz: </translation>
    </message>
</context>
<context>
    <name>RenameDialog</name>
    <message>
        <source>Rename Conversation</source>
        <translation>Unterhaltung umbenennen</translation>
    </message>
    <message>
        <source>Leave empty for the original title</source>
        <translation>Leer lassen für den ursprünglichen Titel</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
</context>
<context>
    <name>ReportContent</name>
    <message>
        <source>Generated Image</source>
        <translation>Erstelltes Bild</translation>
    </message>
</context>
<context>
    <name>ReportDialog</name>
    <message>
        <source>Report Content</source>
        <translation>Inhalt melden</translation>
    </message>
    <message>
        <source>Enter reason...</source>
        <translation>Grund eingeben …</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>Absenden</translation>
    </message>
</context>
<context>
    <name>ReportDialogState</name>
    <message>
        <source>Why are you reporting this content?</source>
        <translation>Warum meldest du diesen Inhalt?</translation>
    </message>
</context>
<context>
    <name>ReportRequest</name>
    <message>
        <source>unexpected answer from the service (%1)</source>
        <translation>unerwartete Antwort des Dienstes (%1)</translation>
    </message>
    <message>
        <source>Report submitted successfully.</source>
        <translation>Meldung erfolgreich gesendet.</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>Fehler: </translation>
    </message>
    <message>
        <source>Network error: </source>
        <translation>Netzwerkfehler: </translation>
    </message>
</context>
<context>
    <name>RestoreBackupSheet</name>
    <message>
        <source>Restore from backup</source>
        <translation>Aus Sicherung wiederherstellen</translation>
    </message>
    <message>
        <source>There are no backups yet.</source>
        <translation>Es gibt noch keine Sicherungen.</translation>
    </message>
    <message>
        <source>Counting…</source>
        <translation>Wird gezählt …</translation>
    </message>
    <message numerus="yes">
        <source>%n conversation(s)</source>
        <translation>
            <numerusform>%Ln Unterhaltung</numerusform>
            <numerusform>%Ln Unterhaltungen</numerusform>
        </translation>
    </message>
    <message>
        <source>Restore this backup?</source>
        <translation>Diese Sicherung wiederherstellen?</translation>
    </message>
    <message>
        <source>Every conversation is replaced with the backup&apos;s. The present ones are kept as a backup first.</source>
        <translation>Alle Unterhaltungen werden durch die der Sicherung ersetzt. Die jetzigen werden vorher als Sicherung aufbewahrt.</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
</context>
<context>
    <name>ReviewDialog</name>
    <message>
        <source>Enjoying Quillmate?</source>
        <translation>Gefällt dir Quillmate?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Rate Now</source>
        <translation>Jetzt bewerten</translation>
    </message>
</context>
<context>
    <name>SearchPopup</name>
    <message>
        <source>Search all chats</source>
        <translation>Alle Chats durchsuchen</translation>
    </message>
    <message>
        <source>No chats found</source>
        <translation>Keine Chats gefunden</translation>
    </message>
    <message numerus="yes">
        <source>%n match(es)</source>
        <translation>
            <numerusform>%Ln Treffer</numerusform>
            <numerusform>%Ln Treffer</numerusform>
        </translation>
    </message>
    <message>
        <source>All chats</source>
        <translation>Alle Chats</translation>
    </message>
    <message>
        <source>Search in</source>
        <translation>Suchen in</translation>
    </message>
</context>
<context>
    <name>SessionDrawer</name>
    <message>
        <source>New Chat</source>
        <translation>Neuer Chat</translation>
    </message>
    <message>
        <source>Clear Chat</source>
        <translation>Chat leeren</translation>
    </message>
    <message>
        <source>Trash</source>
        <translation>Papierkorb</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Unpin</source>
        <translation>Nicht mehr anheften</translation>
    </message>
    <message>
        <source>Pin</source>
        <translation>Anheften</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Quillmate logo</source>
        <translation>Quillmate-Logo</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Move to folder ▸</source>
        <translation>In Ordner verschieben ▸</translation>
    </message>
    <message>
        <source>No folder</source>
        <translation>Kein Ordner</translation>
    </message>
    <message>
        <source>New Folder…</source>
        <translation>Neuer Ordner…</translation>
    </message>
    <message>
        <source>Delete the folder &quot;%1&quot;? Its conversations stay, outside any folder.</source>
        <translation>Ordner „%1“ löschen? Seine Unterhaltungen bleiben erhalten, außerhalb jedes Ordners.</translation>
    </message>
    <message>
        <source>Delete Folder?</source>
        <translation>Ordner löschen?</translation>
    </message>
    <message>
        <source>Opening your conversations…</source>
        <translation>Ihre Unterhaltungen werden geöffnet…</translation>
    </message>
</context>
<context>
    <name>SessionLibrary</name>
    <message>
        <source>Conversation deleted</source>
        <translation>Unterhaltung gelöscht</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Folder deleted</source>
        <translation>Ordner gelöscht</translation>
    </message>
</context>
<context>
    <name>SessionRow</name>
    <message>
        <source>Drag to a folder</source>
        <translation>In einen Ordner ziehen</translation>
    </message>
    <message>
        <source>Conversation actions</source>
        <translation>Aktionen der Unterhaltung</translation>
    </message>
</context>
<context>
    <name>SettingOrigins</name>
    <message>
        <source>set by %1</source>
        <translation>festgelegt durch %1</translation>
    </message>
</context>
<context>
    <name>SettingsFieldModel</name>
    <message>
        <source>Service address</source>
        <translation>Adresse des Dienstes</translation>
    </message>
    <message>
        <source>Weather service address</source>
        <translation>Adresse des Wetterdienstes</translation>
    </message>
    <message>
        <source>Weather service key</source>
        <translation>Schlüssel des Wetterdienstes</translation>
    </message>
    <message>
        <source>News service address</source>
        <translation>Adresse des Nachrichtendienstes</translation>
    </message>
    <message>
        <source>News service key</source>
        <translation>Schlüssel des Nachrichtendienstes</translation>
    </message>
    <message>
        <source>Request timeout (seconds)</source>
        <translation>Zeitlimit für Anfragen (Sekunden)</translation>
    </message>
    <message>
        <source>%1 (kept in the system keyring)</source>
        <translation>%1 (im Schlüsselbund des Systems)</translation>
    </message>
    <message>
        <source>applies after restart</source>
        <translation>gilt nach einem Neustart</translation>
    </message>
    <message>
        <source>Proxy (empty: the system&apos;s proxy settings)</source>
        <translation>Proxy (leer: die Proxy-Einstellungen des Systems)</translation>
    </message>
    <message>
        <source>Proxy password</source>
        <translation>Proxy-Passwort</translation>
    </message>
    <message>
        <source>This proxy names a user, but no proxy password is kept: enter it under &quot;Proxy password&quot;.</source>
        <translation>Dieser Proxy nennt einen Benutzer, aber es ist kein Proxy-Passwort hinterlegt: Tragen Sie es unter &quot;Proxy-Passwort&quot; ein.</translation>
    </message>
    <message>
        <source>Show answers as they are written (auto, on or off)</source>
        <translation>Antworten beim Schreiben zeigen (auto, on oder off)</translation>
    </message>
</context>
<context>
    <name>SettingsSheet</name>
    <message>
        <source>Follow the system</source>
        <translation>Wie das System</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Hell</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>Farbschema</translation>
    </message>
    <message>
        <source>Text size</source>
        <translation>Textgröße</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Keep running in the tray when the window is closed</source>
        <translation>Beim Schließen des Fensters im Infobereich weiterlaufen</translation>
    </message>
    <message>
        <source>Needs a desktop with a system tray</source>
        <translation>Braucht eine Arbeitsumgebung mit Infobereich (System-Tray)</translation>
    </message>
    <message>
        <source>Keyboard shortcut for the quick-ask window</source>
        <translation>Tastenkürzel für das Schnellfrage-Fenster</translation>
    </message>
    <message>
        <source>Set shortcut…</source>
        <translation>Tastenkürzel festlegen…</translation>
    </message>
    <message>
        <source>Set a keyboard shortcut for the quick-ask window</source>
        <translation>Ein Tastenkürzel für das Schnellfrage-Fenster festlegen</translation>
    </message>
</context>
<context>
    <name>SettingsSheetState</name>
    <message>
        <source>Could not save: %1</source>
        <translation>Speichern fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Correct the marked fields first.</source>
        <translation>Korrigiere zuerst die markierten Felder.</translation>
    </message>
    <message>
        <source>Saved. The service address applies after restart.</source>
        <translation>Gespeichert. Die Adresse des Dienstes gilt nach einem Neustart.</translation>
    </message>
    <message>
        <source>Saved.</source>
        <translation>Gespeichert.</translation>
    </message>
    <message>
        <source>This desktop has no system tray</source>
        <translation>Diese Arbeitsumgebung hat keinen Infobereich (System-Tray)</translation>
    </message>
    <message>
        <source>Takes effect at the next start</source>
        <translation>Wirkt ab dem nächsten Start</translation>
    </message>
</context>
<context>
    <name>ShareChooser</name>
    <message>
        <source>Share</source>
        <translation>Teilen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation>In Datei speichern</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-Mail</translation>
    </message>
</context>
<context>
    <name>SheetChoiceList</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>ShortcutListModel</name>
    <message>
        <source>New conversation</source>
        <translation>Neue Unterhaltung</translation>
    </message>
    <message>
        <source>Write a message</source>
        <translation>Nachricht schreiben</translation>
    </message>
    <message>
        <source>Search conversations</source>
        <translation>Unterhaltungen durchsuchen</translation>
    </message>
    <message>
        <source>Find in conversation</source>
        <translation>In der Unterhaltung suchen</translation>
    </message>
    <message>
        <source>Copy the last answer</source>
        <translation>Letzte Antwort kopieren</translation>
    </message>
    <message>
        <source>Close the open sheet, or stop the answer being written</source>
        <translation>Offenes Fenster schließen oder die entstehende Antwort anhalten</translation>
    </message>
    <message>
        <source>Larger text</source>
        <translation>Größerer Text</translation>
    </message>
    <message>
        <source>Smaller text</source>
        <translation>Kleinerer Text</translation>
    </message>
    <message>
        <source>Text at normal size</source>
        <translation>Text in normaler Größe</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Show the conversations</source>
        <translation>Unterhaltungen anzeigen</translation>
    </message>
    <message>
        <source>Move the conversation to a folder</source>
        <translation>Unterhaltung in einen Ordner verschieben</translation>
    </message>
</context>
<context>
    <name>ShortcutsSheet</name>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>SideScroller</name>
    <message>
        <source>Wide content: the arrow keys scroll it sideways</source>
        <translation>Breiter Inhalt: Die Pfeiltasten scrollen ihn seitwärts</translation>
    </message>
</context>
<context>
    <name>SignInScreen</name>
    <message>
        <source>Login &amp; Signup</source>
        <translation>Anmelden &amp; Registrieren</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Registrieren</translation>
    </message>
    <message>
        <source>Quillmate logo</source>
        <translation>Quillmate-Logo</translation>
    </message>
    <message>
        <source>Keep the key for this run only</source>
        <translation>Schlüssel nur bis zum Beenden behalten</translation>
    </message>
    <message>
        <source>This desktop has no keyring to keep your API key safe. With this option, Quillmate keeps the key in memory only: it is never written anywhere and is gone when you quit, so you sign in again at the next start.</source>
        <translation>Dieser Desktop hat keinen Schlüsselbund, der deinen API-Schlüssel sicher aufbewahrt. Mit dieser Option behält Quillmate den Schlüssel nur im Arbeitsspeicher: Er wird nirgends gespeichert und ist beim Beenden weg, sodass du dich beim nächsten Start erneut anmeldest.</translation>
    </message>
</context>
<context>
    <name>SignInScreenState</name>
    <message>
        <source>The sign-in link was not valid. Please sign in again.</source>
        <translation>Der Anmeldelink war ungültig. Bitte melde dich erneut an.</translation>
    </message>
    <message>
        <source>Signing in failed: the API key could not be stored. </source>
        <translation>Anmeldung fehlgeschlagen: Der API-Schlüssel konnte nicht gespeichert werden. </translation>
    </message>
</context>
<context>
    <name>StoredText</name>
    <message>
        <source>No API key found. Please log in again.</source>
        <translation>Kein API-Schlüssel gefunden. Bitte melde dich erneut an.</translation>
    </message>
    <message>
        <source>An error occurred. Please try again later.</source>
        <translation>Ein Fehler ist aufgetreten. Bitte versuche es später noch einmal.</translation>
    </message>
    <message>
        <source>Failed to get a valid response.</source>
        <translation>Keine gültige Antwort erhalten.</translation>
    </message>
    <message>
        <source>Received empty response from AI.</source>
        <translation>Die KI hat eine leere Antwort geschickt.</translation>
    </message>
    <message>
        <source>The service reported an error without saying which.</source>
        <translation>Der Dienst hat einen Fehler gemeldet, ohne ihn zu nennen.</translation>
    </message>
    <message>
        <source>The quiz service sent no quiz. Please try again.</source>
        <translation>Der Quiz-Dienst hat kein Quiz geschickt. Bitte versuche es noch einmal.</translation>
    </message>
    <message>
        <source>Failed to generate image(s).</source>
        <translation>Bild(er) konnten nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The image service sent no pictures. Please try again.</source>
        <translation>Der Bilddienst hat keine Bilder geschickt. Bitte versuche es noch einmal.</translation>
    </message>
    <message>
        <source>Connection error: %1</source>
        <translation>Verbindungsfehler: %1</translation>
    </message>
    <message>
        <source>Generate an article on %1 with keywords: %2</source>
        <translation>Erstelle einen Artikel über %1 mit den Schlüsselwörtern: %2</translation>
    </message>
    <message>
        <source>Generating a quiz on %1 for %2 with %3 tone</source>
        <translation>Erstelle ein Quiz über %1 für %2 im Tonfall „%3“</translation>
    </message>
    <message>
        <source>Getting weather for %1</source>
        <translation>Wetter für %1 wird abgerufen</translation>
    </message>
    <message>
        <source>Generating news on %1 in %2 language</source>
        <translation>Nachrichten über %1 auf %2 werden zusammengestellt</translation>
    </message>
    <message>
        <source>Switching to %1 model.

  Reason: %2</source>
        <translation>Wechsel zum Modell %1.

  Grund: %2</translation>
    </message>
    <message>
        <source>The assistant asked for a tool Quillmate does not have (%1).</source>
        <translation>Der Assistent wollte ein Werkzeug nutzen, das Quillmate nicht hat (%1).</translation>
    </message>
</context>
<context>
    <name>SuggestionPanel</name>
    <message>
        <source>Generate Article</source>
        <translation>Artikel erstellen</translation>
    </message>
    <message>
        <source>Generate Quiz</source>
        <translation>Quiz erstellen</translation>
    </message>
    <message>
        <source>Generate Image</source>
        <translation>Bild erstellen</translation>
    </message>
    <message>
        <source>Plan My Day</source>
        <translation>Plane meinen Tag</translation>
    </message>
    <message>
        <source>Brainstorm Ideas</source>
        <translation>Ideen sammeln</translation>
    </message>
    <message>
        <source>Fitness Tips</source>
        <translation>Fitnesstipps</translation>
    </message>
    <message>
        <source>Learn Something New</source>
        <translation>Lerne etwas Neues</translation>
    </message>
    <message>
        <source>Quick Recipe</source>
        <translation>Schnelles Rezept</translation>
    </message>
    <message>
        <source>Movie Recommendation</source>
        <translation>Filmempfehlung</translation>
    </message>
    <message>
        <source>Here are some ideas</source>
        <translation>Hier ein paar Ideen</translation>
    </message>
</context>
<context>
    <name>ToolRunner</name>
    <message>
        <source>Showing the guide failed: </source>
        <translation>Die Anleitung konnte nicht angezeigt werden: </translation>
    </message>
    <message>
        <source>Image generation failed: </source>
        <translation>Bilderstellung fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Error generating article: </source>
        <translation>Fehler beim Erstellen des Artikels: </translation>
    </message>
    <message>
        <source>Error generating quiz: </source>
        <translation>Fehler beim Erstellen des Quiz: </translation>
    </message>
    <message>
        <source>Error fetching news: </source>
        <translation>Fehler beim Abrufen der Nachrichten: </translation>
    </message>
    <message>
        <source>Error fetching weather: </source>
        <translation>Fehler beim Abrufen des Wetters: </translation>
    </message>
    <message>
        <source>Switching the model failed: </source>
        <translation>Modellwechsel fehlgeschlagen: </translation>
    </message>
    <message>
        <source>No API key found. Please log in again.</source>
        <translation>Kein API-Schlüssel gefunden. Bitte melde dich erneut an.</translation>
    </message>
    <message>
        <source>Sending failed: </source>
        <translation>Senden fehlgeschlagen: </translation>
    </message>
</context>
<context>
    <name>TrashDialog</name>
    <message>
        <source>Trash</source>
        <translation>Papierkorb</translation>
    </message>
    <message>
        <source>No deleted conversations</source>
        <translation>Keine gelöschten Unterhaltungen</translation>
    </message>
    <message>
        <source>Deleted %1</source>
        <translation>Gelöscht am %1</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Delete forever</source>
        <translation>Endgültig löschen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>New conversation</source>
        <translation>Neue Unterhaltung</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
</context>
<context>
    <name>WeatherGenerator</name>
    <message>
        <source>Failed to fetch weather: </source>
        <translation>Wetter konnte nicht abgerufen werden: </translation>
    </message>
    <message>
        <source>Error fetching weather: </source>
        <translation>Fehler beim Abrufen des Wetters: </translation>
    </message>
    <message>
        <source>The weather service did not accept the weather key. Check it in the settings.</source>
        <translation>Der Wetterdienst hat den Wetter-Schlüssel nicht angenommen. Bitte prüfe ihn in den Einstellungen.</translation>
    </message>
</context>
</TS>
