/*
 * Keeps the settings sheet's edits as rows of a flat list, built once from a fixed table in the
 * constructor. load() fills the rows from the settings in force, setText() takes one edit and
 * checks it, and markSaved() makes the current texts the new baseline. Nothing is written to disk
 * or keyring here: SettingsSheetState reads fields(), keeps what differs and then calls
 * markSaved(). A stored key never enters a row; the row only knows that one exists.
 */
#include "settings_field_model.h"

#include "base/key_mask.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>

SettingsFieldModel::SettingsFieldModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The name ties a row to the branches in load(), data() and SettingsSheetState::saveChanges().
    // A row whose name load() does not know is shown with empty text.
    const auto field = [](const char *name, const QString &label, bool secret, bool live) {
        Field f;
        f.name = QString::fromLatin1(name);
        f.label = label;
        f.secret = secret;
        f.appliesLive = live;
        return f;
    };
    // The service address is not switched under a running session: its key and catalogue
    // belong to the service it started with.
    m_fields = {
        field("base-url", tr("Service address"), false, false),
        field("weather-url", tr("Weather service address"), false, true),
        field("weather-key", tr("Weather service key"), true, true),
        field("news-url", tr("News service address"), false, true),
        field("news-key", tr("News service key"), true, true),
        field("request-timeout", tr("Request timeout (seconds)"), false, true),
        field("stream-answers", tr("Show answers as they are written (auto, on or off)"), false, true),
        field("proxy", tr("Proxy (empty: the system's proxy settings)"), false, true),
        field("proxy-password", tr("Proxy password"), true, true),
    };
}

int SettingsFieldModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant SettingsFieldModel::data(const QModelIndex &index, int role) const
{
    // Turns away an index that is out of range, has a parent or belongs to another model, so at()
    // below stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Field &f = m_fields.at(index.row());
    switch (role) {
    case NameRole:
        return f.name;
    case Qt::DisplayRole:
    case LabelRole:
        return f.label;
    case TextRole:
        return f.text;
    case PlaceholderRole:
        if (f.name == QLatin1String("proxy"))
            return QStringLiteral("http://host:port, socks5://user@host:port");
        // Never any part of the key: only that there is one. A key set by an option or the
        // environment is that one, not the keyring's: the fixed note says where it comes from.
        if (!f.secret || !f.hasStoredKey)
            return QString();
        return f.fixedNote.isEmpty() ? tr("%1 (kept in the system keyring)").arg(QLatin1String(KeyMask::kMask))
                                     : QLatin1String(KeyMask::kMask);
    case SecretRole:
        return f.secret;
    case FixedNoteRole:
        return f.fixedNote;
    case ErrorRole:
        return f.error;
    case RestartNoteRole:
        // Of the rows built in the constructor only "base-url" has appliesLive false, so it alone
        // shows this note.
        return f.appliesLive ? QString() : tr("applies after restart");
    case WarningRole:
        // Worked out at each read from two rows and stored nowhere, so setText() must announce
        // this role when either row changes.
        return f.name == QLatin1String("proxy") && proxyLacksPassword()
            ? tr("This proxy names a user, but no proxy password is kept: enter it under \"Proxy password\".")
            : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> SettingsFieldModel::roleNames() const
{
    return { { NameRole, "name" },         { LabelRole, "label" },       { TextRole, "text" },
             { PlaceholderRole, "placeholder" }, { SecretRole, "secret" }, { FixedNoteRole, "fixedNote" },
             { ErrorRole, "error" },       { RestartNoteRole, "restartNote" },
             { WarningRole, "warning" } };
}

void SettingsFieldModel::load(const Settings &settings, const SettingOrigins &origins)
{
    // A full reset, since any role of any row may change. Edits not yet saved are lost.
    beginResetModel();
    for (Field &f : m_fields) {
        if (f.name == QLatin1String("base-url"))
            f.text = settings.baseUrl.toString();
        else if (f.name == QLatin1String("weather-url"))
            f.text = settings.weatherUrl.toString();
        else if (f.name == QLatin1String("news-url"))
            f.text = settings.newsUrl.toString();
        else if (f.name == QLatin1String("request-timeout"))
            f.text = QString::number(settings.requestTimeoutSeconds);
        else if (f.name == QLatin1String("stream-answers"))
            f.text = settings.streamAnswers;
        else if (f.name == QLatin1String("proxy"))
            f.text = settings.proxyUrl.toString(QUrl::RemovePassword);
        else
            f.text.clear();
        // Key rows fell through to the clear() above; from here they take only whether a key
        // exists, which is what the placeholder shows.
        if (f.name == QLatin1String("weather-key"))
            f.hasStoredKey = !settings.weatherKey.isEmpty();
        else if (f.name == QLatin1String("news-key"))
            f.hasStoredKey = !settings.newsKey.isEmpty();
        else if (f.name == QLatin1String("proxy-password"))
            f.hasStoredKey = !settings.proxyPassword.isEmpty();
        // The baseline for saving: a timeout loaded as "30", changed to "45" and typed back to
        // "30" equals it again and is not written.
        f.loadedText = f.text;
        f.fixedNote = origins.fixedNote(f.name);
        // Typed at start for this run only: the keyring's copy is not the one in force.
        if (f.name == QLatin1String("proxy-password") && settings.proxyPasswordFromStdin)
            f.fixedNote = QCoreApplication::translate("SettingOrigins", "set by %1")
                              .arg(QStringLiteral("--proxy-password-stdin"));
        // Loaded values are not checked, so a row shows an error only after an edit.
        f.error.clear();
    }
    endResetModel();
}

void SettingsFieldModel::markSaved()
{
    beginResetModel();
    for (Field &f : m_fields) {
        // An empty key field leaves hasStoredKey as it was. Clearing a typed key also keeps the
        // next save from storing it again, because saveChanges() skips empty secret rows.
        if (f.secret && !f.text.isEmpty()) {
            f.hasStoredKey = true;
            f.text.clear();
        }
        f.loadedText = f.text;
    }
    endResetModel();
}

bool SettingsFieldModel::setText(int row, const QString &text)
{
    if (row < 0 || row >= m_fields.size())
        return false;
    Field &f = m_fields[row];
    // A read-only row refuses the edit and signals nothing. False here means the text was not
    // stored, unlike the false at the end, where it is kept along with its error.
    if (!f.fixedNote.isEmpty())
        return false;
    // Stored even when it fails the check, so the field keeps what was typed; hasErrors() then
    // holds back the save.
    f.text = text;
    // An empty key field keeps the stored key.
    f.error = f.secret ? QString() : checkSettingValue(f.name, text);
    const QModelIndex i = index(row);
    // The proxy's warning reads the proxy and its password.
    const bool isProxy = f.name == QLatin1String("proxy");
    Q_EMIT dataChanged(i, i, isProxy ? QList<int> { TextRole, ErrorRole, WarningRole } : QList<int> { TextRole, ErrorRole });
    // The password decides a warning that belongs to another row, so that row is announced too;
    // otherwise a view would go on showing the old warning.
    if (f.name == QLatin1String("proxy-password")) {
        const QModelIndex proxy = index(rowOf(QStringLiteral("proxy")));
        Q_EMIT dataChanged(proxy, proxy, { WarningRole });
    }
    return f.error.isEmpty();
}

bool SettingsFieldModel::proxyLacksPassword() const
{
    const int proxyRow = rowOf(QStringLiteral("proxy"));
    const int passwordRow = rowOf(QStringLiteral("proxy-password"));
    if (proxyRow < 0 || passwordRow < 0)
        return false;
    const Field &proxy = m_fields.at(proxyRow);
    const Field &password = m_fields.at(passwordRow);
    // An unusable address already shows its error, so no warning is added.
    if (!proxy.error.isEmpty())
        return false;
    const QUrl url(proxy.text.trimmed());
    return !url.userName().isEmpty() && url.password().isEmpty() && !password.hasStoredKey
        && password.text.isEmpty();
}

int SettingsFieldModel::rowOf(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name == name)
            return i;
    }
    return -1;
}

bool SettingsFieldModel::hasErrors() const
{
    // Key rows never count here, since setText() and load() leave their error empty.
    return std::any_of(m_fields.cbegin(), m_fields.cend(), [](const Field &f) { return !f.error.isEmpty(); });
}
