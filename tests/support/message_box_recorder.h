// Reads and answers the message boxes a test causes.
#pragma once

#include "framework/core/message_box.h"

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// The installed handler captures this object's address, which is why it cannot be copied.
// Recorders must be destroyed in reverse order of creation, since each puts back the handler it
// found.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<framework::MessageBoxRequest> Boxes() const;
    std::vector<std::string> Texts() const;

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex m_mutex;
    std::vector<framework::MessageBoxRequest> m_boxes;
    framework::MessageBoxHandler m_previous;
};

} // namespace testsupport
