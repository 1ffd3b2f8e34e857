// The view class the document template names; the main window uses the splitter instead, so
// it is never shown. It draws nothing.
#pragma once

#include "framework/core/view.h"

#include <QWidget>

class CProbix4420View : public QWidget, public framework::CView {
public:
    static constexpr const char* kClassName = "CProbix4420View";
    static void Register();

    explicit CProbix4420View(QWidget* parent = nullptr) : QWidget(parent) {}
};
