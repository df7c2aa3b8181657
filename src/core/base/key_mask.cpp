#include "key_mask.h"

#include <QUrl>

#include <algorithm>

QString KeyMask::mask(QString text, const QStringList &secrets)
{
    QStringList forms;
    for (const QString &secret : secrets) {
        if (secret.isEmpty())
            continue;
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
        QString formEncoded = encoded;
        formEncoded.replace(QLatin1String("%20"), QLatin1String("+"));
        for (const QString &form : { secret, encoded, formEncoded }) {
            if (!forms.contains(form))
                forms.append(form);
        }
    }
    // Longest first, so a form that contains another is replaced whole.
    std::sort(forms.begin(), forms.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    const QString maskText = QString::fromLatin1(kMask);
    for (const QString &form : std::as_const(forms))
        text.replace(form, maskText);
    return text;
}
