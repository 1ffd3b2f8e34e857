/*
 * Replaces the process-wide message box handler for its own lifetime, stores each request and
 * answers IDOK at once, so no test waits for a person.
 */
#include "support/message_box_recorder.h"

namespace testsupport {

MessageBoxRecorder::MessageBoxRecorder() {
    m_previous =
        framework::SetMessageBoxHandler([this](const framework::MessageBoxRequest& request) {
            std::lock_guard lock(m_mutex);
            m_boxes.push_back(request);
            return IDOK;
        });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    framework::SetMessageBoxHandler(m_previous);
}

std::vector<framework::MessageBoxRequest> MessageBoxRecorder::Boxes() const {
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

std::vector<std::string> MessageBoxRecorder::Texts() const {
    std::vector<std::string> texts;
    // Boxes returns a copy taken under the lock, so this loop needs no lock.
    for (const auto& box : Boxes())
        texts.push_back(box.text);
    return texts;
}

} // namespace testsupport
