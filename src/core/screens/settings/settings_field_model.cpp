#include "settings_field_model.h"

#include "base/key_mask.h"
#include "settings/settings.h"

#include <QCoreApplication>

#include <algorithm>

SettingsFieldModel::SettingsFieldModel(QObject *parent)
    : QAbstractListModel(parent)
{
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
        // Never any part of the key: only that there is one.
        return f.secret && f.hasStoredKey
            ? tr("%1 (kept in the system keyring)").arg(QLatin1String(KeyMask::kMask))
            : QString();
    case SecretRole:
        return f.secret;
    case FixedNoteRole:
        return f.fixedNote;
    case ErrorRole:
        return f.error;
    case RestartNoteRole:
        return f.appliesLive ? QString() : tr("applies after restart");
    default:
        return {};
    }
}

QHash<int, QByteArray> SettingsFieldModel::roleNames() const
{
    return { { NameRole, "name" },         { LabelRole, "label" },       { TextRole, "text" },
             { PlaceholderRole, "placeholder" }, { SecretRole, "secret" }, { FixedNoteRole, "fixedNote" },
             { ErrorRole, "error" },       { RestartNoteRole, "restartNote" } };
}

void SettingsFieldModel::load(const Settings &settings, const SettingOrigins &origins)
{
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
        if (f.name == QLatin1String("weather-key"))
            f.hasStoredKey = !settings.weatherKey.isEmpty();
        else if (f.name == QLatin1String("news-key"))
            f.hasStoredKey = !settings.newsKey.isEmpty();
        else if (f.name == QLatin1String("proxy-password"))
            f.hasStoredKey = !settings.proxyPassword.isEmpty();
        f.loadedText = f.text;
        f.fixedNote = origins.fixedNote(f.name);
        // Typed at start for this run only: the keyring's copy is not the one in force.
        if (f.name == QLatin1String("proxy-password") && settings.proxyPasswordFromStdin)
            f.fixedNote = QCoreApplication::translate("SettingOrigins", "set by %1")
                              .arg(QStringLiteral("--proxy-password-stdin"));
        f.error.clear();
    }
    endResetModel();
}

void SettingsFieldModel::markSaved()
{
    beginResetModel();
    for (Field &f : m_fields) {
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
    if (!f.fixedNote.isEmpty())
        return false;
    f.text = text;
    // An empty key field keeps the stored key.
    f.error = f.secret ? QString() : checkSettingValue(f.name, text);
    const QModelIndex i = index(row);
    Q_EMIT dataChanged(i, i, { TextRole, ErrorRole });
    return f.error.isEmpty();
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
    return std::any_of(m_fields.cbegin(), m_fields.cend(), [](const Field &f) { return !f.error.isEmpty(); });
}
