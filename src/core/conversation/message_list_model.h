#pragma once

#include "model/chat_message.h"

#include <QAbstractListModel>
#include <QHash>

// The conversation as a list model for the message list. Owns the messages; everything that
// changes them goes through here so the view follows every change.
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
    /// Number of messages.
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        RoleRole = Qt::UserRole + 1, ///< "role": "user" or anything else (drawn as bot)
        TextRole,                    ///< "text", "" when absent
        ImageKeyRole,                ///< "imageKey": the picture's key in MessageImages, "" when absent
        ViewModeRole,                ///< "viewMode", "" when absent
        IsUserRole,                  ///< true when "role" is "user"
        HasImageRole,                ///< true when the message carries "image"
        IsMarkdownRole,              ///< true when the text is shown rendered (showsRendered())
        ShownTextRole,               ///< "text" in the window's language when Quillmate wrote it
        EndedRole,                   ///< "ended": "stopped" or "cutOff" for a partial answer, else ""
        ReadableTextRole,            ///< "readableText": the text as shown, without markup (screen readers)
        VersionCountRole,            ///< how many versions the answer has (1 when never regenerated)
        ShownVersionRole,            ///< the 0-based place of the version shown
    };
    Q_ENUM(Role)

    explicit MessageListModel(QObject *parent = nullptr);
    ~MessageListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const ChatMessages &list() const { return m_messages; }
    const ChatMessage &at(int row) const { return m_messages.at(row); }
    bool isValidRow(int row) const { return row >= 0 && row < m_messages.size(); }
    void append(ChatMessage message);
    void reset(ChatMessages messages);
    /// Replaces one message in place.
    void replace(int row, ChatMessage message);
    /// A regenerated answer: `answer` becomes the newest version of message `row`, shown
    /// (AnswerVersions); false, and nothing changes, when the row cannot take one.
    bool addVersion(int row, const ChatMessage &answer);
    /// The same for an answer of several messages (a tool's): `answer` becomes the newest version
    /// of the answer shown in rows `first`..`row` and takes their place; the row of its last
    /// message, -1 (nothing changed) when the rows cannot take one.
    int addVersion(int first, int row, const ChatMessages &answer);
    /// Shows version `index` of the answer whose last message is `row`; false when there is none.
    bool showVersion(int row, int index);
    /// Drops the version shown by the answer whose last message is `row` (AnswerVersions).
    bool dropShownVersion(int row);
    /// Removes the last message (nothing when there is none).
    void removeLast();
    /// Sets the view mode of one message in place (the markdown toggle).
    void setViewMode(int row, const QString &viewMode);
    /// True when `message`'s text is shown rendered from markdown: "viewMode" is "markdown", or
    /// an answer's text carries no view mode at all (a quiz, an imported conversation). A stored
    /// "raw" is honoured; a question and a picture without a view mode stay as they are.
    static bool showsRendered(const ChatMessage &message);
    /// What a screen reader reads for `message`: its shown text, and for a rendered answer the
    /// plain text of what is drawn, code blocks announced with their language.
    static QString readableText(const ChatMessage &message);
    /// The key under which message `row`'s picture is registered in MessageImages ("" for none).
    QString imageKey(int row) const { return m_imageKeys.value(row); }

Q_SIGNALS:
    void countChanged();
    /// A new answer arrived as a version of message `row` rather than as a row of its own.
    void versionAdded(int row);

private:
    void registerImage(int row);
    void forgetImages();
    /// Puts `rows` in place of the `count` rows from `first` on.
    void replaceRows(int first, int count, const ChatMessages &rows);

    ChatMessages m_messages;
    QHash<int, QString> m_imageKeys; // by row, only for messages with a picture
};
