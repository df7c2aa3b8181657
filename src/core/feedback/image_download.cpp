/*
 * Saves a picture from the chat, given as base64, to the device's gallery. The coroutine asks for
 * permission, decodes the data and hands it to the platform's saver, in that order. The result of
 * the save is shown as a notice if the chat screen is still there; a refused permission or an
 * exception only reaches the debug log.
 */
#include "app/debug_log.h"
#include "app/navigator.h"
#include "chat/chat_screen_state.h"
#include "platform/gallery_saver.h"

#include <QDateTime>
#include <QPointer>

#include <stdexcept>

namespace {
constexpr int kSaveQuality = 100;

const char *const kNoSaver = "No gallery saver on this platform";

// Asks the gallery for the permission to add photos.
QCoro::Task<bool> requestStoragePermission()
{
    GallerySaver *saver = GallerySaver::instance();
    if (!saver)
        throw std::runtime_error(kNoSaver);
    co_return co_await saver->requestPermission();
}
} // namespace

QCoro::Task<> ChatScreenState::downloadImage(QString base64)
{
    // The screen can be destroyed while the coroutine is suspended. The guarded pointer and the
    // copied token are therefore taken before the first co_await, and no member is touched later
    // without testing self.
    QPointer<ChatScreenState> self(this);
    const int token = m_screenToken;
    try {
        if (!co_await requestStoragePermission()) {
            debugLog(QStringLiteral("Storage/Photos permission denied"));
            co_return;
        }
        auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("Invalid base64 image data");
        // The time in milliseconds keeps the names of successive saves apart.
        const QString name = QStringLiteral("my_image_")
            + QString::number(QDateTime::currentMSecsSinceEpoch());
        GallerySaver *saver = GallerySaver::instance();
        if (!saver)
            throw std::runtime_error(kNoSaver);
        const std::optional<QString> saved = co_await saver->saveImage(decoded.decoded, kSaveQuality, name);
        if (self && Navigator::instance()->isShown(token))
            self->showNotice(saved ? QStringLiteral("Image saved to Gallery")
                                   : QStringLiteral("Failed to save image"));
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Error saving image: ") + QString::fromUtf8(error.what()));
    }
}

void ChatScreenState::startDownloadImage(const QString &base64)
{
    downloadImage(base64);
}
