// The adapter tree of the left pane: a root "Network Adapters" with one child per adapter;
// selecting a child makes that adapter current. Disabled while hardware tests run.
#pragma once

#include "framework/core/view.h"

#include <QTreeWidget>

class CProbix4420Doc;

class CLNicView : public QTreeWidget, public framework::CView {
public:
    static constexpr const char* kClassName = "CLNicView";
    static constexpr LPARAM kRootData = -1;
    static void Register();

    explicit CLNicView(QWidget* parent = nullptr);
    ~CLNicView() override;

    void OnInitialUpdate() override;
    void OnUpdate(framework::CView* sender, LPARAM hint, QObject* object) override;
    // The first item in visible order whose data is data, expanding every item it passes.
    QTreeWidgetItem* FindItemByData(LPARAM data);
    static LPARAM ItemData(const QTreeWidgetItem* item);

private:
    CProbix4420Doc* Document() const;
    // The items come from the document, which the view has from its initial update on.
    void BuildItems();
    void OnSelChanged();

    bool m_bBuilt = false;
};
