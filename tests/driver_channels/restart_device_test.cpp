/*
 * Makes the steps of a device restart fail and checks what RestartDevice returns and which message
 * boxes it shows. The fixture opens the network device set and takes element 0, while the tests
 * plant faults on the controller with the first station address. A recorder collects the boxes,
 * first for calls on the test's own thread, then for one on a worker.
 */
#include "driver_channels/restart_device.h"
#include "platform/windows_api.h"
#include "support/lab_fixture.h"
#include "support/message_box_recorder.h"

#include <QTest>

#include <atomic>
#include <thread>

namespace {

class RestartDeviceTest : public testsupport::LabTest {
protected:
    void SetUp() override {
        LabTest::SetUp();
        m_set = OpenNetDevices();
        ASSERT_TRUE(DeviceElement(m_set, 0, m_element));
    }
    void TearDown() override { SetupDiDestroyDeviceInfoList(m_set); }

    HDEVINFO m_set = nullptr;
    SP_DEVINFO_DATA m_element{};
};

TEST_F(RestartDeviceTest, EachFailureHasItsOneMessage) {
    struct Case {
        std::optional<hardware::sim::LabFault> fault;
        BOOL result;
        std::vector<std::string> messages;
    };
    // RestartSecond and RestartCall expect the same text, so the message alone does not tell these
    // two failures apart.
    const Case cases[] = {
        {std::nullopt, TRUE, {}},
        {hardware::sim::LabFault::RestartFirst, FALSE, {"SetClassInstallParams1"}},
        {hardware::sim::LabFault::RestartSecond, FALSE, {"SetClassInstallParams2"}},
        {hardware::sim::LabFault::RestartCall, FALSE, {"SetClassInstallParams2"}},
    };
    for (const auto& c : cases) {
        ChangeDevice(testsupport::kFirstMac, [&](auto& d) {
            // Faults stay on the device between rounds; without the clear, RestartFirst would
            // still act in the RestartSecond case.
            d.faults.clear();
            if (c.fault)
                d.faults.insert(*c.fault);
        });
        testsupport::MessageBoxRecorder boxes;
        EXPECT_EQ(RestartDevice(m_set, &m_element, DICS_PROPCHANGE), c.result)
            << (c.fault ? hardware::sim::FaultName(*c.fault) : "none");
        EXPECT_EQ(boxes.Texts(), c.messages)
            << (c.fault ? hardware::sim::FaultName(*c.fault) : "none");
        for (const auto& box : boxes.Boxes())
            EXPECT_EQ(box.caption, "Probix4420");
    }
}

TEST_F(RestartDeviceTest, WorksFromAWorkerThread) {
    ChangeDevice(testsupport::kFirstMac,
                 [](auto& d) { d.faults = {hardware::sim::LabFault::RestartCall}; });
    testsupport::MessageBoxRecorder boxes;
    BOOL result = TRUE;
    // Atomic because this thread polls it while the worker writes it; the plain result is read
    // only after join.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = RestartDevice(m_set, &m_element, DICS_PROPCHANGE);
        done = true;
    });
    // The box waits for the GUI thread, which goes on handling events meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"SetClassInstallParams2"});
}

} // namespace
