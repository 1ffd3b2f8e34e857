// The document of the view that hosts a page.
#pragma once

#include "core/probix4420_doc.h"
#include "pages/property_view.h"
#include "pages/property_view_page.h"

namespace pages {

inline CProbix4420Doc* PageDocument(const CPropertyViewPage& page) {
    CPropertyView* view = page.GetPropertyView();
    return view ? dynamic_cast<CProbix4420Doc*>(view->GetDocument()) : nullptr;
}

} // namespace pages
