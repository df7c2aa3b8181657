/*
 * Keeps a small summary of each stored session in memory and queues the whole index as lazily made
 * JSON text in a batch. Changes go to two places: m_entries, which answers lookups, and a chain of
 * links over an immutable base, from which the text is made. m_base with m_changes applied must
 * equal m_entries, so whoever changes one records the other. put() and drop() leave applying the
 * batch to their caller, while rebuildMissing() parses documents on a worker, merges the results
 * on the index's own thread and applies its own batch.
 */
#include "session_index.h"

#include "model/session_document.h"
#include "storage/lazy_string.h"

#include <QDateTime>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {
const QString kAllSessions = QStringLiteral("all_sessions");

// A static local is built at the first call, so the clock can be set or read without regard to
// initialisation order. All indexes share it.
SessionIndex::Clock &clockSlot()
{
    static SessionIndex::Clock clock;
    return clock;
}
} // namespace

SessionIndex::SessionIndex(PreferenceStore *store) : QObject(store), m_store(store)
{
    if (const std::optional<QString> text = store->getString(QString::fromLatin1(kKey)))
        m_entries = fromJson(*text);
    // QHash shares its data between copies, so this is cheap until the next change to m_entries,
    // which then leaves the base untouched.
    m_base = std::make_shared<const Entries>(m_entries);
}

SessionIndex *SessionIndex::of(PreferenceStore *store)
{
    // A child of the store: a test's fresh store gets a fresh index.
    if (auto *index = store->findChild<SessionIndex *>(QString(), Qt::FindDirectChildrenOnly))
        return index;
    // The constructor makes the store its parent, which both owns the index and lets the search
    // above find it next time.
    return new SessionIndex(store);
}

void SessionIndex::setClock(Clock clock)
{
    clockSlot() = std::move(clock);
}

qint64 SessionIndex::now()
{
    const Clock &clock = clockSlot();
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

std::optional<SessionIndexEntry> SessionIndex::entry(const QString &id) const
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.cend())
        return std::nullopt;
    return *it;
}

QStringList SessionIndex::missing(const QStringList &ids) const
{
    QStringList out;
    for (const QString &id : ids) {
        if (!m_entries.contains(id))
            out.append(id);
    }
    return out;
}

void SessionIndex::put(PreferenceStore::Batch &batch, const QString &id, const SessionIndexEntry &entry)
{
    // m_entries has to change before record() runs: a fold copies m_entries as the new base and
    // would otherwise lose this change.
    m_entries.insert(id, entry);
    record(id, entry);
    addTo(batch);
}

void SessionIndex::drop(PreferenceStore::Batch &batch, const QString &id)
{
    m_entries.remove(id);
    // The removal needs a link of its own, because the base may still hold the entry.
    record(id, std::nullopt);
    addTo(batch);
}

void SessionIndex::record(const QString &id, std::optional<SessionIndexEntry> entry)
{
    // Folding copies every entry once, after a quarter as many changes: a constant share per save.
    // The cap keeps the chain short enough to free without deep recursion.
    const int foldAfter = std::clamp(int(m_entries.size()) / 4, 32, 1024);
    // With 100 entries a quarter is 25, raised to 32, so the 33rd change folds; with 10,000 it is
    // 2,500, cut to 1,024. The folding change gets no link, as the new base already contains it.
    if (++m_changeCount > foldAfter) {
        m_base = std::make_shared<const Entries>(m_entries);
        m_changes.reset();
        m_changeCount = 0;
        return;
    }
    // The new link points to the former head. Existing links are never altered, so snapshots taken
    // earlier can share them.
    m_changes = std::make_shared<const ChangeLink>(ChangeLink { id, std::move(entry), m_changes });
}

SessionIndex::Entries SessionIndex::applied(const Entries &base, const ChangeLink *newest)
{
    std::vector<const ChangeLink *> links;
    for (const ChangeLink *link = newest; link; link = link->older.get())
        links.push_back(link);
    Entries out = base;
    // The links were collected newest first and are applied backwards, so the latest change to an
    // id wins: a put followed by a drop inserts and then removes it.
    for (auto it = links.crbegin(); it != links.crend(); ++it) {
        if ((*it)->entry)
            out.insert((*it)->id, *(*it)->entry);
        else
            out.remove((*it)->id);
    }
    return out;
}

