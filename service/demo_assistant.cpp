/*
 * Answers chat and article requests from fixed wording and keyword rules, without calling a model.
 * A chat message is lowercased for matching and then tried against a ladder of rules: the quiz
 * generator's own prompt, a call for guidance, a model switch, and the earliest request word. The
 * first rule that matches, and whose tool the request offers, decides the reply; otherwise a
 * canned note is sent. Arguments are cut from the original text at offsets found in the lowercase
 * copy, so the two must stay the same length. Article requests skip the ladder and have their
 * labelled prompt fields read directly.
 */
#include "demo_assistant.h"

#include "chat_reply.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace {
using json = DemoAssistant::json;

// Pairs a model id with its display name; requestedModel accepts either form and modelName turns
// an id into its name. The count in the type must match the rows: with fewer rows the spare pairs
// would hold null pointers, which the string conversions in requestedModel cannot take.
const std::array<std::pair<const char *, const char *>, 10> kModels {{
    {"gemini-1.5-flash", "Gemini 1.5"},
    {"gpt-4o-mini", "GPT4o Mini"},
    {"gpt-4", "GPT-4"},
    {"gpt-4o", "GPT-4o"},
    {"grok-2", "Grok-2"},
    {"gemini-1.5-pro", "Gemini 1.5 Pro"},
    {"deepseek-reasoner", "Deepseek R1"},
    {"deepseek-chat", "Deepseek V3"},
    {"gemini-2.0-flash", "Gemini 2"},
    {"gemini-2.0-pro", "Gemini 2 Pro"},
}};

std::string lower(std::string s)
{
    // Works byte by byte and keeps the length, which lets textAfter use positions from the lowered
    // text in the original. The unsigned char parameter matters because tolower is undefined for
    // negative values, which UTF-8 bytes would give where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// `chars` is a set of characters to drop from both ends, not a prefix or suffix. Text made up of
// nothing else gives an empty string.
std::string trim(const std::string &s, const char *chars = " \t\r\n")
{
    const auto begin = s.find_first_not_of(chars);
    if (begin == std::string::npos)
        return {};
    // A kept character exists at this point, so find_last_not_of cannot return npos and the length
    // is at least 1.
    return s.substr(begin, s.find_last_not_of(chars) - begin + 1);
}

bool isWordChar(char c)
{
    // The hyphen and dot count as part of a word so that a longer model name is not taken for a
    // shorter one: "gpt-4-turbo" is not "gpt-4", and "gemini 2.5" is not "gemini 2".
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// Position of `word` in `text` as a whole word (ASCII), or npos.
std::size_t findWord(const std::string &text, const std::string &word, std::size_t from = 0)
{
    // A hit inside a longer word does not end the search; it goes on one byte later. In "newspaper
    // news" the first "news" is refused because "p" follows it, and the one at 10 is returned.
    for (auto pos = text.find(word, from); pos != std::string::npos; pos = text.find(word, pos + 1)) {
        const bool startOk = pos == 0 || !std::isalnum(static_cast<unsigned char>(text[pos - 1]));
        const auto end = pos + word.size();
        const bool endOk = end >= text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
        if (startOk && endOk)
            return pos;
    }
    return std::string::npos;
}

// The original-case text that follows the first of `markers` found in `lowered`, cut at sentence
// punctuation and at the words in `stops`.
std::string textAfter(const std::string &original, const std::string &lowered,
                      const std::vector<std::string> &markers, const std::vector<std::string> &stops = {})
{
    // The order of `markers` is their priority, whatever their place in the text, so callers list
    // specific phrases before bare words such as "in" or "about". Just the first whole-word hit of
    // a marker is looked at.
    for (const auto &marker : markers) {
        const auto pos = findWord(lowered, marker);
        if (pos == std::string::npos)
            continue;
        auto start = pos + marker.size();
        // A full stop or comma does not end the text here, so "St. Louis" stays whole; such marks
        // are trimmed from the ends further down.
        auto end = original.find_first_of("?!\n", start);
        if (end == std::string::npos)
            end = original.size();
        // `end` can only shrink, so the earliest stop wins whatever the list order. For "weather
        // in Paris today?" the "?" sets the end first, then "today" moves it back, leaving
        // "Paris". A stop straight after the marker leaves nothing, and the next marker is tried.
        for (const auto &stop : stops) {
            const auto s = findWord(lowered, stop, start);
            if (s != std::string::npos && s < end)
                end = s;
        }
        auto result = trim(original.substr(start, end - start), " \t\r\n.,;:\"'");
        if (!result.empty())
            return result;
    }
    return {};
}

std::string stripArticle(std::string s)
{
    // One prefix at most is removed. "me " comes after "me a " and "me an " so that "me a fox"
    // becomes "fox" and not "a fox". The comparison is in lowercase, but the text returned keeps
    // its case.
    for (const char *a : {"a ", "an ", "the ", "some ", "me a ", "me an ", "me "}) {
        if (lower(s).rfind(a, 0) == 0) {
            s = s.substr(std::string(a).size());
            break;
        }
    }
    return trim(s);
}

std::string firstOf(const std::string &lowered, const std::vector<std::pair<std::string, std::string>> &options,
                    const std::string &fallback)
{
    // The order of the options decides, not their place in the text, and a word also matches
    // inside a longer one, so "teen" covers "teenagers". The value returned is the fixed spelling
    // the tool argument gets, not the user's word.
    for (const auto &[word, value] : options)
        if (lowered.find(word) != std::string::npos)
            return value;
    return fallback;
}

// `max` counts bytes, not characters, and the three dots come on top of it, so the result can be
// up to max + 3 bytes long.
std::string shorten(const std::string &s, std::size_t max)
{
    if (s.size() <= max)
        return s;
    auto cut = s.substr(0, max);
    // Do not split a UTF-8 sequence.
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80)
        cut.pop_back();
    // After the continuation bytes are gone, this drops the lead byte they belonged to. An ASCII
    // byte has its high bit clear and stays. A multi-byte character that ends exactly at the cut
    // is dropped too: "abéd" cut at 4 bytes gives "ab...".
    if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0x80))
        cut.pop_back();
    return cut + "...";
}

