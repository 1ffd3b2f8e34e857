/*
 * Lists a network adapter's advanced properties and edits the selected one in the editor that
 * suits its type. OnSetActive loads the records into m_params; each change of selection commits
 * the shown editor into its record before showing the next, so edits gather in memory until
 * OnModify writes them. m_loaded holds the values from the last load or write and is the baseline
 * that tells an edit from an untouched value. While the page is active and visible, a timer looks
 * for registry writes and reloads the records, unless an edit is pending.
 */
#include "pages/setting_page.h"

#include "core/adapter_changes.h"
#include "driver_channels/restart_device.h"
#include "framework/core/message_box.h"
#include "framework/list_box.h"
#include "framework/spin_button_ctrl.h"
#include "pages/page_document.h"
#include "platform/last_error.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <exception>

namespace {

using framework::ControlKind;

constexpr int kEditorWidth = 100;
constexpr int kEditorHeight = 18;
constexpr int kSpinWidth = 20;
constexpr int kChoiceListHeight = 100;
constexpr size_t kErrorTextSize = 255;

// IDC_EDITOR_PLACE marks a position: PlaceEditors moves the edits and the spin button to its
// corner, so the places given to them here do not last. The choice list is not in the template, as
// PlaceEditors creates it.
framework::DialogTemplate SettingTemplate() {
    framework::DialogTemplate t;
    t.id = 134;
    t.cx = 243;
    t.cy = 177;
    t.items = {
        {framework::IDC_STATIC, ControlKind::Label,
         "The following properties are available for this network adapter. \r\nClick the "
         "property you want to change on the left, and then select\r\nits value on the right.",
         14, 15, 215, 30},
        {framework::IDC_STATIC, ControlKind::Label, "Setting", 14, 53, 21, 8},
        {IDC_PARAM_LIST, ControlKind::ListBox, "", 12, 66, 93, 94, false,
         framework::LBS_SORT_STYLE},
        {framework::IDC_STATIC, ControlKind::Label, "Value", 132, 53, 18, 8},
        {IDC_MODIFY, ControlKind::Button, "Modify", 154, 146, 50, 14},
        {IDC_EDITOR_PLACE, ControlKind::GroupBox, "", 131, 66, 72, 18, true},
        {IDC_INT_VALUE, ControlKind::Edit, "", 133, 106, 60, 14},
        {IDC_SPIN, ControlKind::Spin, "", 194, 107, 10, 14},
        {IDC_TEXT_VALUE, ControlKind::Edit, "", 133, 126, 60, 13},
        {IDC_VALUE_PRESENT, ControlKind::RadioButton, "", 120, 68, 8, 10},
        {IDC_VALUE_NOT_PRESENT, ControlKind::RadioButton, "", 120, 88, 8, 10},
        {IDC_NOT_PRESENT_LABEL, ControlKind::StaticText, "Not Present", 134, 89, 66, 10},
    };
    return t;
}

void SetChecked(QWidget* control, bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setChecked(checked);
}

} // namespace

CSettingPage::CSettingPage() : CPropertyViewPage(SettingTemplate()) {}

CSettingPage::~CSettingPage() {
    // The combo box is a child of the page; deleted here it leaves the page's list of children, so
    // Qt does not delete it a second time.
    delete m_pCombo;
}

QListWidget* CSettingPage::List() {
    return qobject_cast<QListWidget*>(GetDlgItem(IDC_PARAM_LIST));
}

