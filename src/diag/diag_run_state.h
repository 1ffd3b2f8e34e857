// What a test run shares with whoever shows it (the Diagnostic page, or the console): the
// selection, the stop request, the counters and the four operations the engine calls. The
// members cross threads, so they are atomics.
#pragma once

#include "hw/hw_access.h"
#include "hw/ndis_adapter.h"

#include "platform/device_installation.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// Controls of the Diagnostic page that the engine writes.
constexpr int IDC_REGISTER_PASS = 1028;
constexpr int IDC_REGISTER_FAIL = 1029;
constexpr int IDC_EEPROM_PASS = 1030;
constexpr int IDC_EEPROM_FAIL = 1031;
constexpr int IDC_LOOPBACK_PASS = 1032;
constexpr int IDC_LOOPBACK_FAIL = 1033;
constexpr int IDC_LINK_PASS = 1034;
constexpr int IDC_LINK_FAIL = 1036;
constexpr int IDC_START_TEST = 1038;
constexpr int IDC_STOP_TEST = 1040;
constexpr int IDC_EXTERNAL_LOOPBACK = 1042;

class CDiagRunState {
public:
    virtual ~CDiagRunState() = default;

    // Puts a text into the summary box without changing m_strSummary.
    virtual void ShowProgress(const std::string& text) = 0;
    // m_strSummary becomes "%s%s\r\n" of the old summary and the text, and is shown.
    virtual void AppendSummary(const std::string& text);
    // Empties the summary and the box.
    virtual void ClearSummary();
    // Clears the document's busy mark.
    virtual void EndBusy() = 0;
    // Writes a count field ("%d") and enables or disables a button.
    virtual void SetCountField(int id, int value) = 0;
    virtual void EnableButton(int id, BOOL enable) = 0;

    std::string Summary() const;

    std::atomic<BOOL> m_bTestRegister{TRUE};
    std::atomic<BOOL> m_bTestEeprom{TRUE};
    std::atomic<BOOL> m_bTestLoopback{TRUE};
    std::atomic<BOOL> m_bTestLink{TRUE};
    std::atomic<BOOL> m_bRepeat{FALSE};
    std::atomic<BOOL> m_bStopRequested{FALSE};
    std::atomic<int> m_nRegisterPass{0}, m_nRegisterFail{0};
    std::atomic<int> m_nEepromPass{0}, m_nEepromFail{0};
    std::atomic<int> m_nLoopbackPass{0}, m_nLoopbackFail{0};
    std::atomic<int> m_nLinkPass{0}, m_nLinkFail{0};
    std::atomic<std::thread*> m_pThread{nullptr};
    CHwAccess* m_pDiagDriver = nullptr;
    CNdisAdaper* m_pAdapter = nullptr;
    HDEVINFO m_hDevInfo = INVALID_HANDLE_VALUE; // the document's device information set

protected:
    // Shows the summary's new text; called on the engine's thread.
    virtual void ShowSummary(const std::string& text) = 0;

private:
    mutable std::mutex m_summaryMutex;
    std::string m_strSummary;
};
