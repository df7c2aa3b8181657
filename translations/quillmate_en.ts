<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CommandLineRunner</name>
    <message numerus="yes">
        <source>Exported %n conversation(s) to %1
</source>
        <translation>
            <numerusform>Exported %n conversation to %1
</numerusform>
            <numerusform>Exported %n conversations to %1
</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ExchangeState</name>
    <message numerus="yes">
        <source>Exported %n conversation(s) to %1.</source>
        <translation>
            <numerusform>Exported %n conversation to %1.</numerusform>
            <numerusform>Exported %n conversations to %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Imported %n conversation(s); %1 already here kept as copies.</source>
        <translation>
            <numerusform>Imported %n conversation; %1 already here kept as copies.</numerusform>
            <numerusform>Imported %n conversations; %1 already here kept as copies.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Imported %n conversation(s).</source>
        <translation>
            <numerusform>Imported %n conversation.</numerusform>
            <numerusform>Imported %n conversations.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RestoreBackupSheet</name>
    <message numerus="yes">
        <source>%n conversation(s)</source>
        <translation>
            <numerusform>%n conversation</numerusform>
            <numerusform>%n conversations</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SearchPopup</name>
    <message numerus="yes">
        <source>%n match(es)</source>
        <translation>
            <numerusform>%n match</numerusform>
            <numerusform>%n matches</numerusform>
        </translation>
    </message>
</context>
</TS>