// Looks the controls up once. A control that is missing or of another type gives null, which the
// later code tests for before use.
void CSettingPage::OnCreated() {
    m_spin = dynamic_cast<framework::CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN));
    m_editValue = qobject_cast<QLineEdit*>(GetDlgItem(IDC_INT_VALUE));
    m_editText = qobject_cast<QLineEdit*>(GetDlgItem(IDC_TEXT_VALUE));
    if (m_spin)
        m_spin->SetBuddy(m_editValue);
    if (QListWidget* list = List())
        QObject::connect(list, &QListWidget::itemSelectionChanged, this,
                         [this] { OnSelChangeList(); });
    const std::pair<int, void (CSettingPage::*)()> buttons[] = {
        {IDC_MODIFY, &CSettingPage::OnModify},
        {IDC_VALUE_PRESENT, &CSettingPage::OnValuePresent},
        {IDC_VALUE_NOT_PRESENT, &CSettingPage::OnValueNotPresent}};
    // The handler is copied into the lambda, because the click comes long after this loop and its
    // table are gone.
    for (const auto& [id, handler] : buttons)
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
            QObject::connect(button, &QAbstractButton::clicked, this,
                             [this, handler = handler] { (this->*handler)(); });
}

// Covers both edits at once, which suits filling them; Commit reads the shown edit by itself
// instead.
void CSettingPage::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Text(dx, IDC_INT_VALUE, m_nValue);
    framework::DDX_Text(dx, IDC_TEXT_VALUE, m_strText);
}

// An exception from PlaceEditors ends here as a message, cut to 255 characters, and does not reach
// the view, which goes on to its other pages.
void CSettingPage::OnInitialUpdate() {
    UpdateData(false);
    try {
        PlaceEditors();
    } catch (const std::exception& error) {
        AfxMessageBox(std::string(error.what()).substr(0, kErrorTextSize));
    }
}

