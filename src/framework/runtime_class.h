// Run-time classes: a view class registered by name can be created by name.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace framework {

class CDocument;

struct CCreateContext {
    CDocument* m_pCurrentDoc = nullptr;
};

struct CRuntimeClass {
    std::string m_lpszClassName;
    // Creates an object of the class as a child of parent; null when it cannot be created.
    std::function<QWidget*(QWidget* parent)> m_pfnCreateObject;

    QWidget* CreateObject(QWidget* parent) const {
        return m_pfnCreateObject ? m_pfnCreateObject(parent) : nullptr;
    }
};

void RegisterRuntimeClass(const CRuntimeClass& runtimeClass);
// The class registered under the name, or null.
const CRuntimeClass* FromName(const std::string& name);

} // namespace framework
