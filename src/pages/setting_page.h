// The Setting page: the current adapter's advanced driver properties, one shown at a time in
// the editor that fits its kind; Modify writes them all and restarts the device.
#pragma once

#include "core/advanced_param.h"
#include "framework/timer_host.h"
#include "pages/property_view_page.h"

#include <QComboBox>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class CNdisAdaper;
class CProbix4420Doc;
class QLineEdit;
class QListWidget;
namespace framework {
class CSpinButtonCtrl;
}

constexpr int IDC_TEXT_VALUE = 1015;
constexpr int IDC_PARAM_LIST = 1021;
constexpr int IDC_CHOICE_LIST = 1022;
constexpr int IDC_MODIFY = 1023;
constexpr int IDC_EDITOR_PLACE = 1035;
constexpr int IDC_INT_VALUE = 1037;
constexpr int IDC_SPIN = 1039;
constexpr int IDC_VALUE_PRESENT = 1043;
constexpr int IDC_VALUE_NOT_PRESENT = 1044;
constexpr int IDC_NOT_PRESENT_LABEL = 1045;
// While the page is shown: another program's change of the driver key (probix set) is looked for.
constexpr UINT_PTR kDriverKeyWatchTimer = 40;
constexpr UINT kDriverKeyWatchMs = 1000;

class CSettingPage : public CPropertyViewPage, public framework::CTimerHost {
public:
    CSettingPage();
    ~CSettingPage() override;

    void OnInitialUpdate() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void DoDataExchange(framework::CDataExchange* dx) override;

    void OnSelChangeList();
    void OnModify();
    void OnValuePresent();
    void OnValueNotPresent();
    void OnTimer(UINT_PTR id) override;

    framework::CSpinButtonCtrl* m_spin = nullptr;
    QLineEdit* m_editValue = nullptr;
    int m_nValue = 0;
    QLineEdit* m_editText = nullptr;
    std::string m_strText;
    // A child of the page: removing the page's window may have deleted it already.
    QPointer<QComboBox> m_pCombo;
    std::vector<std::unique_ptr<CAdvancedParam>> m_params;
    int m_nNotPresent = 0;
    int m_nShown = -1;

protected:
    void OnCreated() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Our own code below the page's: what the records would write, to tell an edit made here
    // from none; and when the hive holding the driver key was last written.
    std::vector<platform::NewRegValue> Values() const;
    static long long DriverKeyTimeNs();
    std::vector<platform::NewRegValue> m_loaded;
    long long m_keyTimeNs = -1;
    bool m_bWatching = false; // between OnSetActive and OnKillActive
    void PlaceEditors();
    void DescribeEditors();
    void Commit(CAdvancedParam& record);
    void NameEditors(const CAdvancedParam& record);
    // Modify for a host adapter: the edited values alone, all or nothing, said when refused.
    void ModifyHostAdapter(CProbix4420Doc& doc, CNdisAdaper& adapter);
    void Show(CAdvancedParam& record);
    void SetRadios(bool notPresent);
    QListWidget* List();
};
