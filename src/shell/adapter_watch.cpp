#include "shell/adapter_watch.h"

#include "core/probix4420_doc.h"
#include "hardware/linux/kernel/link_events.h"
#include "hardware/selection/hardware_selection.h"

#include <QSocketNotifier>

namespace shell {

namespace {

constexpr UINT_PTR kSettleTimer = 1;
// Long enough for a hot-plug's messages and the interface's files to settle.
constexpr UINT kSettleMs = 300;

} // namespace

AdapterWatch::AdapterWatch(CProbix4420Doc& document, QObject* parent)
    : QObject(parent), m_document(document) {
    if (!hardware::HostChosen() || !document.m_bDriversReady)
        return;
    m_events = hardware::linuxhost::LinkEvents::Open();
    if (!m_events)
        return;
    m_notifier = new QSocketNotifier(m_events->Fd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnNews(); });
}

AdapterWatch::~AdapterWatch() = default;

void AdapterWatch::OnNews() {
    if (m_events->Drain())
        SetTimer(kSettleTimer, kSettleMs);
}

void AdapterWatch::OnTimer(UINT_PTR id) {
    // A running test keeps its adapter: the inventory waits for its end.
    if (m_document.m_bBusy)
        return;
    KillTimer(id);
    m_document.RediscoverAdapters();
}

} // namespace shell