// The tool a message asks for. None ends in plainAnswer, and so does an intent whose tool the
// request does not offer.
enum class Intent { None, Image, Article, Quiz, News, Weather };

// The earliest plain request word decides, so "draw a logo for my news site" is a picture and
// "write an article about logos" is an article.
Intent intentOf(const std::string &lowered)
{
    // Matched as whole words, so "drawing" or "quizzes" does not trigger; a further form needs its
    // own row.
    const std::vector<std::pair<std::string, Intent>> triggers {
        {"draw", Intent::Image},       {"logo", Intent::Image},      {"picture", Intent::Image},
        {"image", Intent::Image},      {"illustration", Intent::Image}, {"paint", Intent::Image},
        {"sketch", Intent::Image},     {"photo", Intent::Image},     {"article", Intent::Article},
        {"blog post", Intent::Article}, {"essay", Intent::Article},  {"quiz", Intent::Quiz},
        {"news", Intent::News},        {"headlines", Intent::News},  {"weather", Intent::Weather},
        {"forecast", Intent::Weather},
    };
    Intent best = Intent::None;
    // npos is the largest value, so the first word found beats it, while a word that is missing
    // returns npos and fails the `<` test. In "draw a logo for my news site" the hits are at 0, 7
    // and 19, so "draw" at 0 wins.
    auto bestPos = std::string::npos;
    for (const auto &[word, intent] : triggers) {
        const auto pos = findWord(lowered, word);
        if (pos < bestPos) {
            bestPos = pos;
            best = intent;
        }
    }
    return best;
}