// The lambda holds shared pointers and not `this`. Later changes replace the members but not what
// was captured, so the text shows the index as it was at this call, whenever and on whichever
// thread it is made.
void SessionIndex::addTo(PreferenceStore::Batch &batch) const
{
    // The text is made from this snapshot by whoever needs it first, normally the disk writer;
    // nothing here copies the entries.
    batch.setLazyString(QString::fromLatin1(kKey),
                        std::make_shared<const LazyString>([base = m_base, changes = m_changes] {
                            return toJson(applied(*base, changes.get()));
                        }));
}

void SessionIndex::rebuildMissing()
{
    if (m_rebuilding)
        return;
    const QStringList ids = missing(m_store->getStringList(kAllSessions).value_or(QStringList {}));
    if (ids.isEmpty())
        return;
    m_rebuilding = true;
    // The documents are plain strings shared with the store; only the parsing is heavy.
    auto documents = std::make_shared<std::vector<std::pair<QString, std::optional<QString>>>>();
    documents->reserve(ids.size());
    // The store is read here, on the calling thread; the worker touches only `documents` and
    // `found`.
    for (const QString &id : ids)
        documents->emplace_back(id, m_store->getString(QStringLiteral("session_") + id));
    auto found = std::make_shared<Entries>();
    QThread *worker = QThread::create([documents, found] {
        for (const auto &[id, document] : *documents)
            found->insert(id, entryFromDocument(document));
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // With `this` as context the handler runs on the index's thread and is not called once the
    // index is destroyed. The worker has finished by then, so `found` needs no lock.
    connect(worker, &QThread::finished, this, [this, found] {
        // Cleared before rebuilt() is emitted, so that a slot can start another rebuild.
        m_rebuilding = false;
        // Sessions saved, cleared or deleted meanwhile keep what the UI thread wrote.
        const QStringList listed = m_store->getStringList(kAllSessions).value_or(QStringList {});
        bool added = false;
        for (auto it = found->cbegin(); it != found->cend(); ++it) {
            if (listed.contains(it.key()) && !m_entries.contains(it.key())) {
                m_entries.insert(it.key(), it.value());
                record(it.key(), it.value());
                added = true;
            }
        }
        // One batch carries all added entries, instead of one write for each session.
        if (added) {
            PreferenceStore::Batch batch;
            addTo(batch);
            m_store->apply(std::move(batch));
        }
        // Emitted even when nothing was added, so a listener must not take new entries for
        // granted.
        Q_EMIT rebuilt();
    });
    worker->start();
}

std::string SessionIndex::toJson(const Entries &entries)
{
    nlohmann::json object = nlohmann::json::object(); // sorted keys: the same index, the same bytes
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        object[it.key().toStdString()] = {
            { "title", it->title.toStdString() },
            { "activity", it->lastActivityMs },
            { "messages", it->messageCount },
        };
    }
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

SessionIndex::Entries SessionIndex::fromJson(const QString &text)
{
    Entries entries;
    const nlohmann::json object = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (!object.is_object())
        return entries;
    for (const auto &[id, value] : object.items()) {
        if (!value.is_object())
            continue;
        SessionIndexEntry entry;
        const auto title = value.find("title");
        const auto activity = value.find("activity");
        const auto messages = value.find("messages");
        // A damaged entry is left out, so the rebuild reads its document again.
        if (title == value.end() || !title->is_string())
            continue;
        entry.title = QString::fromStdString(title->get<std::string>());
        // Only the title decides whether an entry counts. {"title":"X"} alone gives activity 0 and
        // 0 messages, while an entry without a title is skipped and then reported by missing().
        if (activity != value.end() && activity->is_number_integer())
            entry.lastActivityMs = activity->get<qint64>();
        if (messages != value.end() && messages->is_number_integer())
            entry.messageCount = messages->get<int>();
        entries.insert(QString::fromStdString(id), entry);
    }
    return entries;
}

SessionIndexEntry SessionIndex::entryFromDocument(const std::optional<QString> &document)
{
    SessionIndexEntry entry { QStringLiteral("New Chat"), 0, 0 };
    if (!document)
        return entry;
    // The entry is changed only after parsing has succeeded, so a failure leaves the defaults
    // whole. An empty title keeps "New Chat" but still gets the real message count. The activity
    // stays 0, as it is not taken from the document.
    try {
        const SessionDocument parsed = SessionDocument::fromJson(*document);
        if (!parsed.title.isEmpty())
            entry.title = parsed.title;
        entry.messageCount = int(parsed.messages.size());
    } catch (const SessionDocumentError &) {
        // Listed as "New Chat", as the drawer always showed an unreadable session.
    }
    return entry;
}
