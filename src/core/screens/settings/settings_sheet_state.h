#pragma once

#include <QObject>
#include <QString>

#include <qcorotask.h>

class SettingsFieldModel;

// The settings sheet: its fields, saving them, and what came of it. Keys go to the system
// keyring and nowhere else; the other settings go to quillmate.conf and are put in force at once
// where they can be.
class SettingsSheetState : public QObject
{
    Q_OBJECT
    /// The editable fields (addresses, keys, request timeout).
    Q_PROPERTY(SettingsFieldModel *fields READ fields CONSTANT)
    /// True while the changes are being kept.
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)
    /// What the last save came to ("" before any), shown under the fields.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    /// quillmate.conf, where the changes go (the user's own unless a test says otherwise).
    Q_PROPERTY(QString configFile READ configFile WRITE setConfigFile NOTIFY configFileChanged)
    /// Closing the window keeps Quillmate in the tray; kept in quillmate.conf as it changes.
    Q_PROPERTY(bool closeToTray READ closeToTray WRITE setCloseToTray NOTIFY closeToTrayChanged)
    /// Why the switch cannot be changed: "This desktop has no system tray", or "set by
    /// --close-to-tray" when an option or the environment decides; else "".
    Q_PROPERTY(QString closeToTrayNote READ closeToTrayNote NOTIFY closeToTrayNoteChanged)
    /// "Takes effect at the next start" when the switch is on but this run has no tray icon (it
    /// started with close-to-tray off, and the tray is set up only at start); else "".
    Q_PROPERTY(QString closeToTrayHint READ closeToTrayHint NOTIFY closeToTrayChanged)

public:
    explicit SettingsSheetState(QObject *parent = nullptr);

    SettingsFieldModel *fields() const { return m_fields; }
    bool isSaving() const { return m_saving; }
    QString status() const { return m_status; }
    QString configFile() const { return m_configFile; }
    void setConfigFile(const QString &path);
    bool closeToTray() const;
    void setCloseToTray(bool enabled);
    QString closeToTrayNote() const { return m_closeToTrayNote; }
    QString closeToTrayHint() const;

    /// Fills the fields from the settings in force (when the sheet opens).
    Q_INVOKABLE void reload();
    /// Sets the text of a field and checks it; false when it cannot be used.
    Q_INVOKABLE bool edit(int row, const QString &text);
    /// Keeps every changed field (nothing while a field has an error).
    Q_INVOKABLE void save();
    /// The same, finishing when everything is kept (tests).
    QCoro::Task<> saveChanges();

Q_SIGNALS:
    void savingChanged();
    void statusChanged();
    void configFileChanged();
    void closeToTrayChanged();
    void closeToTrayNoteChanged();
    /// Everything was kept.
    void saved();

private:
    void setStatus(const QString &status);

    SettingsFieldModel *m_fields = nullptr;
    QString m_configFile;
    QString m_status;
    QString m_closeToTrayNote;
    bool m_saving = false;
};