bool asksForGuidance(const std::string &lowered)
{
    // These single words must be the whole message apart from spaces and end marks: "Help!" asks
    // for guidance, but "help me write an essay" goes on to the other rules. The phrases below
    // count anywhere in the text.
    const std::string bare = trim(lowered, " \t\r\n.?!");
    if (bare == "help" || bare == "features" || bare == "guide")
        return true;
    for (const char *phrase : {"what can you do", "what do you do", "your features", "app features",
                               "how do i use", "how to use", "how does this app", "what can this app",
                               "show me the features", "help me use"})
        if (lowered.find(phrase) != std::string::npos)
            return true;
    return false;
}

// "switch to GPT-4o", "use deepseek-chat for this": the model named after the verb.
std::string requestedModel(const std::string &lowered)
{
    // The model must follow the verb directly, since each verb ends in its space and the rest is
    // compared from its start. A verb with no known model after it does not end the search; the
    // next verb is tried.
    for (const char *verb : {"switch to ", "change to ", "switch model to ", "change model to ", "use the model ",
                             "use model ", "use "}) {
        const auto pos = lowered.find(verb);
        if (pos == std::string::npos)
            continue;
        const auto rest = lowered.substr(pos + std::string(verb).size());
        // Longest match first, so "gpt-4o-mini" is not read as "gpt-4".
        std::string best;
        std::size_t bestLength = 0;
        for (const auto &[id, name] : kModels) {
            // Both the id and the lowercase display name are accepted, so "use deepseek r1" gives
            // "deepseek-reasoner".
            for (const std::string &candidate : {std::string(id), lower(name)}) {
                // The length test makes the result independent of the table's order. In "use
                // gemini 2 pro" both "gemini 2" (8 characters) and "gemini 2 pro" (12) match and
                // end at a word boundary, and the longer one gives "gemini-2.0-pro".
                if (rest.rfind(candidate, 0) == 0 && candidate.size() > bestLength
                    && (rest.size() == candidate.size() || !isWordChar(rest[candidate.size()]))) {
                    best = id;
                    bestLength = candidate.size();
                }
            }
        }
        if (!best.empty())
            return best;
    }
    return {};
}

std::string bulletList(const std::vector<std::string> &items)
{
    std::string out;
    for (const auto &item : items)
        out += "- " + item + "\n";
    return out;
}

// Each example is worded to match a rule in chat(), so a change to the trigger words or phrases
// should be checked against this list as well.
const char *kTryThese = "- *Draw a cartoon fox reading a book*\n"
                        "- *Write an article about urban gardening*\n"
                        "- *Make a quiz about the solar system*\n"
                        "- *Show me the news about renewable energy*\n"
                        "- *What's the weather in Paris?*\n"
                        "- *Switch to GPT-4o and write a haiku*\n"
                        "- *What can you do?*\n";

// The reply for a message that led to no tool call: a greeting, or a note that quotes the
// question.
std::string plainAnswer(const std::string &modelId, const ChatReply::UserTurn &turn)
{
    const auto lowered = lower(turn.text);
    // A model id that is not in the table is shown as it was sent.
    const std::string name = DemoAssistant::modelName(modelId).empty() ? modelId : DemoAssistant::modelName(modelId);
    std::string out;
    const std::string bare = trim(lowered, " \t\r\n.?!");
    // The space in the prefixes "hello " and "hi " keeps words such as "history" from counting as
    // a greeting.
    if (bare == "hi" || bare == "hello" || bare == "hey" || bare.rfind("hello ", 0) == 0 || bare.rfind("hi ", 0) == 0) {
        out = "## Hello! 👋\n\nI'm the Quillmate demo assistant, answering as **" + name
              + "**. I run entirely on this computer, so my answers are simple, but every tool of the "
                "app works. Try one of these:\n\n"
              + kTryThese;
        return out;
    }
    out = "### Demo answer from " + name + "\n\n";
    out += "You asked:\n\n> " + shorten(turn.text, 400) + "\n\n";
    // The 3/4 turns a base64 length into the size of the data, as four characters carry three
    // bytes: 40960 gives 30720 bytes, shown as 30 KB.
    if (turn.images > 0)
        out += "I received **" + std::to_string(turn.images) + " image attachment"
               + (turn.images > 1 ? "s" : "") + "** (" + std::to_string(turn.imageBytes * 3 / 4 / 1024)
               + " KB). In demo mode I can't look inside pictures, but the upload worked.\n\n";
    // Looks for substrings, so "programming" brings the sample too. The sample is the same C++
    // program whatever language was asked for.
    if (lowered.find("code") != std::string::npos || lowered.find("program") != std::string::npos) {
        out += "Here is a small example:\n\n```cpp\n#include <iostream>\n\nint main()\n{\n"
               "    std::cout << \"Hello from Quillmate\\n\";\n}\n```\n\n";
    }
    out += "This service runs in **demo mode**: it understands requests for the app's tools and answers "
           "everything else with this note. Connect it to a real model provider (bridge mode) for full "
           "answers. Things to try:\n\n";
    out += kTryThese;
    return out;
}

