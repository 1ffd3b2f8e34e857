/*
 * Registers the view under kClassName with a factory that creates it.
 */
#include "layout/probix4420_view.h"

#include "framework/runtime_class.h"

void CProbix4420View::Register() {
    framework::RegisterRuntimeClass(
        {kClassName, [](QWidget* parent) -> QWidget* { return new CProbix4420View(parent); }});
}