void CSettingPage::PlaceEditors() {
    QWidget* place = GetDlgItem(IDC_EDITOR_PLACE);
    // An existing combo box means the editors are already placed, so a second call changes
    // nothing.
    if (!place || m_pCombo)
        return;
    const QPoint at = place->geometry().topLeft();
    m_pCombo = new QComboBox(this);
    framework::SetDlgCtrlID(m_pCombo, IDC_CHOICE_LIST);
    // The platform's drop-down list is as high as its opened list; here the list opens
    // below a control of the editors' height.
    m_pCombo->setGeometry(at.x(), at.y(), kEditorWidth,
                          std::max(kEditorHeight, m_pCombo->sizeHint().height()));
    // 100 / 18 gives 5 rows before the opened list scrolls.
    m_pCombo->setMaxVisibleItems(kChoiceListHeight / kEditorHeight);
    if (QListWidget* list = List())
        m_pCombo->setFont(list->font());
    m_pCombo->hide();
    // The combo box and both edits share one spot, and Show leaves one of them visible. The spin
    // button takes the 20 pixels to the right of the number, starting at x + 100.
    if (m_editValue)
        m_editValue->setGeometry(at.x(), at.y(), kEditorWidth, kEditorHeight);
    if (m_spin)
        m_spin->setGeometry(at.x() + kEditorWidth, at.y(), kSpinWidth, kEditorHeight);
    if (m_editText)
        m_editText->setGeometry(at.x(), at.y(), kEditorWidth, kEditorHeight);
    // Nothing is selected yet; Show brings back what the selected record needs.
    for (int id : {IDC_INT_VALUE, IDC_SPIN, IDC_TEXT_VALUE, IDC_VALUE_PRESENT,
                   IDC_VALUE_NOT_PRESENT, IDC_NOT_PRESENT_LABEL})
        if (QWidget* control = GetDlgItem(id))
            control->hide();
    // The two are one choice: read as radio buttons, each unchecking the other.
    for (int id : {IDC_VALUE_PRESENT, IDC_VALUE_NOT_PRESENT})
        if (auto* radio = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
            radio->setAutoExclusive(true);
    DescribeEditors();
}

void CSettingPage::DescribeEditors() {
    // What a screen reader says of each editor, and the order Tab takes: the list, then the
    // value in whichever editor shows (an optional one between its two buttons), then Modify.
    const std::pair<int, const char*> editors[] = {
        {IDC_PARAM_LIST, nullptr}, // named by its caption
        {IDC_CHOICE_LIST, "Value"},  {IDC_INT_VALUE, "Value"},
        {IDC_SPIN, "Value up-down"}, {IDC_VALUE_PRESENT, "Present"},
        {IDC_TEXT_VALUE, "Value"},   {IDC_VALUE_NOT_PRESENT, "Not Present"},
        {IDC_MODIFY, nullptr},
    };
    QWidget* previous = nullptr;
    // Each control found is linked to the one found before it, so a missing one leaves no gap in
    // the Tab order. The names are general ones that NameEditors replaces once a property is
    // shown.
    for (const auto& [id, name] : editors) {
        QWidget* control = GetDlgItem(id);
        if (!control)
            continue;
        if (name)
            control->setAccessibleName(name);
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

// Loads the records afresh and starts the watch. ModifyHostAdapter and OnTimer call it too, as a
// reload of a page already active, so whatever it sets has to be right for a repeated call. The
// page never refuses; without an adapter or list it returns before touching anything.
BOOL CSettingPage::OnSetActive() {
    CProbix4420Doc* doc = pages::PageDocument(*this);
    CNdisAdaper* adapter = doc ? doc->GetCurrentAdapter() : nullptr;
    QListWidget* list = List();
    if (!adapter || !list)
        return TRUE;
    framework::ListBoxResetContent(list);
    m_params = LoadAdvancedParams(doc->m_hDevInfo, &adapter->m_DevInfoData);
    for (size_t i = 0; i < m_params.size(); ++i) {
        // The list sorts its rows, so a row number is no index into m_params. The index travels as
        // item data: a record loaded first but sorted last still carries 0.
        const int item = framework::ListBoxAddString(list, m_params[i]->GetDesc());
        framework::ListBoxSetItemData(list, item, static_cast<LPARAM>(i));
    }
    // The editors still hold text of an earlier record; with -1, OnSelChangeList does not commit
    // that text into a record just loaded.
    m_nShown = -1;
    framework::ListBoxSetCurSel(list, 0);
    OnSelChangeList();
    // The baseline for finding edits, in the same order as m_params.
    m_loaded = Values();
    m_keyTimeNs = DriverKeyTimeNs();
    m_bWatching = true;
    SetTimer(kDriverKeyWatchTimer, kDriverKeyWatchMs);
    return TRUE;
}

// A window hidden in the tray does not wake to look at the key; it looks again when shown.
void CSettingPage::showEvent(QShowEvent* event) {
    CPropertyViewPage::showEvent(event);
    if (!m_bWatching)
        return;
    // Looks at once for writes made while the page was hidden, not only after the first interval.
    OnTimer(kDriverKeyWatchTimer);
    SetTimer(kDriverKeyWatchTimer, kDriverKeyWatchMs);
}

// m_bWatching stays set, so showEvent takes the watch up again; OnKillActive is what ends it.
void CSettingPage::hideEvent(QHideEvent* event) {
    CPropertyViewPage::hideEvent(event);
    KillTimer(kDriverKeyWatchTimer);
}

// Edits not yet written go away with the records. m_nShown goes back to -1 with them, so that no
// later commit refers to a record that is gone.
BOOL CSettingPage::OnKillActive() {
    m_bWatching = false;
    KillTimer(kDriverKeyWatchTimer);
    m_params.clear();
    m_nShown = -1;
    return TRUE;
}

void CSettingPage::ModifyHostAdapter(CProbix4420Doc& doc, CNdisAdaper& adapter) {
    // What the user edited, and that alone, all in one change and then one restart, as probix
    // set does: a value read earlier would undo another program's change made meanwhile.
    const std::vector<platform::NewRegValue> values = Values();
    std::vector<CAdvancedParam*> edited;
    // The three lists run in parallel by index, and the bounds stop at the shortest.
    for (size_t i = 0; i < m_params.size() && i < values.size() && i < m_loaded.size(); ++i) {
        const auto& now = values[i];
        const auto& then = m_loaded[i];
        // Two removals are equal whatever data they carry. A value changed from 1 to 2 counts as
        // edited, and so does one switched between present and not present.
        if (now.remove != then.remove || (!now.remove && now.data != then.data))
            edited.push_back(m_params[i].get());
    }
    // Nothing edited means no write and no restart, so the connection is not interrupted for
    // nothing.
    if (edited.empty())
        return;
    const core::PropertyChange change =
        core::ChangeAdapterProperties(doc.m_hDevInfo, adapter, edited);
    if (!change.written) {
        AfxMessageBox("The properties could not be written; none changed.");
        return;
    }
    if (!change.restarted)
        AfxMessageBox("The adapter was not changed: " + platform::DescribeError(change.error));
    // The key holds what the device holds now, taken or not.
    OnSetActive();
}

// The values the records would write now, one for each record in m_params order, which the
// comparisons with m_loaded rely on. Nothing is written here.
std::vector<platform::NewRegValue> CSettingPage::Values() const {
    std::vector<platform::NewRegValue> values;
    for (const auto& record : m_params) {
        // Starts out as the removal of the named value; ValueChange then puts in what the record
        // holds.
        platform::NewRegValue value{record->m_strName, 0, {}, true};
        record->ValueChange(value);
        values.push_back(std::move(value));
    }
    return values;
}

// Asked of the whole of HKEY_LOCAL_MACHINE and not of the adapter's key, so a new time says that
// something was written there, not that these properties changed.
long long CSettingPage::DriverKeyTimeNs() {
    return platform::HiveWrittenNs(HKEY_LOCAL_MACHINE);
}

// Runs on each tick and also straight from showEvent. Reloads if the registry was written since
// the last look and the user has no pending edit.
void CSettingPage::OnTimer(UINT_PTR id) {
    // A hidden window stops the timer but not m_bWatching, so showEvent can start it again.
    if (!window()->isVisible()) {
        KillTimer(kDriverKeyWatchTimer);
        return;
    }
    const long long now = DriverKeyTimeNs();
    if (id != kDriverKeyWatchTimer || now == m_keyTimeNs)
        return;
    // Stored before the check for edits, so a write passed over because of a pending edit is not
    // examined again on each tick.
    m_keyTimeNs = now;
    // What the user typed into the shown editor counts as an edit too.
    if (m_nShown >= 0 && static_cast<size_t>(m_nShown) < m_params.size())
        Commit(*m_params[static_cast<size_t>(m_nShown)]);
    // For two removals, type and data do not matter.
    const auto same = [](const platform::NewRegValue& a, const platform::NewRegValue& b) {
        return a.name == b.name && a.remove == b.remove &&
               (a.remove || (a.type == b.type && a.data == b.data));
    };
    // Compared with both ends given, so lists of different length count as different and are not
    // read past their end.
    const auto values = Values();
    // An edit not yet written here wins: the key is read again the next time the page shows.
    if (!std::equal(values.begin(), values.end(), m_loaded.begin(), m_loaded.end(), same))
        return;
    QListWidget* list = List();
    // Remembered before the reload, because OnSetActive selects row 0. The new list may be
    // shorter, hence the check against its count.
    const int row = list ? framework::ListBoxGetCurSel(list) : -1;
    OnSetActive();
    if (list && row >= 0 && row < list->count()) {
        framework::ListBoxSetCurSel(list, row);
        OnSelChangeList();
    }
}

// Copies the shown editor into its record, in memory only. It must run while the editors still
// show that same record, which is what m_nShown keeps track of.
void CSettingPage::Commit(CAdvancedParam& record) {
    if (record.m_bOptional)
        record.SetNotPresent(m_nNotPresent);
    // Only the shown editor is read: text left in a hidden one must not stop the exchange.
    framework::CDataExchange dx(this, true);
    switch (record.m_nType) {
    case PARAM_TYPE_ENUM:
        // With no choice made the record keeps its selection. The item data is the index into
        // m_aTexts that Show stored.
        if (m_pCombo && m_pCombo->currentIndex() >= 0)
            record.SetCurSel(m_pCombo->currentData().toInt());
        break;
    case PARAM_TYPE_INT:
        framework::DDX_Text(&dx, IDC_INT_VALUE, m_nValue);
        record.SetValue(m_nValue);
        break;
    case PARAM_TYPE_EDIT:
        framework::DDX_Text(&dx, IDC_TEXT_VALUE, m_strText);
        record.SetText(m_strText);
        break;
    default:
        break;
    }
}

// Puts one choice into the flag that Commit reads, the two buttons and the edits. A value that is
// not present has its edits disabled, but their text stays and is there again when the user
// switches back.
void CSettingPage::SetRadios(bool notPresent) {
    m_nNotPresent = notPresent ? 1 : 0;
    SetChecked(GetDlgItem(IDC_VALUE_PRESENT), !notPresent);
    SetChecked(GetDlgItem(IDC_VALUE_NOT_PRESENT), notPresent);
    // One Tab stop for the pair, on the choice made, as radio buttons have; the arrows move
    // between the two.
    for (const auto& [id, chosen] :
         {std::pair{IDC_VALUE_PRESENT, !notPresent}, std::pair{IDC_VALUE_NOT_PRESENT, notPresent}})
        if (QWidget* radio = GetDlgItem(id))
            radio->setFocusPolicy(chosen ? Qt::StrongFocus : Qt::ClickFocus);
    for (QWidget* edit : {static_cast<QWidget*>(m_editValue), static_cast<QWidget*>(m_editText)})
        if (edit)
            edit->setEnabled(!notPresent);
}

void CSettingPage::NameEditors(const CAdvancedParam& record) {
    // A screen reader says the property with each editor, never the combo box's current choice.
    const QString property = QString::fromLocal8Bit(record.GetDesc().c_str());
    const std::pair<int, const char*> names[] = {
        {IDC_CHOICE_LIST, ", value"},     {IDC_INT_VALUE, ", value"},
        {IDC_TEXT_VALUE, ", value"},      {IDC_SPIN, ", value up-down"},
        {IDC_VALUE_PRESENT, ", present"}, {IDC_VALUE_NOT_PRESENT, ", not present"},
    };
    // A property called Speed gives "Speed, value" for the edit and "Speed, value up-down" for the
    // spin button.
    for (const auto& [id, suffix] : names)
        if (QWidget* editor = GetDlgItem(id))
            editor->setAccessibleName(property + suffix);
}

// Fills the editors from a record and shows those its type needs. This overwrites what they held,
// so the previous record has to be committed first.
void CSettingPage::Show(CAdvancedParam& record) {
    NameEditors(record);
    for (int id : {IDC_VALUE_PRESENT, IDC_VALUE_NOT_PRESENT, IDC_NOT_PRESENT_LABEL})
        if (QWidget* control = GetDlgItem(id))
            control->setVisible(record.m_bOptional);
    // The edits are shared by all records: an optional one that was not present may have left them
    // disabled, so a record that is not optional has to enable them again.
    if (record.m_bOptional) {
        SetRadios(record.m_bNotPresent);
    } else {
        for (QWidget* edit :
             {static_cast<QWidget*>(m_editValue), static_cast<QWidget*>(m_editText)})
            if (edit)
                edit->setEnabled(true);
    }
    // Goes through all four editors, so whatever is not listed gets hidden, including what the
    // previous record used.
    auto showOnly = [this](std::initializer_list<QWidget*> shown) {
        for (QWidget* editor : {static_cast<QWidget*>(m_pCombo), static_cast<QWidget*>(m_editValue),
                                static_cast<QWidget*>(m_spin), static_cast<QWidget*>(m_editText)})
            if (editor)
                editor->setVisible(std::find(shown.begin(), shown.end(), editor) != shown.end());
    };
    switch (record.m_nType) {
    case PARAM_TYPE_INT:
        showOnly({m_editValue, m_spin});
        // The member comes first, as UpdateData(false) copies members into controls.
        m_nValue = record.m_nValue;
        if (m_spin)
            m_spin->SetRange32(record.m_nMin, record.m_nMax);
        UpdateData(false);
        break;
    case PARAM_TYPE_EDIT:
        showOnly({m_editText});
        m_strText = record.GetText();
        UpdateData(false);
        break;
    case PARAM_TYPE_ENUM:
        showOnly({m_pCombo});
        if (m_pCombo) {
            m_pCombo->clear();
            // Each item carries its index in m_aTexts, so that Commit can hand the same index back
            // to SetCurSel.
            for (size_t i = 0; i < record.m_aTexts.size(); ++i)
                m_pCombo->addItem(QString::fromLocal8Bit(record.m_aTexts[i].c_str()),
                                  static_cast<int>(i));
            m_pCombo->setCurrentIndex(record.m_nCurSel);
        }
        break;
    default:
        break;
    }
}

// Commits the record on show, then shows the selected one. The order matters, since Show
// overwrites the editors. With no row selected it stops after the commit, and the old record stays
// on show.
void CSettingPage::OnSelChangeList() {
    if (m_nShown >= 0 && m_nShown < static_cast<int>(m_params.size()))
        Commit(*m_params[static_cast<size_t>(m_nShown)]);
    QListWidget* list = List();
    const int item = list ? framework::ListBoxGetCurSel(list) : -1;
    if (item < 0)
        return;
    const LPARAM index = framework::ListBoxGetItemData(list, item);
    // Keeps an index that fits no loaded record from reaching m_params.
    if (index < 0 || index >= static_cast<LPARAM>(m_params.size()))
        return;
    Show(*m_params[static_cast<size_t>(index)]);
    m_nShown = static_cast<int>(index);
}

// Changes the controls and m_nNotPresent; the record learns of it at the next Commit.
void CSettingPage::OnValuePresent() {
    SetRadios(false);
}

void CSettingPage::OnValueNotPresent() {
    SetRadios(true);
}

void CSettingPage::OnModify() {
    CProbix4420Doc* doc = pages::PageDocument(*this);
    CNdisAdaper* adapter = doc ? doc->GetCurrentAdapter() : nullptr;
    if (!adapter)
        return;
    // The selection has not changed; the call is made for its commit, without which a value still
    // in the editor would be missed by the writes below.
    OnSelChangeList();
    // Adapters without the PCI flag have just their edited values changed, by ModifyHostAdapter.
    // The others have every record with a value to write written below, edited or not.
    if (!(adapter->m_byFlags & ADAPTER_FLAG_PCI)) {
        ModifyHostAdapter(*doc, *adapter);
        m_loaded = Values();
        return;
    }
    // A failed write does not stop the rest: the names are gathered, as in "A, B", and reported in
    // one message after the loop.
    std::string notWritten;
    for (const auto& record : m_params)
        if (record->HasValueToWrite() &&
            !record->WriteValue(doc->m_hDevInfo, &adapter->m_DevInfoData))
            notWritten += (notWritten.empty() ? "" : ", ") + record->GetDesc();
    if (!notWritten.empty())
        AfxMessageBox("These properties could not be written: " + notWritten + ".");
    // One restart after all the writes, so the driver reads the new values together; it takes
    // place even if some could not be written.
    RestartDevice(doc->m_hDevInfo, &adapter->m_DevInfoData, DICS_PROPCHANGE);
    // What is written now is no edit of the user's any more.
    m_loaded = Values();
}
