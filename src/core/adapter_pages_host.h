// What choosing the current adapter asks of the adapter property view: leave its active page,
// then show all four pages, the pages of a host adapter whose driver describes its properties
// (General, Driver, Setting), or the General page alone. The one deliberate turn against the
// layers: the document owns this interface and the view above it implements it.
#pragma once

class CAdapterPagesHost {
public:
    virtual ~CAdapterPagesHost() = default;
    // Tells the active page that it is left; its answer does not stop the change.
    virtual void LeaveActivePage() = 0;
    virtual void ShowAllPages() = 0;
    virtual void ShowSettingPages() = 0;
    // A host adapter of another make: General, Driver, its Setting page when its driver
    // describes its properties, and the Diagnostic page of the tests its driver offers.
    virtual void ShowHostPages(bool settingPage) = 0;
    virtual void ShowGeneralOnly() = 0;
};
