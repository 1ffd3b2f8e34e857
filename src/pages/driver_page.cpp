/*
 * Lays out a page of driver facts and fills it on activation. OnSetActive takes the adapter from
 * the document, has core::ReadDriverInfo fill a DriverInfo and copies the result into the page's
 * strings, which UpdateData(false) then moves to the controls through DoDataExchange. The file
 * list is outside that exchange and is filled directly. The strings also serve as the memory of
 * the last successful read, and m_pShownAdapter tells whose they are.
 */
#include "pages/driver_page.h"

#include "core/page_captions.h"
#include "framework/core/message_box.h"
#include "framework/list_box.h"
#include "pages/page_document.h"

#include <QListWidget>

namespace {

using framework::ControlKind;

framework::DialogTemplate DriverTemplate() {
    framework::DialogTemplate t;
    t.id = 143;
    t.cx = 243;
    t.cy = 177;
    t.items = {
        {framework::IDC_STATIC, ControlKind::Label, core::captions::kDriverDescription, 20, 14, 54,
         8},
        {IDC_DRIVER_DESC, ControlKind::StaticText, "Unknown", 78, 15, 146, 8},
        {framework::IDC_STATIC, ControlKind::Label, core::captions::kDriverVersion, 20, 30, 53, 8},
        {IDC_DRIVER_VERSION, ControlKind::StaticText, "Unknown", 78, 29, 143, 8},
        {framework::IDC_STATIC, ControlKind::Label, core::captions::kDriverDate, 20, 46, 53, 8},
        {IDC_DRIVER_DATE, ControlKind::StaticText, "Unknown", 78, 45, 145, 8},
        {framework::IDC_STATIC, ControlKind::Label, core::captions::kProvider, 20, 61, 48, 8},
        {IDC_PROVIDER_NAME, ControlKind::StaticText, "Unknown", 78, 61, 142, 8},
        {framework::IDC_STATIC, ControlKind::GroupBox, "Driver Files", 18, 82, 210, 88},
        {framework::IDC_STATIC, ControlKind::Label, core::captions::kInfFile, 30, 97, 39, 8},
        {IDC_INF_PATH, ControlKind::StaticText, "Unknown", 78, 97, 117, 8},
        {framework::IDC_STATIC, ControlKind::Label, core::captions::kBinaryFile, 30, 116, 41, 8},
        {IDC_DRIVER_FILES, ControlKind::ListBox, "", 78, 116, 126, 43, false,
         framework::LBS_SORT_STYLE | framework::LBS_NOSEL_STYLE},
    };
    return t;
}

} // namespace

CDriverPage::CDriverPage() : CPropertyViewPage(DriverTemplate()) {}

void CDriverPage::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Text(dx, IDC_DRIVER_DATE, m_strDriverDate);
    framework::DDX_Text(dx, IDC_DRIVER_DESC, m_strDriverDesc);
    framework::DDX_Text(dx, IDC_PROVIDER_NAME, m_strProviderName);
    framework::DDX_Text(dx, IDC_DRIVER_VERSION, m_strDriverVersion);
    framework::DDX_Text(dx, IDC_INF_PATH, m_strInfPath);
}

BOOL CDriverPage::OnSetActive() {
    CProbix4420Doc* doc = pages::PageDocument(*this);
    CNdisAdaper* adapter = doc ? doc->GetCurrentAdapter() : nullptr;
    if (!adapter)
        return TRUE;
    core::DriverInfo info;
    // Seeded with the earlier texts only for the adapter already shown, so a value the read leaves
    // untouched keeps its last text. The file list starts empty either way.
    if (adapter == m_pShownAdapter)
        info = {m_strDriverDesc,   m_strDriverVersion, m_strDriverDate,
                m_strProviderName, m_strInfPath,       {}};
    // Leaving before any member is assigned keeps the strings and m_pShownAdapter a matching pair.
    if (!core::ReadDriverInfo(doc->m_hDevInfo, &adapter->m_DevInfoData, info)) {
        AfxMessageBox("Cannot open registry for this device.", MB_OK);
        return TRUE;
    }
    m_pShownAdapter = adapter;
    m_strDriverDesc = info.desc;
    m_strDriverVersion = info.version;
    m_strDriverDate = info.date;
    m_strProviderName = info.provider;
    m_strInfPath = info.infPath;
    if (auto* files = qobject_cast<QListWidget*>(GetDlgItem(IDC_DRIVER_FILES))) {
        // The list is refilled at each successful read; without the reset the files would be added
        // to the earlier ones.
        framework::ListBoxResetContent(files);
        for (const std::string& file : info.files)
            framework::ListBoxAddString(files, file);
    }
    UpdateData(false);
    return TRUE;
}
