#pragma once

#include "net/http.h"

#include <QString>

// Whether a chat answer is asked for as a stream. The service says it can stream with a header on
// its chat replies; with the setting "auto" the client streams from then on, for that service
// address, across runs ("on" always asks, "off" never). Until then the request stays the plain
// one, byte for byte.
namespace StreamPreference {
/// The reply header by which a service offers streamed answers ("1").
inline constexpr const char *kOfferHeader = "X-Quillmate-Stream";
/// The preference key listing the service addresses that offered streams.
inline constexpr const char *kStoreKey = "streaming_services";

/// True when the next chat request should ask for a stream.
bool wanted();
/// Learns from a chat reply of the service at the current base address whether it streams.
void learnFrom(const HttpReply &reply);
} // namespace StreamPreference