std::string placeFrom(const std::string &text, const std::string &lowered)
{
    // The bare "in", "for" and "at" catch looser wording: "What's the weather like in Paris right
    // now?" has no "weather in", but "in" gives "Paris". "right now" is a stop besides "now" so
    // that "right" does not stay in the place.
    auto place = textAfter(text, lowered, {"weather in", "weather for", "weather at", "forecast for",
                                            "forecast in", "in", "for", "at"},
                           {"today", "tomorrow", "this week", "now", "right now", "please"});
    place = stripArticle(place);
    return place.empty() ? std::string("New York") : place;
}

std::string topicFrom(const std::string &text, const std::string &lowered, const std::string &fallback,
                      const std::vector<std::string> &markers, const std::vector<std::string> &stops = {})
{
    auto topic = stripArticle(textAfter(text, lowered, markers, stops));
    return topic.empty() ? fallback : topic;
}

json imageArguments(const std::string &text, const std::string &lowered)
{
    // "Please draw me a small cartoon fox" gives the prompt "small cartoon fox", the style
    // "cartoon" and the resolution "256x256". Words that set the style or size stay in the prompt.
    std::string prompt = textAfter(text, lowered, {"draw", "paint", "sketch", "generate", "create", "make", "design"});
    prompt = stripArticle(prompt);
    // A request without one of these verbs, such as "a picture of a cat", becomes the prompt as a
    // whole.
    if (prompt.empty())
        prompt = trim(text);
    const auto style = firstOf(lowered,
                               {{"cartoon", "cartoon"}, {"comic", "cartoon"}, {"abstract", "abstract"},
                                {"vintage", "vintage"}, {"retro", "vintage"}, {"old-fashioned", "vintage"},
                                {"fantasy", "fantasy"}, {"magical", "fantasy"}, {"dragon", "fantasy"}},
                               "realistic");
    // Numbers are listed before size words, so "a large 256 image" gives "256x256".
    const auto resolution = firstOf(lowered, {{"1024", "1024x1024"}, {"256", "256x256"}, {"large", "1024x1024"},
                                              {"small", "256x256"}, {"tiny", "256x256"}},
                                    "512x512");
    return {{"prompt", prompt}, {"style", style}, {"resolution", resolution}};
}

json articleArguments(const std::string &text, const std::string &lowered)
{
    // The stops keep the audience and keywords out of the topic. "Write a formal article about
    // bees for teachers with keywords honey, hives" gives the topic "bees", the keywords "honey,
    // hives", the tone "formal" and the audience "teachers".
    const auto topic = topicFrom(text, lowered, "technology",
                                 {"article about", "article on", "blog post about", "blog post on", "essay about",
                                  "essay on", "about", "on"},
                                 {"for", "with", "in a", "using"});
    auto keywords = textAfter(text, lowered, {"keywords", "keyword", "mentioning", "including"});
    keywords = trim(keywords, " :\t");
    // Without keywords in the request, the topic in lowercase serves as the keyword.
    if (keywords.empty())
        keywords = lower(topic);
    const auto tone = firstOf(lowered,
                              {{"formal", "formal"}, {"casual", "casual"}, {"persuasive", "persuasive"},
                               {"friendly", "friendly"}},
                              "neutral");
    auto audience = stripArticle(textAfter(text, lowered, {"for"}, {"with", "in a", "using"}));
    if (audience.empty())
        audience = "general readers";
    const auto style = firstOf(lowered, {{"narrative", "narrative"}, {"story", "narrative"},
                                         {"technical", "technical"}},
                               "informative");
    return {{"topic", topic}, {"keywords", keywords}, {"tone", tone}, {"audience", audience}, {"style", style}};
}

