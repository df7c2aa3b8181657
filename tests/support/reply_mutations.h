#pragma once

#include "raw_reply_server.h"

#include <QList>
#include <QString>

#include <cstdint>

// Replies shaped like the real services' answers, broken in the ways servers and networks break
// them: each case names the user action, the reply its first request gets, how that reply is
// broken, and the seed that picks where.
namespace ReplyMutations {

enum class Operation { Send, ImageForm, ArticleForm, QuizForm, WeatherTool, NewsTool, Report };

enum class Base {
    ChatContent,
    ChatImageTool,
    ChatArticleTool,
    ChatQuizTool,
    ChatWeatherTool,
    ChatNewsTool,
    ChatGuidanceTool,
    ChatSwitchModelTool,
    Images,
    ArticleContent,
    ArticleWithImage,
    QuizContent,
    Weather,
    News,
    Report,
};

enum class Kind {
    None,              // the reply as the service sends it
    DeepNesting,       // 100,000 '[' alone, closed, or in place of a member
    Truncated,         // cut at a random byte (the HTTP body itself is whole)
    WrongTypes,        // random members turned into another JSON type
    InvalidUtf8,       // bytes that are not UTF-8, labelled charset=utf-8
    EmptyBody,         // no body at all
    HtmlError,         // a 4xx/5xx HTML page that quotes the request
    BadChunking,       // a chunk size that lies, garbage for a size, no last chunk
    ClosedMidBody,     // Content-Length larger than what is sent, then closed
    StallAfterHeaders, // the head (and maybe part of the body), then silence
    StallSilent,       // not a byte
    Redirect,          // 301/302/303/307/308 to another server
    HugeAnnounced,     // Content-Length of 40 MB, a few MB sent
    HugeChunked,       // a chunked body growing past the cap
    ContentNull,       // the message's "content" is null
    ContentMissing,    // the message has no "content"
    ContentEmpty,      // the message's "content" is ""
    ContentNameBroken, // the member name "content" broken by bytes that are not UTF-8
};

struct Case
{
    Operation operation = Operation::Send;
    Base base = Base::ChatContent;
    Kind kind = Kind::None;
    std::uint32_t seed = 0;

    QString name() const;
};

QString operationName(Operation operation);
QString baseName(Base base);
QString kindName(Kind kind);
bool isStall(Kind kind);
/// Whether `kind` can break `base`: the content kinds need a reply with a chat message.
bool appliesTo(Kind kind, Base base);

/// The normal run's cases: every operation with each reply its first request can get, crossed
/// with every kind but the stalls; a second seed for the kinds that pick a place at random; and
/// each stall once per operation.
QList<Case> standardCases(std::uint32_t seed);
/// Every operation, reply and kind once.
QList<Case> crossProduct(std::uint32_t seed);
/// `count` cases drawn at random; stalls (a second each at least) get `stallShare` of them.
QList<Case> randomCases(int count, std::uint32_t seed, double stallShare);

/// The path the first request of a case goes to.
QByteArray firstPath(Base base);
/// The service's well-formed answer body for a request to `path` (a follow-up request).
QByteArray wellFormedBody(const QByteArray &path);
/// The base reply's body.
QByteArray baseBody(Base base);
/// The bytes a case answers its first request with. `elsewhere` is the base address of another
/// server, for redirects; `request` is quoted by error pages.
RawReplyServer::Script mutatedAnswer(const Case &c, const TestServer::Request &request, const QString &elsewhere);
/// A plain, well-formed answer for a follow-up request.
RawReplyServer::Script wellFormedAnswer(const TestServer::Request &request);

} // namespace ReplyMutations
