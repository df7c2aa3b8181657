#pragma once

#include "settings/setting_origin.h"

#include <QAbstractListModel>
#include <QStringList>

struct Settings;

// The editable settings of the settings sheet, one row each: the addresses, keys and request
// timeout. A row holds the text being edited and why it cannot be used, if so.
class SettingsFieldModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1, ///< the setting's option name ("base-url")
        LabelRole,                   ///< the field's label
        TextRole,                    ///< the text in the field (a key field starts empty)
        PlaceholderRole,             ///< the hint inside an empty field (a stored key, masked)
        SecretRole,                  ///< a key: typed hidden, kept in the system keyring
        FixedNoteRole,               ///< "set by --base-url" when read-only, else ""
        ErrorRole,                   ///< why the text cannot be used, else ""
        RestartNoteRole,             ///< "applies after restart" for a setting not applied live
        WarningRole,                 ///< what will not work as given, though it may be kept, else ""
    };
    Q_ENUM(Role)

    explicit SettingsFieldModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Fills the rows from the settings in force.
    void load(const Settings &settings, const SettingOrigins &origins);
    /// What the fields hold is kept now: key fields empty again, their keys stored.
    void markSaved();
    /// Sets a row's text and checks it; false when it cannot be used.
    bool setText(int row, const QString &text);
    /// The row of a setting, -1 when none.
    int rowOf(const QString &name) const;

    struct Field
    {
        QString name;
        QString label;
        bool secret = false;
        bool appliesLive = true;
        QString text;        // as edited
        QString loadedText;  // as loaded: an unchanged field is not written
        bool hasStoredKey = false;
        QString fixedNote;
        QString error;
    };
    const QList<Field> &fields() const { return m_fields; }
    bool hasErrors() const;

private:
    /// The proxy names a user but no password is kept or typed: it would be refused.
    bool proxyLacksPassword() const;

    QList<Field> m_fields;
};