json quizArguments(const std::string &text, const std::string &lowered)
{
    // "Make a fun true or false quiz about space for kids" gives the topic "space", the audience
    // "children", the tone "light-hearted" and the structure "true-false".
    const auto topic = topicFrom(text, lowered, "science", {"quiz about", "quiz on", "about", "on"},
                                 {"for", "with"});
    const auto audience = firstOf(lowered,
                                  {{"children", "children"}, {"kids", "children"}, {"teen", "teens"},
                                   {"expert", "experts"}, {"everyone", "general"}, {"general", "general"}},
                                  "students");
    const auto tone = firstOf(lowered,
                              {{"fun", "light-hearted"}, {"light", "light-hearted"}, {"hard", "challenging"},
                               {"challenging", "challenging"}, {"difficult", "challenging"},
                               {"engaging", "engaging"}},
                              "educational");
    const auto structure = firstOf(lowered,
                                   {{"true/false", "true-false"}, {"true or false", "true-false"},
                                    {"true-false", "true-false"}, {"short answer", "short-answer"},
                                    {"short-answer", "short-answer"}},
                                   "multiple-choice");
    return {{"topic", topic}, {"audience", audience}, {"tone", tone}, {"structure", structure}};
}

// The quiz generator's prompt: "Generate a detailed <structure> quiz on the topic of <topic>...".
bool parseQuizPrompt(const std::string &text, std::string &structure, std::string &topic, std::string &audience)
{
    // These two literals must match the generator's prompt letter for letter, case included, since
    // the text is not lowercased here. The output strings are written after both have been found,
    // so a false result leaves them untouched.
    const std::string head = "Generate a detailed ";
    const std::string middle = " quiz on the topic of ";
    if (text.rfind(head, 0) != 0)
        return false;
    const auto m = text.find(middle);
    if (m == std::string::npos)
        return false;
    structure = text.substr(head.size(), m - head.size());
    auto rest = text.substr(m + middle.size());
    topic = trim(rest.substr(0, rest.find('\n')));
    const auto a = rest.find(" for audience: ");
    // 15 is the length of " for audience: ". With no newline after it, find returns npos and the
    // count stays huge, which substr cuts to the end of the text.
    audience = a == std::string::npos ? std::string() : trim(rest.substr(a + 15, rest.find('\n', a) - a - 15));
    return true;
}

std::string quizText(const std::string &structure, const std::string &topic, const std::string &audience)
{
    const std::string t = topic.empty() ? std::string("general knowledge") : topic;
    std::string out = "Quiz: " + t + (audience.empty() ? "" : " (for " + audience + ")") + "\n\n";
    // The number of stems sets the number of questions. The true-or-false statements below are
    // indexed by the same counter, so both arrays and the answer lines must be kept at the same
    // count.
    const std::array<std::string, 5> stems {
        "Which statement best describes the main idea of " + t + "?",
        "Which of these is most closely connected with " + t + "?",
        "Why do people study " + t + "?",
        "Which example shows " + t + " in everyday life?",
        "What is a good first step when learning about " + t + "?",
    };
    for (std::size_t i = 0; i < stems.size(); ++i) {
        out += std::to_string(i + 1) + ". ";
        if (structure == "true-false") {
            out += "True or false: " + t + " " + std::array<std::string, 5> {
                "can be explained with a few simple ideas.", "has no practical uses.",
                "is still being studied today.", "appears in everyday life.", "can only be learned from books."}[i]
                   + "\n";
        } else if (structure == "short-answer") {
            out += stems[i] + "\n   Answer: ____________\n";
        } else {
            // The branch for any structure other than the two above, an empty one included.
            out += stems[i] + "\n   a) The first option\n   b) The second option\n   c) The third option\n"
                   "   d) All of the above\n";
        }
        out += "\n";
    }
    out += "Answers: ";
    // This key follows the order of the statements in the loop: the second and fifth are the false
    // ones. Reordering them means changing this line.
    if (structure == "true-false")
        out += "1 True, 2 False, 3 True, 4 True, 5 False";
    else if (structure == "short-answer")
        out += "open answers; discuss them together";
    else
        out += "1 a, 2 b, 3 d, 4 c, 5 a";
    return out;
}

