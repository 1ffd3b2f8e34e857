// Keeps the adapter tree in step with this host's interfaces while the window runs: the kernel's
// news of an interface that came, went or was renamed builds the inventory again, once the news
// has settled (a hot-plug comes as several messages) and no test runs.
#pragma once

#include "framework/timer_host.h"

#include <QObject>

#include <memory>

class CProbix4420Doc;
class QSocketNotifier;

namespace hardware::linuxhost {
class LinkEvents;
}

namespace shell {

class AdapterWatch : public QObject, public framework::CTimerHost {
public:
    // Watches only when the document shows this host's adapters and the kernel lets it listen.
    AdapterWatch(CProbix4420Doc& document, QObject* parent);
    ~AdapterWatch() override;

    void OnTimer(UINT_PTR id) override;

private:
    void OnNews();

    CProbix4420Doc& m_document;
    std::unique_ptr<hardware::linuxhost::LinkEvents> m_events;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace shell
