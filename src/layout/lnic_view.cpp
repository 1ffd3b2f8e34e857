/*
 * Shows the document's adapters as a tree and keeps its selection and the document's current
 * adapter in step. Each item carries a number: a child its index in m_Adapters, the root
 * kRootData. A selection by the user goes through OnSelChanged to the document, which then tells
 * its views; a change of the inventory comes back through OnUpdate, which rebuilds the tree with
 * signals blocked so that it does not select an adapter in turn.
 */
#include "layout/lnic_view.h"

#include "core/probix4420_doc.h"
#include "framework/resources.h"
#include "framework/runtime_class.h"
#include "framework/translation.h"
#include "resources/resource_ids.h"

#include <QHeaderView>

namespace {

constexpr int kDataRole = Qt::UserRole;
constexpr int kImageSide = 16;

} // namespace

void CLNicView::Register() {
    framework::RegisterRuntimeClass(
        {kClassName, [](QWidget* parent) -> QWidget* { return new CLNicView(parent); }});
}

CLNicView::CLNicView(QWidget* parent) : QTreeWidget(parent) {
    setAccessibleName("Network Adapters");
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize({kImageSide, kImageSide});
    // A long description scrolls sideways instead of being cut.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelChanged(); });
}

// The document holds a pointer to this view, so the view takes itself off the list before it goes.
CLNicView::~CLNicView() {
    if (framework::CDocument* doc = GetDocument())
        doc->RemoveView(this);
}

CProbix4420Doc* CLNicView::Document() const {
    return dynamic_cast<CProbix4420Doc*>(GetDocument());
}

LPARAM CLNicView::ItemData(const QTreeWidgetItem* item) {
    return static_cast<LPARAM>(item->data(0, kDataRole).toLongLong());
}

// Runs once until OnUpdate clears m_bBuilt. Without a document the tree holds the root alone.
void CLNicView::BuildItems() {
    if (m_bBuilt)
        return;
    m_bBuilt = true;
    // Filling the tree must not reach OnSelChanged, which would change the current adapter.
    const QSignalBlocker quiet(this);
    const QIcon icon = framework::LoadIconResource(IDI_ADAPTER);
    auto* root = new QTreeWidgetItem(this, QStringList{framework::Tr(QString("Network Adapters"))});
    root->setData(0, kDataRole, QVariant::fromValue<qlonglong>(kRootData));
    root->setIcon(0, icon);
    CProbix4420Doc* doc = Document();
    if (!doc)
        return;
    for (size_t i = 0; i < doc->m_Adapters.size(); ++i) {
        const QString name = QString::fromLocal8Bit(doc->m_Adapters[i]->m_strDescription.c_str());
        auto* child = new QTreeWidgetItem(root, QStringList{name});
        // The column keeps its width and cuts a long name: the whole name shows on hover.
        child->setToolTip(0, name);
        // The index is what OnSelChanged passes to SetCurrentAdapter, so it must follow the order
        // of m_Adapters.
        child->setData(0, kDataRole, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(i)));
        child->setIcon(0, icon);
    }
}

QTreeWidgetItem* CLNicView::FindItemByData(LPARAM data) {
    QTreeWidgetItem* item = topLevelItem(0);
    while (item) {
        // itemBelow steps through visible items only, so a collapsed root would hide its children
        // from the search.
        item->setExpanded(true);
        if (ItemData(item) == data)
            return item;
        item = itemBelow(item);
    }
    return nullptr;
}

void CLNicView::OnInitialUpdate() {
    BuildItems();
    CProbix4420Doc* doc = Document();
    // Without a document the index is -1, which equals kRootData and so finds the root.
    const LPARAM index = doc ? doc->GetCurrentIndex() : -1;
    if (QTreeWidgetItem* item = FindItemByData(index))
        setCurrentItem(item);
}

void CLNicView::OnSelChanged() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    CProbix4420Doc* doc = Document();
    if (selected.isEmpty() || !doc)
        return;
    // The views are told only if the document reports success for the new adapter.
    if (doc->SetCurrentAdapter(static_cast<int>(ItemData(selected.first()))))
        doc->UpdateAllViews(this);
}

void CLNicView::OnUpdate(framework::CView*, LPARAM hint, QObject*) {
    CProbix4420Doc* doc = Document();
    if (hint == CProbix4420Doc::kAdaptersChangedHint) {
        // Built again from the new inventory; the document has chosen the current adapter.
        const QSignalBlocker quiet(this);
        // clear deletes the items, so m_bBuilt has to be reset before BuildItems will fill the
        // tree again.
        clear();
        m_bBuilt = false;
        BuildItems();
        if (QTreeWidgetItem* item = FindItemByData(doc ? doc->GetCurrentIndex() : kRootData))
            setCurrentItem(item);
    }
    // The Diagnostic page sets m_bBusy and updates the views at the start of a run, and updates
    // them again at its end; the tree follows the flag both times.
    if (doc && doc->m_bBusy)
        setEnabled(false);
    else if (!isEnabled())
        setEnabled(true);
}