// Pulls "Generate a detailed article on the topic of X \n with the following keywords: Y ..." apart.
std::string promptField(const std::string &text, const std::string &marker)
{
    // Takes what follows the first `marker` up to the end of that line, or to the end of the text
    // when no newline follows. A missing marker gives an empty string, which article() reads as
    // "not given".
    const auto pos = text.find(marker);
    if (pos == std::string::npos)
        return {};
    const auto start = pos + marker.size();
    return trim(text.substr(start, text.find('\n', start) - start));
}
} // namespace

std::string DemoAssistant::modelName(const std::string &id)
{
    for (const auto &[modelId, name] : kModels)
        if (id == modelId)
            return name;
    // Empty means unknown; plainAnswer relies on this to fall back to the id.
    return {};
}

DemoAssistant::json DemoAssistant::chat(const json &request) const
{
    // The default covers a missing "model"; a value that is there but is not a string makes
    // value() throw, as does a request that is not an object.
    const auto model = request.value("model", std::string("gemini-2.0-flash"));
    const auto turn = ChatReply::lastUserTurn(request);
    const std::string &text = turn.text;
    const auto lowered = lower(text);

    std::string structure, topic, audience;
    // Must come before the intent check: the generator's prompt contains the word "quiz", so it
    // would otherwise be answered with another _generateQuiz call instead of the quiz text.
    if (parseQuizPrompt(text, structure, topic, audience))
        return ChatReply::content(model, quizText(structure, topic, audience));

    // Guards each tool call below, so that a client is not sent a call to a tool it did not list.
    // A rule that matches without its tool falls through to the next one.
    auto offer = [&](const char *tool) { return ChatReply::offersTool(request, tool); };

    if (asksForGuidance(lowered) && offer("_sendGuidance"))
        return ChatReply::toolCall(model, "_sendGuidance", json::object());

    // Comes before the intents, so "switch to gpt-4o and draw a cat" switches the model and hands
    // "draw a cat" on as the prompt.
    if (const auto target = requestedModel(lowered); !target.empty() && offer("_switchModel")) {
        // "and" is tried first: "Switch to GPT-4o and write a haiku" passes on "write a haiku".
        // "use gpt-4o" has none of these words and gets the default prompt.
        auto prompt = textAfter(text, lowered, {"and", "then", "to"});
        if (prompt.empty())
            prompt = "Hello! Please introduce yourself.";
        return ChatReply::toolCall(model, "_switchModel",
                                   {{"model", target},
                                    {"reason", "You asked for " + modelName(target) + " by name."},
                                    {"prompt", prompt}});
    }

    switch (intentOf(lowered)) {
    case Intent::Image:
        if (offer("_generateImage"))
            return ChatReply::toolCall(model, "_generateImage", imageArguments(text, lowered));
        break;
    case Intent::Article:
        if (offer("_generateArticle"))
            return ChatReply::toolCall(model, "_generateArticle", articleArguments(text, lowered));
        break;
    case Intent::Quiz:
        if (offer("_generateQuiz"))
            return ChatReply::toolCall(model, "_generateQuiz", quizArguments(text, lowered));
        break;
    case Intent::News:
        // The language phrases are stops for the topic as well: "Show me the news about renewable
        // energy in German" gives the topic "renewable energy" and the language "de".
        if (offer("_generateNews"))
            return ChatReply::toolCall(model, "_generateNews",
                                       {{"topic", topicFrom(text, lowered, "technology",
                                                            {"news about", "news on", "news for", "headlines about",
                                                             "headlines on", "about", "on"},
                                                            {"in english", "in german", "in french", "today"})},
                                        {"language", firstOf(lowered, {{"in german", "de"}, {"in french", "fr"},
                                                                       {"in spanish", "es"}, {"in italian", "it"}},
                                                             "en")}});
        break;
    case Intent::Weather:
        if (offer("_generateWeather"))
            return ChatReply::toolCall(model, "_generateWeather", {{"q", placeFrom(text, lowered)}});
        break;
    case Intent::None:
        break;
    }
    // Reached when there was no intent, or when the tool for it was not offered.
    return ChatReply::content(model, plainAnswer(model, turn));
}

