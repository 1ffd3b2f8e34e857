// What the tray's tooltip and icon say of the current adapter's link.
#include "core/link_summary.h"
#include "core/probix4420_doc.h"
#include "support/lab_fixture.h"

namespace {

// Checks how a link's state becomes the tray's icon state and tip, first from plain status values
// and then from an open document. The tip grows with what is known: adapter and state first, then
// speed and address while the link is up. The document test adds the length limit, under which the
// adapter's name is shortened.
TEST(LinkSummaryTest, TheTipNamesTheLinkAndWhileUpItsSpeedAndAddress) {
    core::GeneralStatus up;
    up.linkUp = true;
    up.speed = "1000 Mbps";
    up.ip = "192.0.2.2";
    core::GeneralStatus upWithoutAddress = up;
    // The placeholder for an unknown address must not show up in the tip.
    upWithoutAddress.ip = core::kUnknownText;
    core::GeneralStatus down = up; // a speed and an address kept from before say nothing while down
    down.linkUp = false;
    core::GeneralStatus unknown; // the query failed
    const struct {
        const core::GeneralStatus& status;
        core::TrayLink link;
        const char* tip;
    } cases[] = {
        {up, core::TrayLink::kConnected, "eth0: Connected, 1000 Mbps, 192.0.2.2"},
        {upWithoutAddress, core::TrayLink::kConnected, "eth0: Connected, 1000 Mbps"},
        {down, core::TrayLink::kDisconnected, "eth0: Disconnected"},
        {unknown, core::TrayLink::kDisconnected, "eth0: Disconnected"},
    };
    for (const auto& c : cases) {
        const core::LinkSummary summary = core::SummarizeLink("eth0", c.status);
        EXPECT_EQ(summary.link, c.link) << c.tip;
        EXPECT_EQ(summary.tip, c.tip);
        EXPECT_EQ(summary.adapter, "eth0");
    }
}

using LinkSummaryLabTest = testsupport::LabTest;

TEST_F(LinkSummaryLabTest, ALongDescriptionGivesWayToTheModelAndNoAdapterIsSaid) {
    CProbix4420Doc doc;
    ASSERT_TRUE(doc.m_bDriversReady);
    // The description has 41 characters and ": Connected" 11 more, which leaves 11 of 63 for speed
    // and address. At 127 all of it fits; at 63 the model name is used.
    const core::LinkSummary roomy = core::ReadLinkSummary(doc, 127);
    EXPECT_EQ(roomy.adapter, "VNL4420 PCI-E Gigabit Ethernet Controller");
    const core::LinkSummary tight = core::ReadLinkSummary(doc, 63);
    EXPECT_EQ(tight.adapter, "VNL4420");
    EXPECT_EQ(tight.link, core::TrayLink::kConnected);
    EXPECT_LE(tight.tip.size(), 63u);
    EXPECT_EQ(doc.m_Adapters[0]->m_hDevice, INVALID_HANDLE_VALUE) << "opened for the read alone";
    // An index of -1 means that no adapter is chosen.
    doc.m_nCurrentAdapter = -1;
    EXPECT_EQ(core::ReadLinkSummary(doc, 63).link, core::TrayLink::kNoAdapter);
    doc.OnCloseDocument();
}

} // namespace
