// The Driver page: the current adapter's driver facts from its driver key, and the files its
// INF file's install section copies; read again at every activation.
#pragma once

#include "core/driver_info.h"
#include "pages/property_view_page.h"

#include <string>

class CNdisAdaper;

constexpr int IDC_DRIVER_FILES = 1037;
constexpr int IDC_DRIVER_DESC = 1041;
constexpr int IDC_DRIVER_VERSION = 1042;
constexpr int IDC_DRIVER_DATE = 1043;
constexpr int IDC_PROVIDER_NAME = 1044;
constexpr int IDC_INF_PATH = 1045;

class CDriverPage : public CPropertyViewPage {
public:
    CDriverPage();

    BOOL OnSetActive() override;
    BOOL OnKillActive() override { return TRUE; }
    void DoDataExchange(framework::CDataExchange* dx) override;

    std::string m_strDriverDate;
    std::string m_strDriverDesc;
    std::string m_strProviderName;
    std::string m_strDriverVersion;
    std::string m_strInfPath;

private:
    // The adapter whose driver the texts were read for: a value that another adapter's key
    // lacks is not shown for it.
    const CNdisAdaper* m_pShownAdapter = nullptr;
};