DemoAssistant::json DemoAssistant::article(const json &request) const
{
    const auto model = request.value("model", std::string("gemini-2.0-flash"));
    const auto text = ChatReply::lastUserTurn(request).text;
    // The labels are matched exactly and each field ends with its line, so the prompt has to keep
    // the fields on separate lines.
    auto topic = promptField(text, "on the topic of ");
    // Without a labelled topic the message itself becomes the title, cut to 80 bytes; an empty
    // message ends up as "Technology".
    if (topic.empty())
        topic = shorten(trim(text), 80);
    if (topic.empty())
        topic = "Technology";
    const auto keywords = promptField(text, "with the following keywords: ");
    const auto tone = promptField(text, "with the tone of voice: ");
    const auto audience = promptField(text, "for the target audience: ");
    const auto style = promptField(text, "with the writing style: ");

    std::string out = "# " + topic + "\n\n";
    const std::string kind = style.empty() ? std::string("informative") : lower(style);
    // `kind` cannot be empty here because of the default above, so kind[0] is a real letter or
    // sign. With no style, the audience "teachers" and the tone "Friendly", the line reads "An
    // informative article for teachers, in a friendly tone."
    const bool vowel = std::string("aeiou").find(kind[0]) != std::string::npos;
    out += std::string(vowel ? "*An " : "*A ") + kind + " article"
           + (audience.empty() ? std::string() : " for " + audience)
           + (tone.empty() ? std::string() : ", in a " + lower(tone) + " tone") + ".*\n\n";
    out += "## Why " + topic + " matters\n\n" + topic
           + " touches more of daily life than most people notice. This article walks through the "
             "essentials, the common questions and a few practical next steps.\n\n";
    if (!keywords.empty()) {
        out += "## Key ideas\n\n";
        std::vector<std::string> items;
        std::string item;
        // The added comma closes the last keyword, which would otherwise stay in `item`. Blank
        // entries are dropped, so "honey, , hives" gives two bullets.
        for (char c : keywords + ",") {
            if (c == ',') {
                if (auto t = trim(item); !t.empty())
                    items.push_back("**" + t + "**: how it relates to " + topic + ".");
                item.clear();
            } else {
                item += c;
            }
        }
        out += bulletList(items) + "\n";
    }
    out += "## Getting started\n\n1. Learn the basic terms.\n2. Look at one real example closely.\n"
           "3. Try it yourself on a small scale.\n\n";
    out += "## Conclusion\n\n" + topic
           + " rewards curiosity: a little knowledge goes a long way, and every step builds on the last.\n";

    json calls = json::array();
    // The picture is requested along with the finished text in one reply; a client that does not
    // offer the tool gets the text alone.
    if (ChatReply::offersTool(request, "_generateImage"))
        calls.push_back(ChatReply::toolCallEntry(
            "_generateImage",
            {{"prompt", "An illustration for an article about " + topic}, {"style", "realistic"}, {"size", "512x512"}}));
    if (calls.empty())
        return ChatReply::content(model, out);
    return ChatReply::contentWithToolCalls(model, out, calls);
}
