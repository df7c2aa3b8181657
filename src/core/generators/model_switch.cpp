/*
 * Holds two chat actions that make no request themselves: switching the model and showing a
 * built-in guide. A switch selects the model, notes the change and its reason in the chat, places
 * the follow-up prompt in the message controller and starts a send. Neither coroutine contains a
 * co_await, so each runs to its end without suspending and needs no guard for a vanished screen.
 */
#include "chat/chat_screen_state.h"

namespace {
// The guide the model can show; markdown, 96 lines, the last one six spaces and no line break
// after it.
const char *const kGuidance =
    "# Quillmate Mobile App\n"
    "\n"
    "Quillmate is a versatile AI assistant mobile application that offers multiple AI-powered features for content generation, image creation, and interactive conversations.\n"
    "\n"
    "## Key Features\n"
    "\n"
    "### 1. AI Chat Models\n"
    "- Multiple AI models available:\n"
    "  - Gemini 1.5 (Default)\n"
    "  - gpt-4o-mini\n"
    "  - GPT-4\n"
    "  - DeepSeek V3\n"
    "\n"
    "### 2. Content Generation\n"
    "- **Article Generation**\n"
    "  - Customizable topics and keywords\n"
    "  - Adjustable tone (Neutral, Formal, Casual, etc.)\n"
    "  - Target audience selection\n"
    "  - Multiple writing styles\n"
    "\n"
    "- **Quiz Generation**\n"
    "  - Multiple choice questions\n"
    "  - True/False format\n"
    "  - Short answer format\n"
    "  - Customizable difficulty levels\n"
    "\n"
    "### 3. Image Generation\n"
    "- Create AI-generated images\n"
    "- Multiple styles:\n"
    "  - Realistic\n"
    "  - Cartoon\n"
    "  - Abstract\n"
    "  - Vintage\n"
    "  - Fantasy\n"
    "- Various resolution options\n"
    "- Support for multiple images\n"
    "- Download and share capabilities\n"
    "\n"
    "### 4. Interactive Features\n"
    "- Voice input support\n"
    "- Text-to-Speech for responses\n"
    "- File attachment support\n"
    "- Markdown rendering\n"
    "- Copy/Share functionality\n"
    "- Message reporting system\n"
    "\n"
    "### 5. Chat Management\n"
    "- Create new chat sessions\n"
    "- Clear chat history\n"
    "- Switch between sessions\n"
    "- Save chat history\n"
    "- Organize conversations\n"
    "\n"
    "## Usage Instructions\n"
    "\n"
    "### Starting a Chat\n"
    "1. Open the app\n"
    "2. Select desired AI model from dropdown\n"
    "3. Choose a feature (Chat, Article, Quiz, Image)\n"
    "4. Type message or use voice input\n"
    "5. Press send or use predefined prompts\n"
    "\n"
    "### Using Special Features\n"
    "- **For Articles:**\n"
    "  1. Select \"AI Article\" from dropdown\n"
    "  2. Enter topic and keywords\n"
    "  3. Choose tone and style\n"
    "  4. Generate content\n"
    "\n"
    "- **For Images:**\n"
    "  1. Select \"AI Image\" feature\n"
    "  2. Describe desired image\n"
    "  3. Select style and resolution\n"
    "  4. Generate and download\n"
    "\n"
    "- **For Quizzes:**\n"
    "  1. Choose \"AI Quiz\" option\n"
    "  2. Enter topic and audience\n"
    "  3. Select quiz type\n"
    "  4. Generate questions\n"
    "\n"
    "### Additional Tools\n"
    "- Configure custom prompts\n"
    "- Use predefined templates\n"
    "- Attach files and images\n"
    "- Share generated content\n"
    "- Save responses locally\n"
    "\n"
    "## Privacy & Security\n"
    "- Secure API key management\n"
    "- Private chat sessions\n"
    "- Content reporting system\n"
    "- Safe file handling\n"
    "- GDPR compliant\n"
    "\n"
    "      ";
} // namespace

QCoro::Task<> ChatScreenState::switchModel(QString model, QString prompt, QString reason)
{
    // Comes before the send at the end, so that the send starts with the new selection already in
    // place.
    setSelectedModel(model);
    // An identifier outside the catalogue is switched to anyway and shown as it is.
    addMessage(Msg::markdown(QStringLiteral("Switching to ") + modelDisplayName(model)
                             + QStringLiteral(" model.\n\n  Reason: ") + reason));
    // sendMessage() takes no arguments, so the prompt has to be in the controller before it is
    // called.
    setMessageController(prompt);
    // Goes out at once only when nothing else holds the loading state.
    (void)sendMessage();
    // The result of sendMessage() is discarded, so this coroutine does not wait for anything the
    // send leaves running. With no co_await in the body, the co_return is also what makes this
    // function a coroutine.
    co_return;
}

QCoro::Task<> ChatScreenState::sendGuidance()
{
    // Nothing suspends between this and the reset below, so the loading state is false again by
    // the time the caller gets control back.
    setIsLoading(true);
    setShowSuggestions(false);
    // The guide is a single literal joined from adjacent pieces, so each piece carries its own \n;
    // a new line added without one would run into the next.
    addMessage(Msg::markdown(QString::fromUtf8(kGuidance)));
    setIsLoading(false);
    co_return;
}
