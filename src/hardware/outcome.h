// What a step of the hardware's work came to, from a request to the kernel up to a whole change
// of a device: done, or failed with a code a caller branches on (the Windows error it stands
// for, and the errno when the kernel gave one) and the sentence a user reads. Where a source
// hands it to the drivers, it becomes the platform's last error and its detail.
#pragma once

#include "platform/last_error.h"
#include "platform/win_types.h"

#include <string>
#include <utility>

namespace hardware {

class [[nodiscard]] Outcome {
public:
    Outcome() = default; // done
    static Outcome Done() { return {}; }
    static Outcome Failed(DWORD code, std::string text) {
        return Outcome(code == ERROR_SUCCESS ? ERROR_GEN_FAILURE : code, 0, std::move(text));
    }
    // A refusal the kernel answered with an errno.
    static Outcome FromErrno(int error, std::string text) {
        return Outcome(platform::ErrorFromErrno(error), error, std::move(text));
    }

    bool Ok() const { return m_code == ERROR_SUCCESS; }
    explicit operator bool() const { return Ok(); }
    DWORD Code() const { return m_code; }
    // The kernel's errno behind the failure; 0 when it came from elsewhere, or for a success.
    int Errno() const { return m_errno; }
    const std::string& Text() const { return m_text; }

    // Adds what else went wrong: a failure keeps its code, a success takes the other's.
    Outcome& Add(const Outcome& other) {
        if (other.Ok())
            return *this;
        if (Ok()) {
            m_code = other.m_code;
            m_errno = other.m_errno;
        }
        m_text += (m_text.empty() ? "" : "; ") + other.m_text;
        return *this;
    }
    // The same failure said otherwise (with what it refused, say); a success stays one.
    Outcome Said(std::string text) const {
        return Ok() ? *this : Outcome(m_code, m_errno, std::move(text));
    }

    // As the platform reports a failure: the code, with the text as its recorded detail.
    DWORD Report() const {
        if (!Ok())
            platform::SetErrorDetail(m_code, m_text);
        return m_code;
    }

private:
    Outcome(DWORD code, int error, std::string text)
        : m_code(code), m_errno(error), m_text(std::move(text)) {}

    DWORD m_code = ERROR_SUCCESS;
    int m_errno = 0;
    std::string m_text;
};

} // namespace hardware
