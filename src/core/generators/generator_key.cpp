/*
 * Reads the API key for a generator and tells the user on the chat screen why there is none, so
 * that the caller only has to stop on nullopt.
 */
#include "generator_key.h"

#include "auth/auth_service.h"
#include "chat/chat_screen_state.h"
#include "generators/service_call.h"

QCoro::Task<std::optional<QString>> GeneratorKey::readOrNotify(QPointer<ChatScreenState> state,
                                                               QString errorPrefix)
{
    std::optional<QString> apiKey;
    try {
        apiKey = co_await AuthService::getApiKey();
    } catch (const std::exception &error) {
        // The screen may have gone before the read failed, so it is tested here as well.
        if (state)
            state->showNotice(errorPrefix + ServiceCall::describe(error));
        co_return std::nullopt;
    }
    if (!state)
        co_return std::nullopt;
    if (!apiKey)
        state->showNotice(kNoKeyNotice);
    co_return apiKey;
}
