// The message bridge's packet decoding on arbitrary packets: a packet decodes only when it is
// exactly the encoding of the message it decodes to.
#include "platform/messages/window_messages.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view packet(reinterpret_cast<const char*>(data), size);
    auto message = platform::DecodeWindowMessage(packet);
    if (message &&
        platform::EncodeWindowMessage(message->message, message->wParam, message->lParam) != packet)
        __builtin_trap();
    return 0;
}
